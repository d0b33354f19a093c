#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs: "build" for the program,
# "test" for the program and its tests. Idempotent; run as root.
set -euo pipefail

build_packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libcurl4-openssl-dev libssl-dev
                nlohmann-json3-dev libxlsxwriter-dev fonts-liberation2 fonts-dejavu-core xdg-utils)
test_packages=(libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev openssl clang libclang-rt-14-dev
               mingw-w64 xvfb xauth python3-openpyxl python3-markdown)

wanted=("${build_packages[@]}")
if [ "${1:-build}" = "test" ]; then
    wanted+=("${test_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
