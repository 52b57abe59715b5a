#!/usr/bin/env bash
# /healthz while password resets hash: 16 clients each post reset submits one after another
# (every submit spends a stored link and hashes the new password with bcrypt at cost 12), and wrk
# measures /healthz at one connection meanwhile; the same /healthz run without the resets first.
# Prints p50/p99 of both and how many resets were done. Loopback only; bounded by DURATION.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
DURATION=${DURATION:-5s}
CLIENTS=${CLIENTS:-16}
TOKENS_PER_CLIENT=${TOKENS_PER_CLIENT:-60}

work=$(mktemp -d)
cleanup() {
  [ -n "${tb_pid:-}" ] && kill "$tb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port=$((20000 + RANDOM % 20000))
mkdir -p -m 700 "$work/data"
TALLOWBROOK_DATA_DIR="$work/data" SH_PORT=$port TALLOWBROOK_REEXEC=1 \
  "$BUILD/src/cmd/self_hosted/tallowbrook" >"$work/server.log" 2>&1 &
tb_pid=$!
base="https://127.0.1.120:$port"
for _ in $(seq 1 200); do
  curl -sfk -o /dev/null -H "Host: tallowbrook" "$base/healthz" && break
  sleep 0.05
done

# One account and CLIENTS x TOKENS_PER_CLIENT open links of it (only their hashes are stored).
owner=bbbbbbbb-0000-4000-8000-00000000be11
db="$work/data/tallowbrook.db"
sqlite3 "$db" "PRAGMA busy_timeout = 10000; INSERT INTO owners (id, email, full_name) VALUES ('$owner', 'reset@example.com', 'Bench');" >/dev/null
{
  echo "PRAGMA busy_timeout = 10000; BEGIN;"
  for c in $(seq 1 "$CLIENTS"); do
    for _ in $(seq 1 "$TOKENS_PER_CLIENT"); do
      tok=$(openssl rand -hex 32)
      hash=$(printf '%s' "${tok^^}" | basenc --base16 -d | sha256sum | cut -d' ' -f1)
      echo "$tok" >>"$work/tokens.$c"
      echo "INSERT INTO password_reset_tokens (owner_id, token_hash, expires_at) VALUES ('$owner', '$hash', strftime('%Y-%m-%d %H:%M:%f', 'now', '+1 hour'));"
    done
  done
  echo "COMMIT;"
} | sqlite3 "$db" >/dev/null

# healthz: prints "p50-ms p99-ms" of one wrk run at one connection.
healthz() {
  wrk -t1 -c1 -d"$DURATION" --latency "$base/healthz" -H "Host: tallowbrook" | awk '
    function ms(s,  u, v) { u = s; gsub(/[0-9.]/, "", u); v = s; gsub(/[a-z]/, "", v);
                            return (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : v }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    END { printf "%.2f %.2f\n", p50, p99 }'
}

idle=$(healthz)
# Each client posts its links in turn to /reset-password/x (the token travels in the form).
for c in $(seq 1 "$CLIENTS"); do
  (
    while read -r tok; do
      curl -sk -o /dev/null -H "Host: tallowbrook" \
        --data "token=$tok&password=Bench-reset-1&password2=Bench-reset-1" "$base/reset-password/x" || true
    done <"$work/tokens.$c"
  ) &
  clients+=($!)
done
sleep 1  # let the hashing start
busy=$(healthz)
kill "${clients[@]}" 2>/dev/null || true
wait "${clients[@]}" 2>/dev/null || true
done_resets=$(sqlite3 "$db" "SELECT COUNT(*) FROM password_reset_tokens WHERE used_at IS NOT NULL")

printf "| %-40s | %9s | %9s |\n" "/healthz at 1 connection" "p50 ms" "p99 ms"
printf "|%s|%s|%s|\n" "------------------------------------------" "-----------" "-----------"
printf "| %-40s | %9s | %9s |\n" "idle" ${idle}
printf "| %-40s | %9s | %9s |\n" "while $CLIENTS clients post reset submits" ${busy}
echo
echo "reset submits done (each a bcrypt at cost 12): $done_resets"
