#!/usr/bin/env bash
# The 100,000-line bank import at each size of the bench portfolio, on SQLite and on PostgreSQL:
# each run on a fresh copy of the portfolio (a copy of the file; a database made from the written
# one as a template), timed from the confirm to the import's end by bench/import_portfolio.
#
#   bench/import_sizes.sh <folder of portfolios> [PostgreSQL superuser URL]
#
# The folder holds portfolio-N.db (bench/portfolio --properties N portfolio-N.db) for each size
# of SIZES (default "50 500 2000"); with a URL, the cluster holds databases portfolio_N written by
# bench/portfolio as the role that owns them. Each copy is migrated to the build's schema first. REPS runs per size and database (default 1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=${BUILD:-$here/../build}
dir=${1:?folder of portfolios}
admin=${2:-}
owner=b0000000-0000-4000-8000-000000000001
read -r -a sizes <<<"${SIZES:-50 500 2000}"
for n in "${sizes[@]}"; do
  for _ in $(seq 1 "${REPS:-1}"); do
    if [ -f "$dir/portfolio-$n.db" ]; then
      rm -f "$dir/import-$n.db" "$dir/import-$n.db-wal" "$dir/import-$n.db-shm"
      sqlite3 "$dir/portfolio-$n.db" ".backup '$dir/import-$n.db'"
      "$BUILD/bench/portfolio" --migrate-only "$dir/import-$n.db" >/dev/null 2>&1
      echo "SQLite, $n properties: $("$BUILD/bench/import_portfolio" "$dir/import-$n.db" "$owner" 2>/dev/null | grep "^import")"
      rm -f "$dir/import-$n.db" "$dir/import-$n.db-wal" "$dir/import-$n.db-shm"
    fi
    if [ -n "$admin" ]; then
      role=$(psql -tAq "$admin" -c "SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = 'portfolio_$n'")
      [ -n "$role" ] || continue
      psql -q "$admin" -c "DROP DATABASE IF EXISTS import_$n" -c "CREATE DATABASE import_$n OWNER $role TEMPLATE portfolio_$n"
      url="postgresql://$role@${admin#*@}"
      "$BUILD/bench/portfolio" --migrate-only "${url%/*}/import_$n" >/dev/null 2>&1
      psql -q "${admin%/*}/import_$n" -c "VACUUM ANALYZE" >/dev/null 2>&1
      echo "PostgreSQL, $n properties: $("$BUILD/bench/import_portfolio" "${url%/*}/import_$n" "$owner" 2>/dev/null | grep "^import")"
      psql -q "$admin" -c "DROP DATABASE import_$n"
    fi
  done
done
