#!/bin/sh
# Installs what is missing, builds the client and the test server (kept in build/ between
# runs) and starts Vastren in demo mode: the local test server with its demo account, and a
# fresh program directory pointed at it. Arguments go to the client; closing the client
# stops the server and removes the directory.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
# A build dir already set up is used as it is; a new one is an optimised build without
# debug information, which compiles in about half the time.
[ -f "$build/build.ninja" ] || BUILD_DIR="$build" BUILD_TYPE=${BUILD_TYPE:-Release} sh scripts/configure.sh
cmake --build "$build" -j "$jobs" --target vastren vastren-testserver
demo=$(mktemp -d)
"$build"/tests/support/vastren-testserver --profile revival --login-port 0 --bos-port 0 \
    >"$demo/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$demo"' EXIT
trap 'exit 1' INT TERM
tries=0
until grep -q '^login' "$demo/server.log" || [ "$tries" -ge 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
port=$(sed -n 's/^login [^:]*:\([0-9]*\) .*/\1/p' "$demo/server.log")
if [ -z "$port" ]; then
    cat "$demo/server.log" >&2
    exit 1
fi
printf 'UIN=100100\r\nPASSWORD=demo\r\nLOGINHOST=127.0.0.1\r\nLOGINPORT=%s\r\nSHOW_OFFLINE=True\r\n' \
    "$port" >"$demo/Vastren.config"
# Qt wants a private runtime folder; without a session manager there is none.
if [ -z "$XDG_RUNTIME_DIR" ]; then
    mkdir -m 0700 "$demo/runtime"
    export XDG_RUNTIME_DIR="$demo/runtime"
fi
echo "Demo account 100100 on the test server at 127.0.0.1:$port; choose Menu > Status > Online."
echo "Keys: F1 and F2 the soft keys, arrows move, Return opens, Escape goes back; the mouse clicks."
XDG_CONFIG_HOME="$demo/.config" "$build"/src/vastren --home "$demo" "$@"
