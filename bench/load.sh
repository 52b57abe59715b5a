#!/usr/bin/env bash
# Load test over TLS keep-alive with wrk, side by side with nginx (same certificate, files of the
# same size): /healthz and two static files. Each case runs REPS times; the table shows medians of
# requests/s and p99 latency, and TallowBrook's requests/s as a ratio of nginx's.
# Loopback only; bounded by DURATION per run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
DURATION=${DURATION:-5s}
REPS=${REPS:-3}

# SERVER_CPUS and CLIENT_CPUS (taskset core lists, e.g. 14 and 13) pin the servers (TallowBrook,
# nginx) and the clients (wrk, curl) to separate cores; unset, nothing is pinned.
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
  rm -rf "$work"
}
trap cleanup EXIT

# The portfolio (bench/portfolio) is written once per build directory and day, and copied into each
# run's data directory, so the server starts on it and its start-up statistics cover it. The server
# runs on the real clock, so the portfolio's ledger ends on the owner's today (New Zealand's date):
# the dashboard's twelve-month chart, income by property and rent statuses then read a year of
# ledger, as its owner would see them on the day. A file written on an earlier day is written again,
# and so is one without the property manager's account (its "manager" line), written before it,
# and one whose schema is older than the newest migration (else every start would migrate it, and
# the fresh-data case below would measure that migration's writes).
# HISTORY_YEARS=N measures the history-heavy set instead: the same portfolio with a ledger of N
# years at the same density (ten years: 331,818 bank lines), in a file of its own.
# PROPERTIES=N measures a portfolio of N properties (default 500) with everything else in
# proportion (bench/portfolio_db.cpp), in a file of its own.
ledger_end=$(TZ=Pacific/Auckland date +%F)
history=()
properties=${PROPERTIES:-500}
thousands() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
portfolio_db="$BUILD/bench/portfolio.db"
[ "$properties" = 500 ] || portfolio_db="$BUILD/bench/portfolio-$properties.db"
set_name="$(thousands "$properties") properties, $(thousands $((properties * 10))) tenancies, $(thousands $((properties * 200))) transactions"
if [ -n "${HISTORY_YEARS:-}" ]; then
  set_name="$(thousands "$properties") properties, $(thousands $((properties * 10))) tenancies, $HISTORY_YEARS years of transactions"
  history=(--history-years "$HISTORY_YEARS")
  portfolio_db="${portfolio_db%.db}-history-$HISTORY_YEARS.db"
fi
history+=(--properties "$properties")
newest_migration=$(ls src/store/migrations | sed -n 's/^0*\([0-9][0-9]*\)_.*\.sql$/\1/p' | sort -n | tail -1)
schema_of() { sqlite3 -readonly "$1" 'SELECT COALESCE(MAX(version), 0) FROM schema_version' 2>/dev/null || echo 0; }
if [ -x "$BUILD/bench/portfolio" ] && { [ ! -s "$portfolio_db" ] || [ ! -s "$portfolio_db.ids" ] ||
     ! grep -qx "ledger-end $ledger_end" "$portfolio_db.ids" || ! grep -q '^manager ' "$portfolio_db.ids" ||
     [ "$(schema_of "$portfolio_db")" -lt "${newest_migration:-0}" ]; }; then
  echo "writing the benchmark portfolio to $portfolio_db (once per build directory and day; ledger ends $ledger_end)"
  rm -f "$portfolio_db" "$portfolio_db-wal" "$portfolio_db-shm"
  "$BUILD/bench/portfolio" --ledger-end "$ledger_end" "${history[@]}" "$portfolio_db" >"$portfolio_db.ids" 2>"$work/portfolio.log" ||
    { rm -f "$portfolio_db.ids"; tail -5 "$work/portfolio.log"; exit 1; }
  sqlite3 "$portfolio_db" 'PRAGMA wal_checkpoint(TRUNCATE);' >/dev/null
fi
if [ -s "$portfolio_db" ]; then
  mkdir -p -m 700 "$work/data"
  cp "$portfolio_db" "$work/data/tallowbrook.db"
fi

port=$((20000 + RANDOM % 20000))
TALLOWBROOK_DATA_DIR="$work/data" SH_PORT=$port TALLOWBROOK_REEXEC=1 UPDATE_MANIFEST_URL=http://127.0.0.1:9/latest.json \
  spawn "$BUILD/src/cmd/self_hosted/tallowbrook" >"$work/server.log" 2>&1 &
tb_pid=$!
tb_started=$(date +%s)
curlTB() { curl -sf --cacert "$work/data/certs/ca.crt" --resolve "tallowbrook:$port:127.0.1.120" "https://tallowbrook:$port$1" -o "$2"; }
for _ in $(seq 1 200); do
  curlTB /healthz "$work/healthz.json" 2>/dev/null && break
  sleep 0.05
done
rss_start=$(( $(awk '/VmRSS/ { print $2 }' /proc/$tb_pid/status) / 1024 ))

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
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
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
bench "/healthz" /healthz /healthz 2 50
bench "/healthz" /healthz /healthz 4 200
bench "htmx.min.js" /static/htmx.min.js /htmx.min.js 2 50
bench "tailwind.min.css" /static/tailwind.min.css /tailwind.min.css 2 50

# The hot pages and API lists, signed in as the portfolio's owner, then the property manager's
# console signed in as the manager (bench/portfolio_db.cpp: a portfolio of the same size, every
# property in the manager's reach): p50/p99 at 1 and 8 connections.
# hot_table <title> <base URL> <Host header> <owner's session cookie> <manager's session cookie>
#           <ids file of the portfolio> [limited]
# A rate-limited server (the cloud edition: 60 requests a minute per client address and per owner)
# cannot be driven by wrk: with "limited" each page is read SEQ times (default 50) in a row on one
# keep-alive connection right after the limiters are emptied (POST /testing/flush-rate-limits,
# APP_ENV=test), and only the one-connection columns are filled.
hot_table() {
  local base=$2 host=$3 session=$4 pm_session=$5 ids=$6 limited=${7:-}
  local as=$session  # the session of the pages being read: the owner's, then the manager's
  # page <url> <threads> <conns>: prints "req/s p50-ms p99-ms" of one wrk run.
  page() {
    client wrk -t"$2" -c"$3" -d"$DURATION" --latency "$1" -H "Host: $host" -H "Cookie: tb_session=$as" \
      -H "Accept: ${ACCEPT:-text/html}" | awk '
      function ms(s,  u, v) { u = s; gsub(/[0-9.]/, "", u); v = s; gsub(/[a-z]/, "", v);
                              return (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : v }
      /Requests\/sec/ { rps = $2 }
      $1 == "50%" { p50 = ms($2) }
      $1 == "99%" { p99 = ms($2) }
      END { printf "%.0f %.2f %.2f\n", rps, p50, p99 }'
  }
  # seq_page <url>: prints "req/s p50-ms p99-ms" of SEQ requests one after another ("0 0 0" when
  # one of them did not answer 200). Three requests before them are not counted: the first use of
  # a page's statements on a pooled database connection prepares them (one request of 35-40 ms
  # after a start), as wrk's thousands of requests make negligible on the other table.
  seq_page() {
    curl -s -o /dev/null -X POST -H "Host: $host" "$base/testing/flush-rate-limits"
    local args=() warm=3
    for _ in $(seq 1 $((warm + ${SEQ:-50}))); do args+=(-o /dev/null "$1"); done
    local out
    out=$(client curl -s -H "Host: $host" -H "Cookie: tb_session=$as" -H "Accept: ${ACCEPT:-text/html}" \
      -w '%{http_code} %{time_total}\n' "${args[@]}")
    if [ -z "$out" ] || printf '%s\n' "$out" | awk '$1 != 200 { bad = 1 } END { exit !bad }'; then echo "0 0 0"; return; fi
    printf '%s\n' "$out" | tail -n +$((warm + 1)) | awk '{ print $2 * 1000 }' | sort -n | awk '
      { t[NR] = $1; sum += $1 }
      END { p = int(NR * 0.99 + 0.5); if (p > NR) p = NR; if (p < 1) p = 1
            printf "%.0f %.2f %.2f\n", NR * 1000 / sum, t[int((NR + 1) / 2)], t[p] }'
  }
  pick() { printf '%s\n' "${@:2}" | cut -d' ' -f"$1" | median; }
  echo
  echo "$1, signed in:"
  printf "| %-30s | %9s | %9s | %9s | %9s | %9s | %9s | %9s |\n" "page" "kB" "1c p50ms" "1c p99ms" "1c req/s" "8c p50ms" "8c p99ms" "8c req/s"
  printf "|%s|%s|%s|%s|%s|%s|%s|%s|\n" "--------------------------------" "-----------" "-----------" "-----------" "-----------" "-----------" "-----------" "-----------"
  hot() {  # <label> <path> [accept]
    local one=() eight=() status kb
    read -r status kb < <(curl -sk -o /dev/null -w '%{http_code} %{size_download}\n' -H "Host: $host" \
      -H "Cookie: tb_session=$as" -H "Accept: ${3:-text/html}" "$base$2")
    kb=$(awk -v b="$kb" 'BEGIN { printf "%.0f", b / 1024 }')
    if [ "$status" != 200 ]; then printf "| %-30s | answered %s, not measured |\n" "$1" "$status"; return; fi
    if [ -n "$limited" ]; then
      for _ in $(seq 1 "$REPS"); do one+=("$(ACCEPT=${3:-} seq_page "$base$2")"); done
      printf "| %-30s | %9s | %9s | %9s | %9s | %9s | %9s | %9s |\n" "$1" "$kb" "$(pick 2 "${one[@]}")" "$(pick 3 "${one[@]}")" \
        "$(pick 1 "${one[@]}")" - - -
      return
    fi
    for _ in $(seq 1 "$REPS"); do
      one+=("$(ACCEPT=${3:-} page "$base$2" 1 1)")
      eight+=("$(ACCEPT=${3:-} page "$base$2" 2 8)")
    done
    printf "| %-30s | %9s | %9s | %9s | %9s | %9s | %9s | %9s |\n" "$1" "$kb" "$(pick 2 "${one[@]}")" "$(pick 3 "${one[@]}")" \
      "$(pick 1 "${one[@]}")" "$(pick 2 "${eight[@]}")" "$(pick 3 "${eight[@]}")" "$(pick 1 "${eight[@]}")"
  }
  local tenancy property
  tenancy=$(awk '$1 == "tenancy" { print $2 }' "$ids")
  property=$(awk '$1 == "property" { print $2 }' "$ids")
  hot "dashboard" /app/
  hot "tasks hub" /tasks
  hot "calendar" /app/calendar
  hot "activity log" /app/activity
  hot "tenancy list" /app/tenancies
  hot "arrears page" /app/arrears
  hot "JSON GET /tenancies" /tenancies application/json
  hot "JSON GET /properties" /properties application/json
  hot "tenancy edit page" "/app/tenancies/$tenancy/edit"
  hot "tenant search (picker)" "/app/tenants/search?q=lee" application/json
  hot "property list" /app/properties
  hot "property page" "/app/properties/$property/summary"
  hot "tenant list" /app/tenants
  hot "tenant list, last page" "/app/tenants?page=100"
  hot "tenant list, search" "/app/tenants?q=lee"
  hot "transactions" /app/transactions
  hot "rent ledger" "/app/tenancies/$tenancy/rent-summary"
  hot "reports" /app/reports
  hot "accounting" /app/accounting
  as=$pm_session
  hot "PM console home" /app/pm/
  hot "PM rent roll" /app/pm/rentroll
  hot "PM properties" /app/pm/properties
}
# sign_in <base URL> <Host header> [e-mail]: the session cookie of the portfolio's owner, or of the
# account with the e-mail given (the same password).
sign_in() {
  curl -sk -D - -o /dev/null -H "Host: $2" -H 'Content-Type: application/json' \
    -d '{"email":"'"${3:-bench@example.com}"'","password":"Bench-portfolio-1"}' "$1/auth/login" |
    sed -n 's/^[Ss]et-[Cc]ookie: tb_session=\([^;][^;]*\);.*/\1/p' | head -1
}

if [ -s "$portfolio_db" ]; then
  session=$(sign_in "https://127.0.1.120:$port" tallowbrook)
  if [ -z "$session" ]; then echo "cannot sign in as the portfolio's owner" >&2; exit 1; fi
  pm_session=$(sign_in "https://127.0.1.120:$port" tallowbrook "$(awk '$1 == "manager" { print $2 }' "$portfolio_db.ids")")
  if [ -z "$pm_session" ]; then echo "cannot sign in as the portfolio's property manager" >&2; exit 1; fi
  settle "$tb_pid" "$tb_started"
  hot_table "Portfolio ($set_name; SQLite)" \
    "https://127.0.1.120:$port" tallowbrook "$session" "$pm_session" "$portfolio_db.ids"
fi
echo
echo "TallowBrook RSS at start (SQLite): $rss_start MB"
echo "TallowBrook RSS after load (SQLite): $(( $(awk '/VmRSS/ { print $2 }' /proc/$tb_pid/status) / 1024 )) MB"
# The server hands freed memory back once answers have stopped for a second.
sleep 2.5
echo "TallowBrook RSS 2.5 s after the load (SQLite): $(( $(awk '/VmRSS/ { print $2 }' /proc/$tb_pid/status) / 1024 )) MB"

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
      spawn "$BUILD/src/cmd/self_hosted/tallowbrook" >>"$work/fresh.log" 2>&1 &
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

# The same table on PostgreSQL: a throwaway cluster as the tests start it (pg_test_cluster.sh),
# the portfolio written through the store as the application role (row-level security applies),
# and the cloud edition serving plain HTTP as it does behind its load balancer. BENCH_PG=0 skips it.
if [ "${BENCH_PG:-1}" = 1 ] && [ -x "$BUILD/bench/portfolio" ]; then
  bash src/store/postgres/pg_test_cluster.sh start "$work/pg" >/dev/null
  pg_started=1
  admin=$(cat "$work/pg/url")
  hostport=${admin#postgresql://postgres@}
  hostport=${hostport%%/*}
  psql -q "$admin" -c "CREATE ROLE tb_bench LOGIN NOSUPERUSER NOBYPASSRLS NOCREATEDB NOCREATEROLE" \
    -c "CREATE DATABASE bench OWNER tb_bench TEMPLATE template0 ENCODING 'UTF8'" >/dev/null
  psql -q "postgresql://postgres@$hostport/bench" -c "ALTER SCHEMA public OWNER TO tb_bench" >/dev/null
  appurl="postgresql://tb_bench@$hostport/bench"
  echo
  echo "writing the benchmark portfolio to PostgreSQL (each run: the cluster is a new one)"
  "$BUILD/bench/portfolio" --ledger-end "$ledger_end" "${history[@]}" "$appurl" >"$work/pg.ids" 2>"$work/pg-portfolio.log" || { tail -5 "$work/pg-portfolio.log"; exit 1; }
  # The tables as a live database's would be by now: the generator writes in one transaction, so
  # every update of a kept total (a tenancy's payment total, its month and day rows) leaves a dead
  # version that no vacuum could reclaim while it ran (tenancy_payment_totals: 764 pages for 500
  # rows), and no page is marked all-visible. On a live database each payment is its own
  # transaction and autovacuum keeps those tables at their size. So the tables are rewritten at
  # their size (VACUUM FULL, which leaves the visibility map unset), then vacuumed and analysed
  # (index-only scans read no row, and every table has statistics; the generator analyses only the
  # ledger tables as it goes).
  psql -q "postgresql://postgres@$hostport/bench" -c "VACUUM FULL" -c "VACUUM ANALYZE" >/dev/null 2>&1
  pgport=$((port + 2))
  APP_ENV=test DATABASE_URL="$appurl" SECRET_KEY=0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9 \
    APP_DOMAIN=tallowbrook.test PORT=$pgport LISTEN_ADDRESS=127.0.1.120 \
    spawn "$BUILD/src/cmd/self_hosted/tallowbrook" >"$work/cloud.log" 2>&1 &
  pg_tb_pid=$!
  pg_tb_started=$(date +%s)
  for _ in $(seq 1 200); do
    curl -sf -o /dev/null -H "Host: tallowbrook.test" "http://127.0.1.120:$pgport/healthz" && break
    sleep 0.05
  done
  pgsession=$(sign_in "http://127.0.1.120:$pgport" tallowbrook.test)
  if [ -z "$pgsession" ]; then echo "cannot sign in to the cloud node as the portfolio's owner" >&2; tail -5 "$work/cloud.log" >&2; exit 1; fi
  pgpm_session=$(sign_in "http://127.0.1.120:$pgport" tallowbrook.test "$(awk '$1 == "manager" { print $2 }' "$work/pg.ids")")
  if [ -z "$pgpm_session" ]; then echo "cannot sign in to the cloud node as the portfolio's property manager" >&2; exit 1; fi
  settle "$pg_tb_pid" "$pg_tb_started"
  hot_table "Portfolio (the same; PostgreSQL, cloud edition over plain HTTP; ${SEQ:-50} requests in a row after three not counted, rate limits)" \
    "http://127.0.1.120:$pgport" tallowbrook.test "$pgsession" "$pgpm_session" "$work/pg.ids" limited
  echo
  echo "TallowBrook RSS after load (PostgreSQL): $(( $(awk '/VmRSS/ { print $2 }' /proc/$pg_tb_pid/status) / 1024 )) MB"
  sleep 2.5
  echo "TallowBrook RSS 2.5 s after the load (PostgreSQL): $(( $(awk '/VmRSS/ { print $2 }' /proc/$pg_tb_pid/status) / 1024 )) MB"
fi
