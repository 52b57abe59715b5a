#!/usr/bin/env bash
# The encrypted backup on the running server with GIB gibibytes of documents (default 2): time and
# how far the server's RSS rose during it. Needs about 8 GiB free in the temporary folder (the
# documents, the archive, its sealed text). Usage: bench/backup_server.sh [GIB]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target tallowbrook backup_server_rss -j "${JOBS:-3}" >/dev/null
TB_BUILD_DIR="$PWD/$BUILD" "$BUILD/bench/backup_server_rss" "${1:-2}"
