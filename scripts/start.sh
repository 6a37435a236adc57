#!/bin/sh
# Installs the dependencies, builds Vastren and starts it.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh
exec ./build/src/vastren "$@"
