#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh build
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF
cmake --build build-release --target ParserOrvanta
exec build-release/src/ParserOrvanta
