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

work=$(mktemp -d)
cleanup() {
  [ -n "${tb_pid:-}" ] && kill "$tb_pid" 2>/dev/null || true
  [ -n "${ng_pid:-}" ] && kill "$ng_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port=$((20000 + RANDOM % 20000))
TALLOWBROOK_DATA_DIR="$work/data" SH_PORT=$port TALLOWBROOK_REEXEC=1 \
  "$BUILD/src/cmd/self_hosted/tallowbrook" >"$work/server.log" 2>&1 &
tb_pid=$!
curlTB() { curl -sf --cacert "$work/data/certs/ca.crt" --resolve "tallowbrook:$port:127.0.1.120" "https://tallowbrook:$port$1" -o "$2"; }
for _ in $(seq 1 200); do
  curlTB /healthz "$work/healthz.json" 2>/dev/null && break
  sleep 0.05
done

# nginx serves files of the same sizes over TLS with the same certificate.
ngport=$((port + 1))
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
nginx -c "$work/nginx/nginx.conf" -g 'daemon off;' &
ng_pid=$!
sleep 0.5

# run <url> <threads> <conns>: prints "req/s p99-ms" of one wrk run.
run() {
  wrk -t"$2" -c"$3" -d"$DURATION" --latency "$1" -H "Host: tallowbrook" | awk '
    /Requests\/sec/ { rps = $2 }
    $1 == "99%" { v = $2; u = v; gsub(/[0-9.]/, "", u); gsub(/[a-z]/, "", v);
                  ms = (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : v }
    END { printf "%.0f %.2f\n", rps, ms }'
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

printf "| %-34s | %12s | %9s | %12s | %9s | %6s |\n" "what" "TB req/s" "TB p99ms" "nginx req/s" "ng p99ms" "ratio"
printf "|%s|%s|%s|%s|%s|%s|\n" "------------------------------------" "--------------" "-----------" "--------------" "-----------" "--------"
bench() {  # <label> <tb path> <nginx path> <threads> <conns>
  local tb=() ng=()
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
echo
echo "TallowBrook RSS after load: $(( $(awk '/VmRSS/ { print $2 }' /proc/$tb_pid/status) / 1024 )) MB"
