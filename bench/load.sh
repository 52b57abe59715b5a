#!/usr/bin/env bash
# Load test: the server's /healthz and nginx serving a file of the same size, both over TLS
# with keep-alive, driven by wrk. Prints requests/s and latency percentiles for each.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
DURATION=${DURATION:-10s}
CONNS=${CONNS:-50}
THREADS=${THREADS:-2}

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
for _ in $(seq 1 200); do
  curl -sf --cacert "$work/data/certs/ca.crt" --resolve "tallowbrook:$port:127.0.1.120" \
    "https://tallowbrook:$port/healthz" -o "$work/healthz.json" && break
  sleep 0.05
done

# nginx serves a static file of the same size over TLS with the same certificate.
ngport=$((port + 1))
mkdir -p "$work/nginx/html" "$work/nginx/tmp"
cp "$work/healthz.json" "$work/nginx/html/healthz"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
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

echo "== tallowbrook /healthz ($(stat -c %s "$work/healthz.json") bytes)"
wrk -t"$THREADS" -c"$CONNS" -d"$DURATION" --latency "https://127.0.1.120:$port/healthz" | grep -E 'Requests/sec|Latency|50%|90%|99%'
echo "== nginx static file of the same size"
wrk -t"$THREADS" -c"$CONNS" -d"$DURATION" --latency "https://127.0.1.120:$ngport/healthz" | grep -E 'Requests/sec|Latency|50%|90%|99%'
