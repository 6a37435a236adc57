#!/bin/sh
# Configures build/ (or $BUILD_DIR) with any extra CMake options given.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B "${BUILD_DIR:-build}" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
