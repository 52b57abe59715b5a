#!/usr/bin/env bash
# Load test over TLS keep-alive with wrk, side by side with nginx (same certificate, files of the
# same size): /healthz and two static files, each case REPS times for DURATION; the table shows
# medians of requests/s and p99 latency, and TallowBrook's requests/s as a ratio of nginx's. Then
# every signed-in page of the route tables (bench/pages.sh) on the benchmark portfolio at each size
# of SIZES, on SQLite (the self-hosted edition, wrk at one and eight connections) and on PostgreSQL
# (the cloud edition, rate-limited, so SEQ requests in a row at one connection), in one table with
# the growth from each size to the next: every search box with realistic queries, every write a
# user makes through its form, the pages read again after the writes, and on PostgreSQL the same
# pages while the scheduled jobs run. Loopback only; bench/README.md lists the knobs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
DURATION=${DURATION:-5s}
REPS=${REPS:-3}
# The pages: PAGE_DURATION per wrk run (default 1 s), PAGE_REPS runs each (medians; three, as one
# run's ratio of eight connections to one scattered by 5% either way from run to run), SEQ requests
# in a row on PostgreSQL; PAGES, a bash regular expression, measures only the routes it matches.
PAGE_DURATION=${PAGE_DURATION:-1s}
PAGE_REPS=${PAGE_REPS:-3}
RELEASE_WAIT=${RELEASE_WAIT:-29}
SEQ=${SEQ:-50}
# The portfolio sizes (properties; PROPERTIES=N alone measures one size, as before).
SIZES=${SIZES:-${PROPERTIES:-50 500 2000}}
read -r -a sizes <<<"$SIZES"
# The size whose file is also measured fresh (FRESH below): 500 when measured, else the first.
fresh_size=${sizes[0]}
for n in "${sizes[@]}"; do [ "$n" = 500 ] && fresh_size=500; done
fresh_size=${FRESH_SIZE:-$fresh_size}
# The cloud server's secret (APP_ENV=test); the generator seals the operator's second factor under it.
secret=0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9
tool="$BUILD/bench/load_tool"
# TB_EXE: the executable measured (another build's, to compare two side by side in the same conditions).
tb_exe=${TB_EXE:-$BUILD/src/cmd/self_hosted/tallowbrook}
source bench/pages.sh

# SERVER_CPUS and CLIENT_CPUS (taskset core lists, e.g. 14 and 13) pin the servers (TallowBrook,
# nginx) and the clients (wrk, curl) to separate cores; unset, nothing is pinned. DB_CPUS pins the
# PostgreSQL cluster to cores of its own, as the cloud's database runs on a machine of its own;
# unset, it runs where the script does.
# spawn <command...>: run in the background as the server's own process ($! is its pid).
spawn() { if [ -n "${SERVER_CPUS:-}" ]; then exec taskset -c "$SERVER_CPUS" "$@"; else exec "$@"; fi; }
client() { if [ -n "${CLIENT_CPUS:-}" ]; then taskset -c "$CLIENT_CPUS" "$@"; else "$@"; fi; }

work=$(mktemp -d)
cleanup() {
  [ -n "${tb_pid:-}" ] && kill "$tb_pid" 2>/dev/null || true
  [ -n "${pg_tb_pid:-}" ] && kill "$pg_tb_pid" 2>/dev/null || true
  [ -n "${ng_pid:-}" ] && kill "$ng_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${pg_started:-}" ] && bash src/store/postgres/pg_test_cluster.sh stop "$work/pg" >/dev/null 2>&1 || true
  [ -n "${s3_started:-}" ] && bash src/store/s3/s3_test_server.sh stop "$work/s3" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The portfolio of each size (bench/portfolio) is written once per build directory and day, and
# copied into each run's data directory, so the server starts on it and its start-up statistics
# cover it. The server runs on the real clock, so the portfolio's ledger ends on the owner's today
# (New Zealand's date): the dashboard's twelve-month chart, income by property and rent statuses
# then read a year of ledger, as its owner would see them on the day. A file written on an earlier
# day is written again, and so is one whose ids file lacks the accounts of the pages (its
# "operator-totp" line), written before them. One of the same day whose schema is older than the newest
# migration is migrated forward once by `portfolio --migrate-only` (else every start would migrate it, and the fresh-data case below would measure that
# migration's writes). The size of 500 properties is $BUILD/bench/portfolio.db, any other N
# $BUILD/bench/portfolio-N.db, each with its .ids file.
# HISTORY_YEARS=N measures the history-heavy set instead: the same portfolio with a ledger of N
# years at the same density (ten years: 331,818 bank lines), in a file of its own.
ledger_end=$(TZ=Pacific/Auckland date +%F)
thousands() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
newest_migration=$(ls src/store/migrations | sed -n 's/^0*\([0-9][0-9]*\)_.*\.sql$/\1/p' | sort -n | tail -1)
schema_of() { sqlite3 -readonly "$1" 'SELECT COALESCE(MAX(version), 0) FROM schema_version' 2>/dev/null || echo 0; }
# generator_args <size>: the generator's options for the size.
generator_args() {
  local a=(--ledger-end "$ledger_end" --properties "$1" --secret-key "$secret")
  [ -n "${HISTORY_YEARS:-}" ] && a+=(--history-years "$HISTORY_YEARS")
  echo "${a[@]}"
}
# portfolio_file <size>: the SQLite file of the size.
portfolio_file() {
  local f="$BUILD/bench/portfolio.db"
  [ "$1" = 500 ] || f="$BUILD/bench/portfolio-$1.db"
  [ -n "${HISTORY_YEARS:-}" ] && f="${f%.db}-history-$HISTORY_YEARS.db"
  echo "$f"
}
# fresh_ids <ids file>: true when the file was written today, with every account of the pages and
# its tenancies behind with their rent.
fresh_ids() {
  [ -s "$1" ] && grep -qx "ledger-end $ledger_end" "$1" && grep -q '^operator-totp ' "$1" && grep -q '^behind-every ' "$1"
}
# add_page_rows <database file or URL> <ids file>: the rows whose pages have their id in the path
# (an expense, a maintenance job ...), added to a portfolio written before the generator wrote them.
# The kinds it prints replace lines of the same kinds already in the file (rows of an earlier round).
add_page_rows() {
  "$BUILD/bench/portfolio" --extras "$1" "$2" >"$2.extra" 2>"$work/portfolio.log" || { tail -5 "$work/portfolio.log"; exit 1; }
  awk 'NR == FNR { kind[$1] = 1; next } !($1 in kind)' "$2.extra" "$2" >"$2.kept"
  cat "$2.kept" "$2.extra" >"$2"
  rm -f "$2.extra" "$2.kept"
}
# has_page_rows <ids file>: the file lists the page rows of this generator (its newest kinds: the
# agent, the links' tokens, the rows the writes take one a post, and more rent-change tenancies
# than the 25 a file of an earlier generator lists, for a day of use).
has_page_rows() {
  grep -q '^expense ' "$1" && grep -q '^agent ' "$1" && grep -q '^evidence-package ' "$1" &&
    grep -q '^vacant-property ' "$1" && [ "$(rows_of rent-change-tenancy "$1")" -gt 25 ]
}
ensure_portfolio() {  # <size>
  local f
  f=$(portfolio_file "$1")
  if [ -s "$f" ] && fresh_ids "$f.ids" && [ "$(schema_of "$f")" -lt "${newest_migration:-0}" ]; then
    echo "migrating the benchmark portfolio of $(thousands "$1") properties in $f from schema $(schema_of "$f")"
    "$BUILD/bench/portfolio" --migrate-only "$f" 2>"$work/portfolio.log" || { tail -5 "$work/portfolio.log"; exit 1; }
    sqlite3 "$f" 'PRAGMA wal_checkpoint(TRUNCATE);' >/dev/null
  fi
  if [ -s "$f" ] && fresh_ids "$f.ids" && ! has_page_rows "$f.ids"; then
    add_page_rows "$f" "$f.ids"
    sqlite3 "$f" 'PRAGMA wal_checkpoint(TRUNCATE);' >/dev/null
  fi
  if [ ! -s "$f" ] || ! fresh_ids "$f.ids" || [ "$(schema_of "$f")" -lt "${newest_migration:-0}" ]; then
    echo "writing the benchmark portfolio of $(thousands "$1") properties to $f (once per build directory and day; ledger ends $ledger_end)"
    local t0=$SECONDS
    rm -f "$f" "$f-wal" "$f-shm" "$f.ids"
    # shellcheck disable=SC2046
    "$BUILD/bench/portfolio" $(generator_args "$1") "$f" >"$f.ids.new" 2>"$work/portfolio.log" ||
      { rm -f "$f.ids.new"; tail -5 "$work/portfolio.log"; exit 1; }
    sqlite3 "$f" 'PRAGMA wal_checkpoint(TRUNCATE);' >/dev/null
    mv "$f.ids.new" "$f.ids"
    echo "  written in $((SECONDS - t0)) s"
  fi
}
set_name() {  # <size>
  if [ -n "${HISTORY_YEARS:-}" ]; then
    echo "$(thousands "$1") properties, $(thousands $(($1 * 10))) tenancies, $HISTORY_YEARS years of transactions"
  else
    echo "$(thousands "$1") properties, $(thousands $(($1 * 10))) tenancies, $(thousands $(($1 * 200))) transactions"
  fi
}

# The routes of each edition's tables, as the server builds them.
"$tool" routes self-hosted | awk '$1 ~ /^(app|apply|pm|listings)$/' >"$work/routes-self-hosted"
"$tool" routes cloud | awk '$1 ~ /^(app|apply|pm|listings)$/' >"$work/routes-cloud"
grep -vxFf "$work/routes-self-hosted" "$work/routes-cloud" >"$work/routes-cloud-only" || true
# RESULTS=<file> keeps the pages' figures in that file and adds this run's to those already in it
# (the table then covers both: e.g. PostgreSQL at one size measured again), else they last the run.
results=${RESULTS:-$work/results}
[ -n "${RESULTS:-}" ] || : >"$results"

port=$((20000 + RANDOM % 20000))
mkdir -p -m 700 "$work/data"
# store_files <database file or URL> <documents folder or S3 URL> <ids file>: the stored files the
# pages read (a photo, an invoice, an evidence package ...), put through the edition's document
# store, and their rows written, before a server is started on the database (bench/portfolio
# --files).
store_files() {
  "$BUILD/bench/portfolio" --files "$1" "$2" "$3" >"$work/files.log" 2>&1 || { tail -5 "$work/files.log"; exit 1; }
}
# The cloud's object storage: the S3-compatible server the tests use (s3rver, on loopback), started
# once for the run when a cloud node is measured; each node is given it as the tests' nodes are.
s3_url=
start_s3() {
  [ -n "$s3_url" ] && return 0
  bash src/store/s3/s3_test_server.sh start "$work/s3" "$PWD" >/dev/null || { echo "cannot start the S3 test server" >&2; exit 1; }
  s3_started=1
  s3_url=$(cat "$work/s3/url")
}
# start_selfhosted <size> [data directory] [port]: the self-hosted server on a copy of the size's
# portfolio (by default in $work/data, on $port); with keep_data=1, on the copy already there (a
# start again after a day of use).
start_selfhosted() {
  local dir=${2:-$work/data} at=${3:-$port}
  mkdir -p "$dir"
  chmod 700 "$dir"
  if [ "${keep_data:-0}" != 1 ]; then
    rm -f "$dir/tallowbrook.db" "$dir/tallowbrook.db-wal" "$dir/tallowbrook.db-shm"
    cp "$(portfolio_file "$1")" "$dir/tallowbrook.db"
    rm -rf "$dir/documents"
    store_files "$dir/tallowbrook.db" "$dir/documents" "$(portfolio_file "$1").ids"
  fi
  # The copy (up to 1.9 GB) written back before the server starts, not while its first pages are
  # measured.
  sync
  TALLOWBROOK_DATA_DIR="$dir" SH_PORT=$at TALLOWBROOK_REEXEC=1 UPDATE_MANIFEST_URL=http://127.0.0.1:9/latest.json \
    spawn "$tb_exe" >>"$work/server.log" 2>&1 &
  tb_pid=$!
  tb_started=$(date +%s)
  for _ in $(seq 1 400); do
    curl -sf --cacert "$dir/certs/ca.crt" --resolve "tallowbrook:$at:127.0.1.120" \
      "https://tallowbrook:$at/healthz" -o "$work/healthz.json" 2>/dev/null && break
    sleep 0.05
  done
  rss_start=$(rss_split "$tb_pid")
}
stop_selfhosted() { kill "$tb_pid" 2>/dev/null || true; wait "$tb_pid" 2>/dev/null || true; tb_pid=; }
rss_lines() {  # <pid> <label> [what was done: "load" when not given]
  local what=${3:-load}
  echo "TallowBrook RSS after $what ($2): $(( $(awk '/VmRSS/ { print $2 }' /proc/$1/status) / 1024 )) MB"
  # The server trims its arenas' free memory once answers have stopped for a second, and gives back
  # its page caches and the program's pages after half a minute (RELEASE_WAIT=0: not waited for).
  sleep 2.5
  echo "TallowBrook RSS 2.5 s after $what ($2): $(rss_split "$1"), high-water $(( $(awk '/VmHWM/ { print $2 }' /proc/$1/status) / 1024 )) MB"
  if [ "$RELEASE_WAIT" != 0 ]; then
    sleep "$RELEASE_WAIT"
    echo "TallowBrook RSS $(awk -v w="$RELEASE_WAIT" 'BEGIN { print w + 2.5 }') s after $what ($2): $(rss_split "$1")"
  fi
  # The pages that raised the high-water mark most (MB before and after).
  if [ -s "$work/hwm" ]; then
    echo "  raised the high-water mark most: $(sort -k2,2n "$work/hwm" | awk '{ print $2 - $1, $0 }' | sort -rn | head -3 |
      awk '{ d = $1; $1 = ""; $2 = $2 " MB ->"; $3 = $3 " MB"; printf "%s%s", (NR > 1 ? "; " : ""), substr($0, 2) }')"
    rm -f "$work/hwm"
  fi
  hwm_last=
}
# rss_split <pid>: resident memory, and how much of it is the heap (anonymous) and mapped files
# (the executable, its libraries).
rss_split() {
  awk '/^VmRSS/ { r = $2 } /^RssAnon/ { a = $2 } /^RssFile/ { f = $2 } /^RssShmem/ { s = $2 }
       END { printf "%d MB (anonymous %d MB, files %d MB, shared %d MB)", r / 1024, a / 1024, f / 1024, s / 1024 }' "/proc/$1/status"
}

# The statement the import measurement uploads: IMPORT_LINES lines (default 100,000) of a bank CSV
# as a bank writes it (about 5 MB, within the upload's 10 MiB), each line its own payment, so none is
# a duplicate of another. Of the portfolio's ledger the duplicate rule takes two lines at 2,000
# properties (its debits "PAYMENT n" of the same absolute amount within a day share one word of two),
# so the import there stores 99,998.
import_lines=${IMPORT_LINES:-100000}
statement_csv() {
  [ -s "$work/statement.csv" ] && return 0
  awk -v n="$import_lines" 'BEGIN {
    print "Date,Description,Amount,Reference"
    for (i = 0; i < n; i++)
      printf "%02d/%02d/2025,PAYMENT FROM TENANT NUMBER %d,%d.00,REF%d\n", 1 + i % 28, 1 + i % 12, i, 1000 + i, i
  }' >"$work/statement.csv"
}
# import_statement <pid> <base URL> <Host> <session cookie (whole Cookie header)> <label>: the
# statement uploaded, its preview read and the import confirmed through the import routes as the
# owner's browser sends them (the form's CSRF token, the progress page polled as htmx polls it until
# it says the lines are imported), then the server's RSS right after, 2.5 s later and its
# high-water mark, as rss_lines prints them. The high-water mark is first set back to the RSS
# (clear_refs), so the figure is the import's own peak; the pages' is printed before it.
import_statement() {
  local pid=$1 base=$2 host=$3 cookie=$4 label=$5 csrf up id loc t0 p i
  statement_csv
  echo "TallowBrook high-water mark of the pages ($label): $(( $(awk '/VmHWM/ { print $2 }' /proc/$pid/status) / 1024 )) MB"
  echo 5 >"/proc/$pid/clear_refs" 2>/dev/null || echo "(the high-water mark could not be set back: it covers the pages too)"
  csrf=$(curl -sk -D - -o /dev/null -H "Host: $host" -H "Cookie: $cookie" "$base/app/transactions/import" |
    sed -n 's/^[Ss]et-[Cc]ookie: tb_csrf=\([^;][^;]*\);.*/\1/p' | tail -1)
  if [ -z "$csrf" ]; then echo "import ($label): the import page gave no CSRF cookie" >&2; return 1; fi
  t0=$(date +%s%N)
  loc=$(curl -sk -o /dev/null -w '%{http_code} %{redirect_url}' -H "Host: $host" -H "Cookie: $cookie; tb_csrf=$csrf" \
    -F "_csrf=$csrf" -F "csv_file=@$work/statement.csv;type=text/csv;filename=statement.csv" "$base/app/transactions/import")
  up=${loc#* }
  id=${up##*/transactions/import/}
  if [ "${loc%% *}" != 303 ] || [ -z "$id" ] || [ "$id" = "$up" ]; then
    echo "import ($label): the upload answered $loc" >&2; return 1
  fi
  curl -sk -o /dev/null -H "Host: $host" -H "Cookie: $cookie; tb_csrf=$csrf" "$base/app/transactions/import/$id"
  loc=$(curl -sk -o /dev/null -w '%{http_code}' -H "Host: $host" -H "Cookie: $cookie; tb_csrf=$csrf" \
    --data-urlencode "_csrf=$csrf" --data-urlencode "import_id=$id" "$base/app/transactions/import/confirm")
  if [ "$loc" != 303 ]; then echo "import ($label): the confirm answered $loc" >&2; return 1; fi
  for i in $(seq 1 3000); do
    p=$(curl -sk -H "Host: $host" -H "Cookie: $cookie; tb_csrf=$csrf" -H "HX-Request: true" \
      "$base/app/transactions/import/$id/progress")
    case "$p" in *"Imported "*) break ;; esac
    sleep 0.2
  done
  echo "Imported $(thousands "$import_lines") statement lines ($label) in $(( ($(date +%s%N) - t0) / 1000000 )) ms:" \
    "$(echo "$p" | sed -n 's/.*\(Imported [0-9][0-9]* transactions\).*/\1/p' | head -1)"
  rss_lines "$pid" "$label" "the import"
}

# sign_in <base URL> <Host header> [e-mail]: the session cookie of the portfolio's owner, or of the
# account with the e-mail given (the same password).
sign_in() {
  curl -sk -D - -o /dev/null -H "Host: $2" -H 'Content-Type: application/json' \
    -d '{"email":"'"${3:-bench@example.com}"'","password":"Bench-portfolio-1"}' "$1/auth/login" |
    sed -n 's/^[Ss]et-[Cc]ookie: tb_session=\([^;][^;]*\);.*/\1/p' | head -1
}
# cookie_of <headers file> <name>: the value a Set-Cookie of the headers gives the cookie.
cookie_of() { sed -n 's/^[Ss]et-[Cc]ookie: '"$2"'=\([^;][^;]*\);.*/\1/p' "$1" | tail -1; }
# sign_in_applicant <base URL> <Host of the applicant host> <e-mail>: the tb_applicant cookie of a
# portal account, through the sign-in form as a browser posts it (its CSRF token, the anti-spam
# token with its proof of work, which APP_ENV=test lets back at once).
sign_in_applicant() {
  local page="$work/apply-login" tok csrf
  curl -s -D "$page.h" -o "$page" -H "Host: $2" "$1/apply/login"
  csrf=$(cookie_of "$page.h" tb_csrf)
  tok=$(sed -n 's/.*name="_tok" id="antispam-tok" value="\([^"]*\)".*/\1/p' "$page" | head -1)
  [ -n "$csrf" ] && [ -n "$tok" ] || return 0
  curl -s -D "$page.h2" -o /dev/null -H "Host: $2" -H "Cookie: tb_csrf=$csrf" \
    --data-urlencode "_csrf=$csrf" --data-urlencode "email=$3" --data-urlencode "password=Bench-portfolio-1" \
    --data-urlencode "_tok=$tok" --data-urlencode "_pow=$("$tool" pow "$tok")" --data-urlencode "hp=" \
    "$1/apply/auth/login"
  cookie_of "$page.h2" tb_applicant
}
# sign_in_operator <base URL> <Host> <e-mail> <second factor's secret>: the tb_admin cookie, through
# the console's password step and code step.
sign_in_operator() {
  local page="$work/op-login" csrf pending
  curl -s -D "$page.h" -o /dev/null -H "Host: $2" "$1/overlord/login"
  csrf=$(cookie_of "$page.h" tb_csrf)
  [ -n "$csrf" ] || return 0
  curl -s -D "$page.h2" -o /dev/null -H "Host: $2" -H "Cookie: tb_csrf=$csrf" --data-urlencode "_csrf=$csrf" \
    --data-urlencode "email=$3" --data-urlencode "password=Bench-portfolio-1" "$1/overlord/login"
  pending=$(sed -n 's/^[Ss]et-[Cc]ookie: \([^=]*\)=\([^;][^;]*\);.*/\1=\2/p' "$page.h2" | grep -v '^tb_csrf=' | tail -1)
  [ -n "$pending" ] || return 0
  curl -s -D "$page.h3" -o /dev/null -H "Host: $2" -H "Cookie: tb_csrf=$csrf; $pending" --data-urlencode "_csrf=$csrf" \
    --data-urlencode "totp_code=$("$tool" totp "$4")" "$1/overlord/login/2fa"
  cookie_of "$page.h3" tb_admin
}
id_of() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# median: the middle of the numbers read, one a line; of an even count, the mean of the two middle
# ones, given with as many decimals as the most precise of the numbers.
median() {
  sort -n | awk '{ a[NR] = $1; if (match($1, /\.[0-9]+$/) && RLENGTH - 1 > d) d = RLENGTH - 1 }
    END { if (NR == 0) exit; if (NR % 2) print a[(NR + 1) / 2]; else printf "%.*f\n", d, (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
# settle <pid> <start, epoch seconds>: waits until the server has run its start-up jobs, so that the
# pages are measured as they answer on an ordinary day. Each edition runs jobs in its first half
# minute (snapshot seeding at 5 s; on a self-hosted instance that has not sent this month's payment
# records, their collection at 30 s, about 1.7 s of one core on the portfolio): on a server held to
# one core, the page measured then waits for them. Returns once 32 s have passed since the start
# and the server has used under 3% of a core for a second (at most 60 s in all).
settle() {
  local ticks last now
  ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
  last=$(ticks "$1")
  while :; do
    sleep 1
    now=$(ticks "$1")
    if [ $(( $(date +%s) - $2 )) -ge 32 ] && [ $((now - last)) -lt 3 ]; then break; fi
    if [ $(( $(date +%s) - $2 )) -ge 60 ]; then echo "(the server was still busy 60 s after its start)"; break; fi
    last=$now
  done
}

# start_cloud <DATABASE_URL> <ids file>: the cloud edition (APP_ENV=test) on the database, signed in
# as each account of the portfolio (sess_*), once its start-up jobs have run; base is its URL.
pgport=$((port + 2))
start_cloud() {
  local appurl=$1 ids=$2 c who v
  start_s3
  # A second start on the same database (the run of the jobs beside the pages) keeps the files.
  # So does a start again after a day of use (keep_files).
  [ -n "${sched_after:-}${keep_files:-}" ] || store_files "${appurl#sqlite:}" "$s3_url" "$ids"
  # sched_after: every scheduled job runs once that many seconds after the start (read only under
  # APP_ENV=test), so the pages measured then are read while they run.
  if [ -n "${sched_after:-}" ]; then export SCHEDULER_TEST_RUN_AFTER=$sched_after; else unset SCHEDULER_TEST_RUN_AFTER; fi
  # The document signing key the operator gives the cloud (it never makes one): a key of the run's.
  # Xero's client settings too, as a cloud that links accounting has them, its addresses on a
  # loopback port where nothing answers (no account of the portfolio is linked: nothing calls them;
  # the connect step only points the browser there).
  [ -s "$work/signing.key" ] ||
    (umask 077 && printf -- '-----BEGIN ED25519 PRIVATE KEY-----\n%s\n-----END ED25519 PRIVATE KEY-----\n' \
      "$(openssl rand -base64 32)" >"$work/signing.key")
  # Its limits raised (RATE_LIMIT_SCALE, read only under APP_ENV=test): every request is counted
  # as in service, but eight connections of one account for a second are not refused.
  APP_ENV=test RATE_LIMIT_SCALE=${RATE_LIMIT_SCALE:-100000} DATABASE_URL="$appurl" SECRET_KEY=$secret \
    APP_DOMAIN=tallowbrook.test PORT=$pgport LISTEN_ADDRESS=127.0.1.120 \
    AWS_S3_BUCKET=tallowbrook-test AWS_REGION=ap-southeast-2 AWS_ACCESS_KEY_ID=S3RVER AWS_SECRET_ACCESS_KEY=S3RVER \
    AWS_ENDPOINT_URL="$s3_url" SIGNING_KEY_PATH="$work/signing.key" \
    XERO_CLIENT_ID=bench-xero XERO_CLIENT_SECRET=bench-xero-secret XERO_WEBHOOK_KEY=bench-xero-key \
    XERO_AUTHORIZE_URL=http://127.0.0.1:9/identity/connect/authorize XERO_TOKEN_URL=http://127.0.0.1:9/connect/token \
    XERO_CONNECTIONS_URL=http://127.0.0.1:9/connections XERO_API_BASE=http://127.0.0.1:9/api.xro/2.0/ \
    spawn "$tb_exe" >>"$work/cloud.log" 2>&1 &
  pg_tb_pid=$!
  pg_tb_started=$(date +%s)
  base="http://127.0.1.120:$pgport"
  for _ in $(seq 1 400); do
    curl -sf -o /dev/null -H "Host: tallowbrook.test" "$base/healthz" && break
    sleep 0.05
  done
  flush() { curl -s -o /dev/null -X POST -H "Host: tallowbrook.test" "$base/testing/flush-rate-limits"; }
  flush
  sess_landlord="tb_session=$(sign_in "$base" tallowbrook.test)"
  sess_pm="tb_session=$(sign_in "$base" tallowbrook.test "$(id_of manager "$ids")")"
  if [ "$sess_landlord" = tb_session= ] || [ "$sess_pm" = tb_session= ]; then
    echo "cannot sign in to the cloud node as the portfolio's owner or manager" >&2; tail -5 "$work/cloud.log" >&2; exit 1
  fi
  flush
  c=$(sign_in_applicant "$base" apply.tallowbrook.test "$(id_of tenant-account "$ids")"); sess_tenant=${c:+tb_applicant=$c}
  c=$(sign_in_applicant "$base" apply.tallowbrook.test "$(id_of applicant "$ids")"); sess_applicant=${c:+tb_applicant=$c}
  sess_tradie=
  if [ -n "$(id_of tradie-account "$ids")" ]; then
    c=$(sign_in_applicant "$base" apply.tallowbrook.test "$(id_of tradie-account "$ids")"); sess_tradie=${c:+tb_applicant=$c}
  fi
  sess_agent=
  if [ -n "$(id_of agent "$ids")" ]; then
    c=$(sign_in "$base" tallowbrook.test "$(id_of agent "$ids")"); sess_agent=${c:+tb_session=$c}
  fi
  flush
  c=$(sign_in_operator "$base" tallowbrook.test "$(id_of operator "$ids")" "$(id_of operator-totp "$ids")")
  sess_operator=${c:+tb_admin=$c}
  for who in tenant applicant operator agent tradie; do
    v="sess_$who"; [ -n "${!v}" ] || echo "(could not sign in as the portfolio's $who: its pages are listed as not signed in)"
  done
  settle "$pg_tb_pid" "$pg_tb_started"
}
stop_cloud() { kill "$pg_tb_pid" 2>/dev/null || true; wait "$pg_tb_pid" 2>/dev/null || true; pg_tb_pid=; }

# SQLite: the self-hosted edition at each size. The first size's server also stands beside nginx.
# BENCH_SQLITE=0 skips this part (with nginx and the fresh-data case).
sizes_sqlite=("${sizes[@]}")
[ "${BENCH_SQLITE:-1}" = 1 ] || sizes_sqlite=()
for n in "${sizes_sqlite[@]}"; do
  ensure_portfolio "$n"
done
# nginx_rows: nginx beside the first server started ($port, $work/data): /healthz and the static
# files at one connection and under load (NGINX_LOAD), each case REPS times.
nginx_rows() {
echo
# nginx serves files of the same sizes over TLS with the same certificate.
ngport=$((port + 1))
# mktemp -d makes a 0700 folder: nginx's workers (an unprivileged user when started as root)
# could not read the files below it and would answer 403 to every request.
chmod 755 "$work"
mkdir -p "$work/nginx/html" "$work/nginx/tmp"
cp "$work/healthz.json" "$work/nginx/html/healthz"
for f in htmx.min.js tailwind.min.css; do cp "$BUILD/src/static/files/$f" "$work/nginx/html/$f"; done
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  client_body_temp_path $work/nginx/tmp; proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp; uwsgi_temp_path $work/nginx/tmp; scgi_temp_path $work/nginx/tmp;
  server {
    listen 127.0.1.120:$ngport ssl;
    ssl_certificate $work/data/certs/server.crt;
    ssl_certificate_key $work/data/certs/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $work/nginx/html;
    location / { default_type application/json; }
  }
}
CONF
spawn nginx -c "$work/nginx/nginx.conf" -g 'daemon off;' &
ng_pid=$!
sleep 0.5

# run <url> <threads> <conns>: prints "req/s p99-ms" of one wrk run.
run() {
  client wrk -t"$2" -c"$3" -d"$DURATION" --latency "$1" -H "Host: tallowbrook" | awk '
    /Requests\/sec/ { rps = $2 }
    $1 == "99%" { v = $2; u = v; gsub(/[0-9.]/, "", u); gsub(/[a-z]/, "", v);
                  ms = (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : v }
    END { printf "%.0f %.2f\n", rps, ms }'
}

printf "| %-34s | %12s | %9s | %12s | %9s | %6s |\n" "what" "TB req/s" "TB p99ms" "nginx req/s" "ng p99ms" "ratio"
printf "|%s|%s|%s|%s|%s|%s|\n" "------------------------------------" "--------------" "-----------" "--------------" "-----------" "--------"
bench() {  # <label> <tb path> <nginx path> <threads> <conns>
  local tb=() ng=() tbget ngget
  # Both must answer 200 with a body of the same size, or the comparison is of something else.
  tbget=$(curl -sk -o /dev/null -w '%{http_code} %{size_download}' -H "Host: tallowbrook" "https://127.0.1.120:$port$2")
  ngget=$(curl -sk -o /dev/null -w '%{http_code} %{size_download}' -H "Host: tallowbrook" "https://127.0.1.120:$ngport$3")
  if [ "${tbget%% *}" != 200 ] || [ "$tbget" != "$ngget" ]; then
    echo "$1: TallowBrook answered $tbget, nginx $ngget (status, bytes): not comparable" >&2
    exit 1
  fi
  for _ in $(seq 1 "$REPS"); do
    tb+=("$(run "https://127.0.1.120:$port$2" "$4" "$5")")
    ng+=("$(run "https://127.0.1.120:$ngport$3" "$4" "$5")")
  done
  local tbr tbp ngr ngp
  tbr=$(printf '%s\n' "${tb[@]}" | cut -d' ' -f1 | median); tbp=$(printf '%s\n' "${tb[@]}" | cut -d' ' -f2 | median)
  ngr=$(printf '%s\n' "${ng[@]}" | cut -d' ' -f1 | median); ngp=$(printf '%s\n' "${ng[@]}" | cut -d' ' -f2 | median)
  printf "| %-34s | %12s | %9s | %12s | %9s | %6s |\n" "$1 ($4 x $5)" "$tbr" "$tbp" "$ngr" "$ngp" \
    "$(awk -v a="$tbr" -v b="$ngr" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }')"
}
# One connection (wrk -t1 -c1): a request's own path, keep-alive, nothing queued behind it.
bench "/healthz" /healthz /healthz 1 1
bench "htmx.min.js" /static/htmx.min.js /htmx.min.js 1 1
bench "tailwind.min.css" /static/tailwind.min.css /tailwind.min.css 1 1
# NGINX_LOAD=0 leaves out the rows under load.
if [ "${NGINX_LOAD:-1}" = 1 ]; then
bench "/healthz" /healthz /healthz 2 50
bench "/healthz" /healthz /healthz 4 200
bench "htmx.min.js" /static/htmx.min.js /htmx.min.js 2 50
bench "tailwind.min.css" /static/tailwind.min.css /tailwind.min.css 2 50
fi
# NGINX_ONLY=1: the rows beside nginx and nothing else.
if [ "${NGINX_ONLY:-0}" = 1 ]; then exit 0; fi
}
# cloud_sqlite_pages <size>: the pages only the cloud edition serves (the operator console, the
# applicant area and the tenant portal, the landlord's applicant pages): the cloud edition on a copy
# of the same file, read as on PostgreSQL below.
cloud_sqlite_pages() {
  local n=$1 pf
  pf=$(portfolio_file "$n")
  mkdir -p -m 700 "$work/cloud-sqlite"
  rm -f "$work/cloud-sqlite/"*
  cp "$pf" "$work/cloud-sqlite/tallowbrook.db"
  sync
  # The cloud signs in only accounts whose address is confirmed (the generator confirms them on
  # PostgreSQL; a self-hosted instance does not ask).
  sqlite3 "$work/cloud-sqlite/tallowbrook.db" \
    "UPDATE owners SET email_verified_at = strftime('%Y-%m-%d %H:%M:%S', 'now') WHERE email_verified_at IS NULL" >/dev/null
  start_cloud "sqlite:$work/cloud-sqlite/tallowbrook.db" "$pf.ids"
  echo "Measuring the pages of the cloud edition alone on SQLite"
  page_pid=$pg_tb_pid measure_pages "SQLite cloud" "$n" "$base" tallowbrook.test apply.tallowbrook.test "$pf.ids" "$work/routes-cloud-only" cloud limited
  rss_lines "$pg_tb_pid" "SQLite, cloud edition, $n properties"
  stop_cloud
}
# fresh_case <size>: the fresh-data case below when the size is the one measured fresh (FRESH_SIZE).
fresh_case() {
  local n=$1
  portfolio_db=$(portfolio_file "$n")
  if [ "$n" = "$fresh_size" ]; then
    # Fresh data: the portfolio's file as a bulk load leaves it, without the planner's statistics
    # (sqlite_stat1/4 dropped), and a server started on it; the rent ledger and the tenancy page are
    # measured in its first minute, then again after a restart on the same file. Each pooled connection
    # must plan with the statistics the start writes: the first figures stay near the second. FRESH=0
    # skips it.
    if [ "${FRESH:-1}" = 1 ] && [ -s "$portfolio_db" ]; then
      kill "$tb_pid" 2>/dev/null || true
      wait "$tb_pid" 2>/dev/null || true
      tb_pid=
      mkdir -p -m 700 "$work/fresh"
      cp "$portfolio_db" "$work/fresh/tallowbrook.db"
      sqlite3 "$work/fresh/tallowbrook.db" 'DROP TABLE IF EXISTS sqlite_stat1; DROP TABLE IF EXISTS sqlite_stat4;'
      fresh_start() {
        TALLOWBROOK_DATA_DIR="$work/fresh" SH_PORT=$port TALLOWBROOK_REEXEC=1 UPDATE_MANIFEST_URL=http://127.0.0.1:9/latest.json \
          spawn "$tb_exe" >>"$work/fresh.log" 2>&1 &
        tb_pid=$!
        for _ in $(seq 1 400); do
          curl -sk -o /dev/null -H "Host: tallowbrook" "https://127.0.1.120:$port/healthz" && break
          sleep 0.05
        done
      }
      fresh_stop() { kill "$tb_pid" 2>/dev/null || true; wait "$tb_pid" 2>/dev/null || true; tb_pid=; }
      # fresh_page <path>: "p50-ms p99-ms" of one connection for DURATION.
      fresh_page() {
        client wrk -t1 -c1 -d"$DURATION" --latency "https://127.0.1.120:$port$1" -H "Host: tallowbrook" \
          -H "Cookie: tb_session=$fresh_session" -H "Accept: text/html" | awk '
          function ms(s,  u, v) { u = s; gsub(/[0-9.]/, "", u); v = s; gsub(/[a-z]/, "", v);
                                  return (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : v }
          $1 == "50%" { p50 = ms($2) }
          $1 == "99%" { p99 = ms($2) }
          END { printf "%.2f %.2f\n", p50, p99 }'
      }
      started=$(date +%s%N)
      fresh_start
      up_ms=$(( ($(date +%s%N) - started) / 1000000 ))
      fresh_session=$(sign_in "https://127.0.1.120:$port" tallowbrook)
      if [ -z "$fresh_session" ]; then echo "cannot sign in on the fresh data" >&2; exit 1; fi
      f_tenancy=$(awk '$1 == "tenancy" { print $2 }' "$portfolio_db.ids")
      fresh_paths=("/app/tenancies/$f_tenancy/rent-summary" "/app/tenancies/$f_tenancy/edit")
      fresh_labels=("rent ledger" "tenancy page")
      first=()
      for p in "${fresh_paths[@]}"; do first+=("$(fresh_page "$p")"); done
      first_s=$(( ($(date +%s%N) - started) / 1000000000 ))
      fresh_stop
      fresh_start
      fresh_session=$(sign_in "https://127.0.1.120:$port" tallowbrook)
      again=()
      for p in "${fresh_paths[@]}"; do again+=("$(fresh_page "$p")"); done
      echo
      echo "Fresh data (statistics dropped; up and answering /healthz after ${up_ms} ms, measured within ${first_s} s of"
      echo "the start), then after a restart on the same file; one connection:"
      printf "| %-14s | %12s | %12s | %14s | %14s | %9s |\n" "page" "first p50ms" "first p99ms" "restart p50ms" "restart p99ms" "p99 ratio"
      printf "|%s|%s|%s|%s|%s|%s|\n" "----------------" "--------------" "--------------" "----------------" "----------------" "-----------"
      for i in "${!fresh_paths[@]}"; do
        read -r a50 a99 <<<"${first[$i]}"
        read -r b50 b99 <<<"${again[$i]}"
        printf "| %-14s | %12s | %12s | %14s | %14s | %9s |\n" "${fresh_labels[$i]}" "$a50" "$a99" "$b50" "$b99" \
          "$(awk -v a="$a99" -v b="$b99" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }')"
      done
      fresh_stop
    fi

  fi
}
# sqlite_sign_in <base URL> <ids file> <size>: sess_landlord, sess_pm and sess_agent of the server (the
# owner, the manager and the agent, when it can sign in); the other accounts' pages are the cloud's.
sqlite_sign_in() {
  sess_landlord="tb_session=$(sign_in "$1" tallowbrook)"
  sess_pm="tb_session=$(sign_in "$1" tallowbrook "$(id_of manager "$2")")"
  if [ "$sess_landlord" = tb_session= ] || [ "$sess_pm" = tb_session= ]; then
    echo "cannot sign in to the portfolio of $3 properties as its owner or manager" >&2; exit 1
  fi
  sess_operator='' sess_tenant='' sess_applicant='' sess_agent='' sess_tradie=''
  if [ -n "$(id_of agent "$2")" ]; then
    local c
    c=$(sign_in "$1" tallowbrook "$(id_of agent "$2")")
    sess_agent=${c:+tb_session=$c}
  fi
}

# after_pages <size> <pid> <base URL> <RSS at start>: what follows a size's page table on its
# server (the session cookies of that server set): the RSS lines, the import, the server stopped.
after_pages() {
  echo "TallowBrook RSS at start (SQLite, $1 properties): $4"
  rss_lines "$2" "SQLite, $1 properties"
  # IMPORT=0 leaves the import out.
  if [ "${IMPORT:-1}" = 1 ]; then
    import_statement "$2" "$3" tallowbrook "$sess_landlord" "SQLite, $1 properties" || true
  fi
  tb_pid=$2
  stop_selfhosted
}

# The pages read again after the writes, and while the jobs run: those the writes' rows show on
# (AFTER_PAGES, a regular expression over the route patterns).
after_pages_re=${AFTER_PAGES:-'^/app/(dashboard|transactions|expenses|tenancies|tenancies/\{id\}|properties/\{id\}|pm|pm/statements/\{id\})$|^/app/tenancies/search$'}
# AFTER_WAIT=N: seconds between the last write and the pages read again (default 0), so that what
# the writes leave the server to do at once (the WAL copied back, the arrears figures job's next
# round) is done before they are read: a page slower only right after the writes is told from one
# slower for good.
after_wait() { [ "${AFTER_WAIT:-0}" = 0 ] || sleep "$AFTER_WAIT"; }

# DAY_WRITES=N: a day of use instead of the writes above. After each size's page table, N payments,
# N expenses and N rent changes are posted through their forms (timed as the writes above: three
# not counted, then N - 3), the server is started again on the same data, and every page of the
# table is read again ("<db>+day" rows); each page whose p50 or p99 is then over 1.1x its own before
# is read once more ("<db>+day again"), to tell a page slower for good from the noise of a shared
# machine. The day's table (day_table) follows the page table. The rent changes are rises on the
# ids file's rent-change tenancies (as many as the portfolio has current, up to 400), round after
# round a year apart where the posts outnumber them. The nginx rows, the import, the fresh file, the
# cloud's pages on SQLite and the run beside the jobs are left out; DAY_EIGHT=1 keeps the runs at
# eight connections (by default one connection only, which the ratios are of).
day_writes=${DAY_WRITES:-}
if [ -n "$day_writes" ]; then
  if ! [[ $day_writes =~ ^[0-9]+$ ]] || [ "$day_writes" -lt 4 ]; then
    echo "DAY_WRITES must be a number of posts of 4 or more" >&2; exit 1
  fi
  IMPORT=0 FRESH=0 JOBS_RUN=0 EIGHT=${DAY_EIGHT:-0}
fi
day_writes_re='^/app/(transactions/new|expenses|tenancies/\{rent-change-tenancy\}/rent-increase/record)$'
# day_of_use <db label> <size> <base URL> <Host of the app> <Host of the applicant host or "">
#            <ids file> <routes file> <edition> <limited or ""> <restart>: the day of use on the
# server of the size's page table; `<restart>` stops it and starts it again on the same data,
# signed in again, and sets day_pid and base.
day_of_use() {
  local db=$1 size=$2 ids=$6 routes=$7 edition=$8 limited=$9 restart=${10} slower re
  echo "A day of use ($db, $(set_name "$size")): $day_writes payments, expenses and rent changes through their forms"
  WRITE_REPS=$((day_writes - 3)) PAGES=$day_writes_re measure_writes "$db+day" "$size" "$3" "$4" "$ids" "$limited"
  echo "  written; the server started again on the same data"
  "$restart"
  after_wait
  page_pid=$day_pid measure_pages "$db+day" "$size" "$base" "$4" "$5" "$ids" "$routes" "$edition" "$limited"
  slower=$(day_patterns "$results" "$db" "$size")
  if [ -n "$slower" ]; then
    re="^($(printf '%s\n' "$slower" | sed 's/[][\.*^$(){}+?|]/\\&/g' | paste -sd'|'))\$"
    echo "  $(printf '%s\n' "$slower" | wc -l) routes over 1.1x after the day: read once more"
    PAGES=$re page_pid=$day_pid measure_pages "$db+day again" "$size" "$base" "$4" "$5" "$ids" "$routes" "$edition" "$limited"
  fi
}
restart_selfhosted() {
  stop_selfhosted
  keep_data=1 start_selfhosted "$day_size"
  sqlite_sign_in "https://127.0.1.120:$port" "$(portfolio_file "$day_size").ids" "$day_size"
  settle "$tb_pid" "$tb_started"
  day_pid=$tb_pid base="https://127.0.1.120:$port"
}
restart_cloud() {
  stop_cloud
  keep_files=1 start_cloud "$appurl" "$ids"
  day_pid=$pg_tb_pid
}

# INTERLEAVE=1 (the default with more than one size): a self-hosted server for every size at once,
# each on its own copy of its portfolio and its own port, all on SERVER_CPUS, and each page measured
# at every size in turn before the next page (measure_pages_interleaved); only the server measured
# is answering meanwhile. INTERLEAVE=0 measures one size after the other, each its own server.
interleave=${INTERLEAVE:-1}
[ "${#sizes_sqlite[@]}" -gt 1 ] && [ -z "$day_writes" ] || interleave=0
if [ "$interleave" = 1 ]; then
  il_port=() il_pid=() il_started=() il_rss=() il_landlord=() il_pm=() il_agent=()
  for i in "${!sizes_sqlite[@]}"; do
    n=${sizes_sqlite[$i]}
    if [ "$i" = 0 ]; then
      il_port+=("$port")
      start_selfhosted "$n"
      nginx_rows
    else
      il_port+=($((port + 10 + i)))
      start_selfhosted "$n" "$work/data-$n" "${il_port[$i]}"
    fi
    sqlite_sign_in "https://127.0.1.120:${il_port[$i]}" "$(portfolio_file "$n").ids" "$n"
    il_pid+=("$tb_pid") il_started+=("$tb_started") il_rss+=("$rss_start")
    il_landlord+=("$sess_landlord") il_pm+=("$sess_pm") il_agent+=("$sess_agent")
  done
  # il_context <i>: server i as measure_pages_interleaved reads it.
  il_context() {
    ctx_size=${sizes_sqlite[$1]} ctx_base=https://127.0.1.120:${il_port[$1]} ctx_apphost=tallowbrook ctx_applyhost=''
    ctx_ids=$(portfolio_file "$ctx_size").ids
    sess_landlord=${il_landlord[$1]} sess_pm=${il_pm[$1]} sess_agent=${il_agent[$1]} page_pid=${il_pid[$1]}
  }
  for i in "${!sizes_sqlite[@]}"; do settle "${il_pid[$i]}" "${il_started[$i]}"; done
  echo
  echo "Measuring the pages of the self-hosted edition on SQLite, each page at every size in turn: $(for n in "${sizes_sqlite[@]}"; do printf '%s; ' "$(set_name "$n")"; done | sed 's/; $//')"
  measure_pages_interleaved SQLite "$work/routes-self-hosted" self-hosted "" il_context "${#sizes_sqlite[@]}"
  # WRITES=0 leaves out the writes through the forms and the pages read again after them.
  if [ "${WRITES:-1}" = 1 ]; then
    for i in "${!sizes_sqlite[@]}"; do
      il_context "$i"
      measure_writes SQLite "$ctx_size" "$ctx_base" tallowbrook "$ctx_ids" ""
    done
    after_wait
    PAGES=$after_pages_re measure_pages_interleaved SQLite+writes "$work/routes-self-hosted" self-hosted "" il_context "${#sizes_sqlite[@]}"
  fi
  if [ -s "$work/hwm" ]; then mv "$work/hwm" "$work/hwm-all"; fi
  for i in "${!sizes_sqlite[@]}"; do
    il_context "$i"
    # Each server's own high-water lines (the size is their fourth field).
    if [ -s "$work/hwm-all" ]; then awk -v n="$ctx_size" '$4 == n' "$work/hwm-all" >"$work/hwm"; fi
    after_pages "$ctx_size" "${il_pid[$i]}" "$ctx_base" "${il_rss[$i]}"
  done
  for n in "${sizes_sqlite[@]}"; do
    cloud_sqlite_pages "$n"
    fresh_case "$n"
  done
else
nginx_done=
for n in "${sizes_sqlite[@]}"; do
  pf=$(portfolio_file "$n")
  start_selfhosted "$n"
  if [ -z "$nginx_done" ] && [ -z "$day_writes" ]; then
    nginx_done=1
    nginx_rows
  fi
  sqlite_sign_in "https://127.0.1.120:$port" "$pf.ids" "$n"
  settle "$tb_pid" "$tb_started"
  echo
  echo "Measuring the pages of the self-hosted edition on SQLite: $(set_name "$n")"
  page_pid=$tb_pid measure_pages SQLite "$n" "https://127.0.1.120:$port" tallowbrook "" "$pf.ids" "$work/routes-self-hosted" self-hosted ""
  if [ -n "$day_writes" ]; then
    day_size=$n day_of_use SQLite "$n" "https://127.0.1.120:$port" tallowbrook "" "$pf.ids" "$work/routes-self-hosted" self-hosted "" restart_selfhosted
  elif [ "${WRITES:-1}" = 1 ]; then
    measure_writes SQLite "$n" "https://127.0.1.120:$port" tallowbrook "$pf.ids" ""
    after_wait
    PAGES=$after_pages_re page_pid=$tb_pid measure_pages SQLite+writes "$n" "https://127.0.1.120:$port" tallowbrook "" "$pf.ids" "$work/routes-self-hosted" self-hosted ""
  fi
  after_pages "$n" "$tb_pid" "https://127.0.1.120:$port" "$rss_start"
  [ -n "$day_writes" ] && continue
  cloud_sqlite_pages "$n"
  fresh_case "$n"
done
fi

# PostgreSQL: the cloud edition at each size, on a throwaway cluster as the tests start it
# (pg_test_cluster.sh), serving plain HTTP as it does behind its load balancer. The portfolio is
# written through the store as the application role (row-level security applies), then kept as a
# dump ($BUILD/bench/pg-portfolio-N.dump and its .ids, once per build directory and day, as the
# SQLite files are) that later runs restore instead of writing it again. BENCH_PG=0 skips it.
if [ "${BENCH_PG:-1}" = 1 ] && [ -x "$BUILD/bench/portfolio" ]; then
  if [ -n "${DB_CPUS:-}" ]; then
    taskset -c "$DB_CPUS" bash src/store/postgres/pg_test_cluster.sh start "$work/pg" >/dev/null
  else
    bash src/store/postgres/pg_test_cluster.sh start "$work/pg" >/dev/null
  fi
  pg_started=1
  admin=$(cat "$work/pg/url")
  hostport=${admin#postgresql://postgres@}
  hostport=${hostport%%/*}
  psql -q "$admin" -c "CREATE ROLE tb_bench LOGIN NOSUPERUSER NOBYPASSRLS NOCREATEDB NOCREATEROLE" >/dev/null
  for n in "${sizes[@]}"; do
    dbname="bench_$n"
    dump="$BUILD/bench/pg-portfolio-$n${HISTORY_YEARS:+-history-$HISTORY_YEARS}.dump"
    psql -q "$admin" -c "CREATE DATABASE $dbname OWNER tb_bench TEMPLATE template0 ENCODING 'UTF8'" >/dev/null
    psql -q "postgresql://postgres@$hostport/$dbname" -c "ALTER SCHEMA public OWNER TO tb_bench" >/dev/null
    appurl="postgresql://tb_bench@$hostport/$dbname"
    t0=$SECONDS
    dump_schema=$(sed -n 's/^schema //p' "$dump.ids" 2>/dev/null || true)
    if [ -s "$dump" ] && fresh_ids "$dump.ids"; then
      echo
      echo "restoring the PostgreSQL portfolio of $(thousands "$n") properties from $dump"
      pg_restore -j 4 -d "postgresql://postgres@$hostport/$dbname" "$dump" 2>"$work/pg-restore.log" ||
        { tail -5 "$work/pg-restore.log"; exit 1; }
      if [ "${dump_schema:-0}" -lt "${newest_migration:-0}" ]; then
        # A dump of today at an older schema: migrated forward and dumped again, not written anew.
        echo "  migrating it from schema $dump_schema"
        "$BUILD/bench/portfolio" --migrate-only "$appurl" 2>"$work/pg-portfolio.log" ||
          { tail -5 "$work/pg-portfolio.log"; exit 1; }
        psql -q "postgresql://postgres@$hostport/$dbname" -c "VACUUM FULL" >/dev/null 2>&1
        pg_dump -Fc -Z1 -f "$dump.new" "postgresql://postgres@$hostport/$dbname" && mv "$dump.new" "$dump"
        { grep -v '^schema ' "$dump.ids"; echo "schema $(psql -tAq "postgresql://postgres@$hostport/$dbname" \
            -c 'SELECT COALESCE(MAX(version), 0) FROM schema_migrations' 2>/dev/null || echo 0)"; } >"$dump.ids.new"
        mv "$dump.ids.new" "$dump.ids"
      fi
      grep -v '^schema ' "$dump.ids" >"$work/pg-$n.ids"
      has_page_rows "$work/pg-$n.ids" || add_page_rows "$appurl" "$work/pg-$n.ids"
    else
      echo
      echo "writing the benchmark portfolio of $(thousands "$n") properties to PostgreSQL (kept as $dump)"
      # shellcheck disable=SC2046
      "$BUILD/bench/portfolio" $(generator_args "$n") "$appurl" >"$work/pg-$n.ids" 2>"$work/pg-portfolio.log" ||
        { tail -5 "$work/pg-portfolio.log"; exit 1; }
      # The tables as a live database's would be by now: the generator writes in one transaction,
      # so every update of a kept total (a tenancy's payment total, its month and day rows) leaves
      # a dead version that no vacuum could reclaim while it ran (tenancy_payment_totals: 764 pages
      # for 500 rows), and no page is marked all-visible. So the tables are rewritten at their size
      # (VACUUM FULL) before the dump; a restore writes them anew in any case.
      psql -q "postgresql://postgres@$hostport/$dbname" -c "VACUUM FULL" >/dev/null 2>&1
      pg_dump -Fc -Z1 -f "$dump.new" "postgresql://postgres@$hostport/$dbname" && mv "$dump.new" "$dump"
      { cat "$work/pg-$n.ids"; echo "schema $(psql -tAq "postgresql://postgres@$hostport/$dbname" \
          -c 'SELECT COALESCE(MAX(version), 0) FROM schema_migrations' 2>/dev/null || echo 0)"; } >"$dump.ids"
    fi
    # Vacuumed and analysed: index-only scans read no row (the visibility map is set), and every
    # table has statistics.
    psql -q "postgresql://postgres@$hostport/$dbname" -c "VACUUM ANALYZE" >/dev/null 2>&1
    echo "  ready in $((SECONDS - t0)) s"
    ids="$work/pg-$n.ids"
    start_cloud "$appurl" "$ids"
    echo "Measuring the pages of the cloud edition on PostgreSQL: $(set_name "$n")"
    page_pid=$pg_tb_pid measure_pages PG "$n" "$base" tallowbrook.test apply.tallowbrook.test "$ids" "$work/routes-cloud" cloud limited
    if [ -n "$day_writes" ]; then
      day_of_use PG "$n" "$base" tallowbrook.test apply.tallowbrook.test "$ids" "$work/routes-cloud" cloud limited restart_cloud
    elif [ "${WRITES:-1}" = 1 ]; then
      measure_writes PG "$n" "$base" tallowbrook.test "$ids" limited
      after_wait
      PAGES=$after_pages_re page_pid=$pg_tb_pid measure_pages PG+writes "$n" "$base" tallowbrook.test apply.tallowbrook.test "$ids" "$work/routes-cloud" cloud limited
    fi
    rss_lines "$pg_tb_pid" "PostgreSQL, $n properties"
    if [ "${IMPORT:-1}" = 1 ]; then
      curl -s -o /dev/null -X POST -H "Host: tallowbrook.test" "$base/testing/flush-rate-limits"
      import_statement "$pg_tb_pid" "$base" tallowbrook.test "$sess_landlord" "PostgreSQL, $n properties" || true
    fi
    stop_cloud
    # JOBS_RUN=0 leaves out the pages read while every scheduled job runs (SCHEDULER_TEST_RUN_AFTER,
    # JOBS_AT seconds after a new start: the pages' run begins about 33 s after it).
    if [ "${JOBS_RUN:-1}" = 1 ]; then
      sched_after=${JOBS_AT:-36} start_cloud "$appurl" "$ids"
      echo "Measuring the same pages while the scheduled jobs run ($((${JOBS_AT:-36} - $(date +%s) + pg_tb_started)) s from now)"
      PAGES=$after_pages_re page_pid=$pg_tb_pid measure_pages PG+jobs "$n" "$base" tallowbrook.test apply.tallowbrook.test "$ids" "$work/routes-cloud" cloud limited
      stop_cloud
    fi
    psql -q "$admin" -c "DROP DATABASE $dbname" >/dev/null 2>&1 || true
  done
fi

echo
table_sizes=$(cut -f2 "$results" | sort -nu | tr '\n' ' ')
echo "Every route of the list as each account that opens it (ms, req/s; each cell: the sizes ${table_sizes% } in"
echo "properties): pages, downloads, JSON and redirects (timed as their own answer). SQLite: the self-hosted"
echo "edition over TLS, wrk for $PAGE_DURATION at one connection and at eight (2 threads), median of $PAGE_REPS;"
echo "8c/1c: the median of each repetition's run at eight connections over its run at one just before."
if [ "${CLOUD_SEQ:-0}" = 1 ]; then
  echo "PG and SQLite cloud: the cloud edition over plain HTTP, $SEQ requests in a row at one connection after three"
  echo "not counted (rate limits), median of $PAGE_REPS; no eight-connection column."
else
  echo "PG and SQLite cloud: the cloud edition over plain HTTP (its rate limits raised for the test, RATE_LIMIT_SCALE),"
  echo "wrk as for SQLite, the limiters emptied before each run."
fi
echo "Growth: p50 at a size over p50 at the one before. Over a line: a page's, JSON's or redirect's p99"
echo "at 5 ms or more on SQLite, 10 ms on PostgreSQL; a CSV's p99 over 5 ms + 1 ms per 100 rows; p50 growing more"
echo "than 1.5x from 500 properties up and faster than its bytes and rows by over $(awk -v m="${GROWTH_MARGIN:-0.15}" 'BEGIN { printf "%.0f%%", m * 100 }') (their run-to-run"
echo "spread; a row within it is noted). PDFs and archives: timed, no line."
echo
# shellcheck disable=SC2086
pages_table "$results" $table_sizes
if [ -n "$day_writes" ]; then
  echo
  echo "A day of use: each page before $day_writes payments, $day_writes expenses and $day_writes rent changes through"
  echo "their forms and after them and a restart (ms at one connection, wrk for $PAGE_DURATION, median of $PAGE_REPS);"
  echo "ratio: after over before; again: the page read once more where over 1.1x; over 1.1x: on both reads."
  day_table "$results" $(cut -f1 "$results" | sed 's/+day.*//' | sort -u)
fi
