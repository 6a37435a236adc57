#!/bin/sh
# Builds everything and runs every test; extra arguments go to CMake.
set -e
cd "$(dirname "$0")/.."
sh scripts/build.sh -DVASTREN_WERROR=ON -DVASTREN_BUILD_BENCH=ON "$@"
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
[ "$JOBS" -gt 8 ] && JOBS=8
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 300
