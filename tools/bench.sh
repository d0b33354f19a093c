#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks optimised and runs them (a
# few minutes). Arguments go to the benchmark program: "--quick" for small
# sizes, figure numbers (1 to 8) for some figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh test

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_BENCHMARKS=ON
cmake --build build-bench -j2 --target bench_orvanta

# The window's figures run without a display.
export QT_QPA_PLATFORM=offscreen
runtime_folder=$(mktemp -d)
trap 'rm -rf "$runtime_folder"' EXIT
export XDG_RUNTIME_DIR="$runtime_folder"
build-bench/bench/bench_orvanta "$@"
