#!/bin/bash
# The benchmark portfolio's kept figures equal their definitions: a small portfolio written with
# --check on SQLite and on the PostgreSQL test cluster (as the application's role, as
# bench/load.sh writes it). The generator loads the ledger with the figures' upkeep set aside and
# rebuilds them after, so a figure it leaves out of the rebuild is wrong in every benchmark.
# Usage: portfolio_check_test.sh <portfolio executable> <file holding the cluster's superuser URL>
set -euo pipefail
portfolio=$1
admin=$(cat "$2")
work=$(mktemp -d)
db=bench_check_$$
trap 'psql -q "$admin" -c "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
args=(--check --properties 12 --ledger-end "$(TZ=Pacific/Auckland date +%F)")

"$portfolio" "${args[@]}" "$work/portfolio.db" >"$work/sqlite.ids" 2>"$work/sqlite.log" ||
  { tail -20 "$work/sqlite.log"; echo "SQLite: the portfolio's figures differ"; exit 1; }
grep -q "every figure checked" "$work/sqlite.log" || { tail -20 "$work/sqlite.log"; exit 1; }

hostport=${admin#postgresql://postgres@}
hostport=${hostport%%/*}
psql -q "$admin" -c "DO \$\$ BEGIN CREATE ROLE tb_bench LOGIN NOSUPERUSER NOBYPASSRLS NOCREATEDB NOCREATEROLE;
  EXCEPTION WHEN duplicate_object THEN NULL; END \$\$" >/dev/null
psql -q "$admin" -c "CREATE DATABASE $db OWNER tb_bench TEMPLATE template0 ENCODING 'UTF8'" >/dev/null
psql -q "postgresql://postgres@$hostport/$db" -c "ALTER SCHEMA public OWNER TO tb_bench" >/dev/null
"$portfolio" "${args[@]}" "postgresql://tb_bench@$hostport/$db" >"$work/pg.ids" 2>"$work/pg.log" ||
  { tail -20 "$work/pg.log"; echo "PostgreSQL: the portfolio's figures differ"; exit 1; }
grep -q "every figure checked" "$work/pg.log" || { tail -20 "$work/pg.log"; exit 1; }
echo "the portfolio's kept figures equal their definitions on SQLite and PostgreSQL"
