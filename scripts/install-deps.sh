#!/bin/sh
# Installs what building, running and testing Vastren needs (Debian 12).
set -e
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends \
    g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev libicu-dev \
    libpugixml-dev libsodium-dev libssl-dev qt6-base-dev libcanberra-dev fonts-dejavu-core \
    clang-14 libclang-rt-14-dev clang-format xvfb xdotool xauth
