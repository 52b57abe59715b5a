#!/usr/bin/env bash
# Starts or stops the S3-compatible server of a test run (s3rver from node_modules, on loopback;
# CTest fixture "s3"). The bucket "tallowbrook-test" exists from the start.
#   s3_test_server.sh start STATE_DIR SOURCE_DIR   writes the base URL to STATE_DIR/url
#   s3_test_server.sh stop STATE_DIR
set -euo pipefail

# A loopback port that nothing listens on right now.
free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return 0
    fi
  done
  return 1
}
cmd=${1:?start or stop}
state=${2:?state folder}

stop_server() {
  if [ -f "$state/pid" ]; then
    kill "$(cat "$state/pid")" 2>/dev/null || true
    rm -f "$state/pid"
  fi
  if [ -f "$state/dir" ]; then
    dir=$(cat "$state/dir")
    case "$dir" in /tmp/tb-s3test.*) rm -rf "$dir" ;; esac
    rm -f "$state/dir"
  fi
  rm -f "$state/url"
}

case "$cmd" in
  start)
    src=${3:?source folder}
    bin="$src/node_modules/.bin/s3rver"
    if [ ! -x "$bin" ]; then
      echo "s3_test_server: $bin is missing; run scripts/setup (npm ci)" >&2
      exit 1
    fi
    mkdir -p "$state"
    stop_server
    dir=$(mktemp -d /tmp/tb-s3test.XXXXXX)
    echo "$dir" > "$state/dir"
    # The port was free when picked, but another process may take it before the server listens:
    # a server that exits on "address already in use" is started again on another port.
    for attempt in 1 2 3 4 5; do
      port=$(free_port)
      nohup "$bin" -d "$dir/data" -a 127.0.0.1 -p "$port" --silent --no-vhost-buckets \
        --configure-bucket tallowbrook-test >"$dir/server.log" 2>&1 </dev/null &
      echo $! > "$state/pid"
      # Node starts slowly on a busy machine: wait up to 90 s, unless the server has exited.
      for _ in $(seq 1 900); do
        kill -0 "$(cat "$state/pid")" 2>/dev/null || break
        if curl -s -o /dev/null "http://127.0.0.1:$port/"; then
          echo "http://127.0.0.1:$port" > "$state/url"
          echo "s3_test_server: started on 127.0.0.1:$port"
          exit 0
        fi
        sleep 0.1
      done
      grep -q EADDRINUSE "$dir/server.log" || break
      echo "s3_test_server: port $port was taken meanwhile (attempt $attempt); trying another" >&2
    done
    cat "$dir/server.log" >&2
    stop_server
    exit 1
    ;;
  stop)
    stop_server
    echo "s3_test_server: stopped"
    ;;
  *)
    echo "usage: $0 start STATE_DIR SOURCE_DIR | stop STATE_DIR" >&2
    exit 2
    ;;
esac
