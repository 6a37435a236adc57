#!/bin/sh
# Installs what building, running and testing Vastren needs (Debian 12). Does nothing, and
# needs neither root nor the network, when every package is already there.
set -e
PACKAGES="g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev libicu-dev
    libpugixml-dev libsodium-dev libssl-dev qt6-base-dev libcanberra-dev fonts-dejavu-core
    fonts-noto-color-emoji fonts-droid-fallback clang-14 libclang-rt-14-dev clang-format clang-tidy-14
    xvfb xdotool xauth"
missing=""
for package in $PACKAGES; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing="$missing $package"
done
[ -n "$missing" ] || exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
