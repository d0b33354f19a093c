#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks optimised and runs them (a
# few minutes). Arguments go to the benchmark program: "--quick" for small
# sizes, figure numbers (1 to 10) for some figures only. Figure 9, the
# Windows console program under Wine against the Linux one, runs with every
# figure or when named, where Wine and the Windows libraries are there
# (tools/build-windows.sh --bench); else it says why it is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh test

quick=no
program_arguments=()
program_figures=0
wine_figure=every
for argument in "$@"; do
    case $argument in
        --quick) quick=yes; program_arguments+=("$argument") ;;
        9) wine_figure=named ;;
        *) program_figures=$((program_figures + 1)); program_arguments+=("$argument") ;;
    esac
done
[ "$program_figures" -eq 0 ] || [ "$wine_figure" = named ] || wine_figure=no

program_code=0
# Only figure 9 named: the benchmark program has nothing to do.
if [ "$program_figures" -gt 0 ] || [ "$wine_figure" = every ]; then
    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_BENCHMARKS=ON
    cmake --build build-bench -j2 --target bench_orvanta

    # The window's figures run without a display.
    runtime_folder=$(mktemp -d)
    trap 'rm -rf "$runtime_folder"' EXIT
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime_folder" build-bench/bench/bench_orvanta \
        "${program_arguments[@]}" || program_code=$?
fi

wine_code=0
if [ "$wine_figure" != no ]; then
    echo
    echo "Figure 9: the Windows console program under Wine against the Linux one"
    if [ ! -x /usr/lib/wine/wine64 ]; then
        echo "skipped: Wine is not installed (tools/build-windows.sh --test installs it)"
    elif ! compgen -G "/var/cache/orvanta-win64/*/qtbase.done" >/dev/null; then
        echo "skipped: the Windows libraries are not built (tools/build-windows.sh builds them once, about 45 minutes)"
    elif [ "$quick" = yes ]; then
        # A few members, quickly: checks the figure itself.
        tools/build-windows.sh --bench 40 5 || wine_code=$?
    else
        tools/build-windows.sh --bench || wine_code=$?
    fi
fi

# The worse of the two: 2 a figure failed, 1 a target missed.
exit $((program_code > wine_code ? program_code : wine_code))
