#!/usr/bin/env bash
# Two builds' cloud editions side by side on PostgreSQL, for one portfolio size: each build's own
# generator writes its portfolio into a database of one throwaway cluster (as bench/load.sh writes
# it, then VACUUM FULL and VACUUM ANALYZE), each build's server runs on its own database, both at
# once, and each route is read at one connection by the owner on one server then the other, ROUNDS
# times. DB=sqlite does the same with each build's self-hosted edition (over TLS, as bench/load.sh
# reads it) on its own SQLite file written by its own generator. A change of the machine's speed during the run (a shared host's builds) then moves both
# builds' figures alike, where two runs of bench/load.sh, one after the other or side by side,
# compare the machine's moments as much as the builds. Prints, per route, each build's p50 and p99
# (medians of the rounds), the ratio of the p50s, and the server's CPU time per request over all its
# threads, which the machine's load moves far less than the latencies.
#
#   BEFORE=<the other build directory> bash bench/side_by_side.sh
#
# BUILD (default build) is this build's directory; BEFORE's executable and generator are run as they
# are (src/cmd/self_hosted/tallowbrook, bench/portfolio). SIZE: the portfolio's properties (50).
# PAGES: a bash regular expression; only the routes it matches are read (default: every /app/ route
# of the owner). ROUNDS (5) turns of PAGE_DURATION (1s) each. SERVER_CPUS, CLIENT_CPUS, DB_CPUS: as
# for bench/load.sh. Loopback only; nothing is kept once it ends, except with DB=sqlite and
# PORTFOLIO_DIR=<folder>: each build's file is written there (portfolio-<0 the other, 1 this>-<SIZE>.db
# and its .ids) and one of the same day found there is read again (the servers run on copies).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BEFORE=${BEFORE:?BEFORE=<the other build directory>}
SIZE=${SIZE:-50}
ROUNDS=${ROUNDS:-5}
PAGE_DURATION=${PAGE_DURATION:-1s}
DB=${DB:-postgres}
case "$DB" in postgres | sqlite) ;; *) echo "DB is postgres or sqlite, not $DB" >&2; exit 2 ;; esac
secret=0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9
spawn() { if [ -n "${SERVER_CPUS:-}" ]; then exec taskset -c "$SERVER_CPUS" "$@"; else exec "$@"; fi; }
client() { if [ -n "${CLIENT_CPUS:-}" ]; then taskset -c "$CLIENT_CPUS" "$@"; else "$@"; fi; }
source bench/pages.sh
median() {
  sort -n | awk '{ a[NR] = $1; if (match($1, /\.[0-9]+$/) && RLENGTH - 1 > d) d = RLENGTH - 1 }
    END { if (NR == 0) exit; if (NR % 2) print a[(NR + 1) / 2]; else printf "%.*f\n", d, (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${pg_started:-}" ]; then bash src/store/postgres/pg_test_cluster.sh stop "$work/pg" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$DB" = postgres ]; then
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
  host=tallowbrook.test edition=cloud
else
  host=tallowbrook edition=self-hosted
fi
ledger_end=$(TZ=Pacific/Auckland date +%F)

# The two builds: 0 the other (BEFORE), 1 this one.
dirs=("$BEFORE" "$BUILD")
names=("the other build" "this build")
ports=()
bases=()
cookies=()
for i in 0 1; do
  ports+=($((20000 + RANDOM % 20000 + i)))
  if [ "$DB" = sqlite ]; then
    # The build's own file (in PORTFOLIO_DIR: written once a day, as bench/load.sh keeps its own),
    # copied into the server's data directory.
    f=${PORTFOLIO_DIR:-$work}/portfolio-$i-$SIZE.db
    if [ ! -s "$f" ] || ! grep -qx "ledger-end $ledger_end" "$f.ids" 2>/dev/null; then
      echo "writing the portfolio of $SIZE properties to SQLite with the generator of ${names[$i]} (${dirs[$i]})"
      rm -f "$f" "$f-wal" "$f-shm" "$f.ids"
      t0=$SECONDS
      "${dirs[$i]}/bench/portfolio" --ledger-end "$ledger_end" --properties "$SIZE" --secret-key "$secret" "$f" \
        >"$f.ids.new" 2>"$work/portfolio-$i.log" || { rm -f "$f.ids.new"; tail -5 "$work/portfolio-$i.log"; exit 1; }
      sqlite3 "$f" 'PRAGMA wal_checkpoint(TRUNCATE);' >/dev/null
      mv "$f.ids.new" "$f.ids"
      echo "  written in $((SECONDS - t0)) s"
    fi
    cp "$f.ids" "$work/ids-$i"
    mkdir -m 700 "$work/data-$i"
    if [ -n "${PORTFOLIO_DIR:-}" ]; then cp "$f" "$work/data-$i/tallowbrook.db"; else mv "$f" "$work/data-$i/tallowbrook.db"; fi
    sync
    TALLOWBROOK_DATA_DIR="$work/data-$i" SH_PORT=${ports[$i]} TALLOWBROOK_REEXEC=1 UPDATE_MANIFEST_URL=http://127.0.0.1:9/latest.json \
      spawn "${dirs[$i]}/src/cmd/self_hosted/tallowbrook" >"$work/server-$i.log" 2>&1 &
    pids+=($!)
    bases+=("https://127.0.1.120:${ports[$i]}")
    continue
  fi
  db="side_$i"
  psql -q "$admin" -c "CREATE DATABASE $db OWNER tb_bench TEMPLATE template0 ENCODING 'UTF8'" >/dev/null
  psql -q "postgresql://postgres@$hostport/$db" -c "ALTER SCHEMA public OWNER TO tb_bench" >/dev/null
  echo "writing the portfolio of $SIZE properties with the generator of ${names[$i]} (${dirs[$i]})"
  t0=$SECONDS
  "${dirs[$i]}/bench/portfolio" --ledger-end "$ledger_end" --properties "$SIZE" \
    --secret-key "$secret" "postgresql://tb_bench@$hostport/$db" >"$work/ids-$i" 2>"$work/portfolio-$i.log" ||
    { tail -5 "$work/portfolio-$i.log"; exit 1; }
  psql -q "postgresql://postgres@$hostport/$db" -c "VACUUM FULL" -c "VACUUM ANALYZE" >/dev/null 2>&1
  echo "  written in $((SECONDS - t0)) s"
  APP_ENV=test RATE_LIMIT_SCALE=100000 DATABASE_URL="postgresql://tb_bench@$hostport/$db" SECRET_KEY=$secret \
    APP_DOMAIN=tallowbrook.test PORT=${ports[$i]} LISTEN_ADDRESS=127.0.1.122 \
    spawn "${dirs[$i]}/src/cmd/self_hosted/tallowbrook" >"$work/server-$i.log" 2>&1 &
  pids+=($!)
  bases+=("http://127.0.1.122:${ports[$i]}")
done
started=$(date +%s)
for i in 0 1; do
  for _ in $(seq 1 400); do
    curl -skf -o /dev/null -H "Host: $host" "${bases[$i]}/healthz" && break
    sleep 0.05
  done
  c=$(curl -sk -D - -o /dev/null -H "Host: $host" -H 'Content-Type: application/json' \
    -d '{"email":"bench@example.com","password":"Bench-portfolio-1"}' "${bases[$i]}/auth/login" |
    sed -n 's/^[Ss]et-[Cc]ookie: tb_session=\([^;][^;]*\);.*/\1/p' | head -1)
  if [ -z "$c" ]; then echo "cannot sign in to the server of ${names[$i]}" >&2; tail -5 "$work/server-$i.log" >&2; exit 1; fi
  cookies+=("tb_session=$c")
done
# The start-up jobs of the first half minute run before anything is read, and both servers are
# quiet (bench/load.sh's settle: under 3 ticks of CPU in a second, 60 s after the start at most).
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
last0=$(ticks "${pids[0]}") last1=$(ticks "${pids[1]}")
while :; do
  sleep 1
  now0=$(ticks "${pids[0]}") now1=$(ticks "${pids[1]}")
  waited=$(($(date +%s) - started))
  if [ "$waited" -ge 32 ] && [ $((now0 - last0)) -lt 3 ] && [ $((now1 - last1)) -lt 3 ]; then break; fi
  if [ "$waited" -ge 60 ]; then echo "(a server was still busy 60 s after its start)"; break; fi
  last0=$now0 last1=$now1
done

# cpu_ns <pid>: the CPU time of every thread of the process, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
# one_run <build> <path>: "p50-ms p99-ms CPU-µs-per-request" of one wrk run at one connection, or
# "0 0 0" when an answer was not a success.
one_run() {
  local i=$1 c0 c1 out
  [ "$DB" = sqlite ] || curl -s -o /dev/null -X POST -H "Host: $host" "${bases[$i]}/testing/flush-rate-limits"
  c0=$(cpu_ns "${pids[$i]}")
  out=$(client wrk -t1 -c1 -d"$PAGE_DURATION" --latency "${bases[$i]}$2" -H "Host: $host" \
    -H "Cookie: ${cookies[$i]}" -H "Accept: text/html")
  c1=$(cpu_ns "${pids[$i]}")
  awk -v c=$((c1 - c0)) '
    function ms(s,  u, v) { u = s; gsub(/[0-9.]/, "", u); v = s; gsub(/[a-z]/, "", v);
                            return (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : v }
    / requests in / { n = $1 }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    /Non-2xx/ { bad = 1 }
    END { if (bad || n == 0) print "0 0 0"; else printf "%.2f %.2f %.0f\n", p50, p99, c / n / 1000 }' <<<"$out"
}

"$BUILD/bench/load_tool" routes "$edition" | awk '$1 == "app"' >"$work/routes"
"$BEFORE/bench/load_tool" routes "$edition" | awk '$1 == "app"' >"$work/routes-other"
echo
echo "Side by side ($edition edition on $DB), $SIZE properties, the owner at one connection, $ROUNDS rounds of $PAGE_DURATION per build"
echo "(medians of the rounds; CPU: the server's, all threads, per request)"
echo
printf '| %-50s | %-22s | %-22s | %-6s |\n' route "before p50 / p99 / CPU" "this p50 / p99 / CPU" "p50"
echo "|---|---|---|---|"
while read -r kind pattern; do
  [ "$(session_of "$pattern" "$kind")" = landlord ] || continue
  [[ $pattern == /app/* ]] || continue
  [ -n "${PAGES:-}" ] && ! [[ $pattern =~ $PAGES ]] && continue
  case "$pattern" in */logout* | */sign-out* | /app/auth/*) continue ;; esac
  path0=$(fill "$pattern" "$work/ids-0")
  path1=$(fill "$pattern" "$work/ids-1")
  # A parameter one build's portfolio has no row for: listed, not read.
  if [ "${path0:0:1}" = "!" ] || [ "${path1:0:1}" = "!" ]; then
    filled() { if [ "${1:0:1}" = "!" ]; then echo "not filled: ${1#!}"; else echo filled; fi; }
    printf '| %-50s | %-22s | %-22s | %-6s |\n' "$pattern" "$(filled "$path0")" "$(filled "$path1")" -
    continue
  fi
  # Both builds answer it 200, else it is not read.
  s0=$(curl -sk -o /dev/null -w '%{http_code}' -H "Host: $host" -H "Cookie: ${cookies[0]}" -H "Accept: text/html" "${bases[0]}$path0")
  s1=$(curl -sk -o /dev/null -w '%{http_code}' -H "Host: $host" -H "Cookie: ${cookies[1]}" -H "Accept: text/html" "${bases[1]}$path1")
  if [ "$s0" != 200 ] || [ "$s1" != 200 ]; then
    printf '| %-50s | %-22s | %-22s | %-6s |\n' "$pattern" "answered $s0" "answered $s1" -
    continue
  fi
  # Each round reads both, the first of them in turn (before, this; this, before; ...), so a drift
  # of the machine's speed within a round favours neither.
  r0=() r1=()
  for r in $(seq 1 "$ROUNDS"); do
    if [ $((r % 2)) = 1 ]; then
      r0+=("$(one_run 0 "$path0")")
      r1+=("$(one_run 1 "$path1")")
    else
      r1+=("$(one_run 1 "$path1")")
      r0+=("$(one_run 0 "$path0")")
    fi
  done
  b50=$(pick 1 "${r0[@]}") b99=$(pick 2 "${r0[@]}") bcpu=$(pick 3 "${r0[@]}")
  t50=$(pick 1 "${r1[@]}") t99=$(pick 2 "${r1[@]}") tcpu=$(pick 3 "${r1[@]}")
  printf '| %-50s | %-22s | %-22s | %-6s |\n' "$pattern" "$b50 / $b99 / ${bcpu} µs" "$t50 / $t99 / ${tcpu} µs" \
    "$(awk -v a="$b50" -v b="$t50" 'BEGIN { if (a > 0) printf "%.2fx", b / a; else print "-" }')"
done < <(page_routes "$work/routes" "$edition")
# The other build's routes of the owner that this build's tables lack (this build's own show as
# answered 404 by the other).
only=$(page_routes "$work/routes-other" "$edition" | grep -vxFf <(page_routes "$work/routes" "$edition") |
  while read -r kind pattern; do
    [ "$(session_of "$pattern" "$kind")" = landlord ] && [[ $pattern == /app/* ]] || continue
    [ -n "${PAGES:-}" ] && ! [[ $pattern =~ $PAGES ]] && continue
    echo "$pattern"
  done) || true
if [ -n "$only" ]; then
  echo
  echo "Routes of the other build only (not read): $(echo "$only" | tr '\n' ' ')"
fi
