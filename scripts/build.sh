#!/bin/sh
# Configures and builds into build/ (or $BUILD_DIR) with any extra CMake options given.
set -e
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
[ "$JOBS" -gt 8 ] && JOBS=8
sh scripts/configure.sh "$@"
cmake --build "${BUILD_DIR:-build}" -j "$JOBS"
