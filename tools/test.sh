#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   normal  the program and all tests
#   asan    all tests again under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan    the worker and window tests under ThreadSanitizer
#   fuzz    each libFuzzer target for a minute on its seed corpus (clang)
#   windows the Windows program cross-built with mingw-w64 (libraries cached
#           under /var/cache), packed into dist/, smoke-tested under Wine
# With stage names as arguments only those run, e.g. "tools/test.sh normal".
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh test
export QT_QPA_PLATFORM=offscreen

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(normal asan tsan fuzz windows)
jobs=$(nproc)
fuzz_seconds=60
timings=()

stage_normal() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build -j "$jobs"
    ctest --test-dir build --output-on-failure -j "$jobs"
}

stage_asan() {
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=address
    cmake --build build-asan -j "$jobs"
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
}

stage_tsan() {
    # Any report makes the test program exit with a failure.
    export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:second_deadlock_stack=1"
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=thread
    cmake --build build-tsan -j "$jobs" --target test_run test_mainform
    build-tsan/tests/scraping/test_run
    build-tsan/tests/mainform/test_mainform
}

stage_fuzz() {
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVANTA_BUILD_FUZZERS=ON -DORVANTA_BUILD_TESTS=OFF
    cmake --build build-fuzz -j "$jobs" --target fuzz_json_reader fuzz_strip_html fuzz_member_record fuzz_results_line
    local scratch
    scratch=$(mktemp -d)
    for target in json_reader strip_html member_record results_line; do
        # New inputs go to a scratch folder; the seed corpus in the tree is only read.
        mkdir -p "$scratch/$target"
        if ! build-fuzz/fuzz/fuzz_$target -max_total_time=$fuzz_seconds -timeout=10 -max_len=8192 \
            -artifact_prefix="$scratch/$target-" -print_final_stats=1 "$scratch/$target" "fuzz/corpus/$target" \
            >"$scratch/$target.log" 2>&1; then
            tail -n 60 "$scratch/$target.log"
            echo "fuzz_$target failed; the input that broke it is in $scratch"
            return 1
        fi
        tail -n 6 "$scratch/$target.log"
    done
    rm -rf "$scratch"
}

stage_windows() {
    tools/build-windows.sh --test
}

for stage in "${stages[@]}"; do
    declare -F "stage_$stage" >/dev/null || { echo "unknown stage: $stage" >&2; exit 2; }
    echo "=== $stage"
    started=$(date +%s)
    "stage_$stage"
    timings+=("$(printf '%-8s %4d s' "$stage" $(($(date +%s) - started)))")
    echo "=== $stage took $(($(date +%s) - started)) s"
done
echo "=== stage times"
printf '%s\n' "${timings[@]}"
