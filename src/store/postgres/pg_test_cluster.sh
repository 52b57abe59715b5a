#!/usr/bin/env bash
# Starts or stops the throwaway PostgreSQL 15 cluster of a test run (CTest fixture "postgres").
#   pg_test_cluster.sh start STATE_DIR   initdb under a new temp folder, start on a free loopback
#                                        port, write the superuser URL to STATE_DIR/url
#   pg_test_cluster.sh stop STATE_DIR    stop it and remove its folder
# Run as root, the cluster runs as the `postgres` user; otherwise as the caller.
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
bin=/usr/lib/postgresql/15/bin

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  if [ -f "$state/dir" ]; then
    local dir
    dir=$(cat "$state/dir")
    if [ -d "$dir/data" ]; then
      as_pg "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null 2>&1 || true
    fi
    # Each test process drops the databases it made, so what is left is small.
    case "$dir" in
      /tmp/tb-pgtest.*) rm -rf "$dir" ;;
    esac
    rm -f "$state/dir" "$state/url"
  fi
}

case "$cmd" in
  start)
    mkdir -p "$state"
    stop_cluster
    # Folders an earlier run moved aside to remove in the background and never finished.
    rm -rf /tmp/tb-pgtest.*.removing
    dir=$(mktemp -d /tmp/tb-pgtest.XXXXXX)
    chmod 700 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir"; fi
    echo "$dir" > "$state/dir"
    as_pg "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 -N >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    for attempt in 1 2 3 4 5; do
      port=$(free_port)
      if as_pg "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
        start >/dev/null; then
        echo "postgresql://postgres@127.0.0.1:$port/postgres" > "$state/url"
        echo "pg_test_cluster: started on 127.0.0.1:$port ($dir)"
        exit 0
      fi
    done
    cat "$dir/server.log" >&2 || true
    exit 1
    ;;
  stop)
    stop_cluster
    echo "pg_test_cluster: stopped"
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
