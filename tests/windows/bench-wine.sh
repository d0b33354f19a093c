#!/usr/bin/env bash
# The Windows console program under Wine against the Linux one, member by
# member: each runs a whole SRO from the same loopback fake register, whose
# every member answer is held a moment (as a real register's takes), in turn,
# twice each:
#   - Linux: orvanta-cli, the system's roots with the test CA added;
#   - Wine, bundle: orvanta-cli-test-roots.exe, the register's root in the
#     embedded bundle (the bundle is the test CA alone);
#   - Wine, store: the shipped orvanta-cli.exe (Mozilla's roots embedded),
#     the test CA only in the Wine prefix's machine ROOT store, as a
#     company's root or a TLS-inspecting proxy's is.
# Prints seconds per run, milliseconds per member, the ratios and the target
# (the store path within 1.2 times the bundle path; exit code 1 when missed),
# then where Wine's own cost goes: a program's start, the same runs with no
# delay, and the CPU time of the program and of wineserver per member.
#
#   tests/windows/bench-wine.sh <zip> <Linux orvanta-cli> <orvanta_fake_register> <WineProbe.exe> \
#       <orvanta-cli-test-roots.exe> <test CA folder> <output folder> [members [member delay ms]]
#
# ORVANTA_BENCH_PERF=1 adds one more run of each with no delay under
# `perf record` and prints where its CPU time went, library by library
# (wineserver, a process of its own, is not in it).
#
# The same namespace, fake register and Russian Wine prefix as the smoke test
# (tests/windows/wine-register.sh); root only.
set -euo pipefail
shopt -s inherit_errexit

if [ $# -lt 7 ] || [ $# -gt 9 ]; then
    echo "usage: $0 <zip> <Linux orvanta-cli> <orvanta_fake_register> <WineProbe.exe>" \
        "<orvanta-cli-test-roots.exe> <test CA folder> <output folder> [members [member delay ms]]" >&2
    exit 2
fi
zip_file=$(realpath "$1")
linux_cli=$(realpath "$2")
fake_register=$(realpath "$3")
probe=$(realpath "$4")
test_roots_cli=$(realpath "$5")
ca_folder=$(realpath "$6")
output=$(realpath -m "$7")
member_count=${8:-400}
member_delay=${9:-20}
# shellcheck source=tests/windows/wine-register.sh
source "$(dirname "$0")/wine-register.sh"

if ! in_own_namespace; then
    require_root "the Wine benchmark"
    rm -rf "$output"
    mkdir -p "$output"
    enter_own_namespace "$0" "$zip_file" "$linux_cli" "$fake_register" "$probe" "$test_roots_cli" "$ca_folder" \
        "$output" "$member_count" "$member_delay"
fi

# A slow trust path must show in the figure, not be cut off.
step_seconds=600
rounds=2
start_samples=5
store_target=1.2
# Nothing but the requests: the pause before a list page is the user's.
run_options=(--interval 0)

load() { cut -d ' ' -f 1-3 /proc/loadavg; }
# sort and awk in the C locale: Wine's Russian one writes numbers with a comma.
median() {
    LC_ALL=C sort -g |
        LC_ALL=C awk '{ value[NR] = $1 } END { print (NR % 2) ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
}
calculate() { LC_ALL=C awk "BEGIN { printf \"$1\", $2 }"; }

make_work_folder
isolate_network
make_register_certificate

# The Linux program sees the system's roots and the test CA, in a mount
# namespace of its own, while Wine sees none of the host's roots.
mkdir -p "$work/linux-roots"
cp "$work/ca-bundle.crt" "$work/linux-roots/ca-certificates.crt"
# shellcheck disable=SC2016 # the inner shell expands them
with_linux_roots=(unshare --mount --propagation private sh -c 'mount --bind "$0" /etc/ssl/certs && exec "$@"'
                  "$work/linux-roots")

hide_host_roots
make_russian_wine_prefix
install_probe "$probe"
"$wineserver" -w
check_prefix
trust_test_ca_in_store
"$wineserver" -w
echo "the test CA is in the prefix's machine root store"

# The programs, each in a folder of its own; every run gets a fresh copy, so
# that no run finds an earlier one's collection to compare with.
pristine=$work/pristine
unpack "$pristine/store"
unpack "$pristine/bundle"
cp "$test_roots_cli" "$pristine/bundle/"
mkdir -p "$pristine/linux"
cp "$linux_cli" "$pristine/linux/orvanta-cli"
declare -A program=([linux]=orvanta-cli [bundle]=orvanta-cli-test-roots.exe [store]=orvanta-cli.exe)
declare -A title=([linux]="Linux orvanta-cli" [bundle]="Wine, root in the embedded bundle"
                  [store]="Wine, root in the Windows store only")
kinds=(linux bundle store)

# wineserver stays between the runs, as Windows' own services do; its start
# is not the program's.
"$wineserver" -p
# Another prefix's wineserver may run beside it, on a shared machine.
this_prefix_wineserver() {
    local pid
    for pid in $(pgrep -x wineserver64); do
        if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            echo "$pid"
            return
        fi
    done
}
wineserver_pid=
for ((attempt = 0; attempt < 50 && ${#wineserver_pid} == 0; attempt++)); do
    wineserver_pid=$(this_prefix_wineserver)
    [ -n "$wineserver_pid" ] || sleep 0.1
done
[ -n "$wineserver_pid" ] || fail "no wineserver of this prefix is running"

# CPU time, in clock ticks, of this prefix's wineserver, and of this script's
# children that have ended.
wineserver_ticks() { awk '{ print $14 + $15 }' "/proc/$wineserver_pid/stat"; }
children_ticks() { awk '{ print $16 + $17 }' "/proc/$$/stat"; }
ticks_per_second=$(getconf CLK_TCK)

# Runs the program of kind $1 in a fresh folder named $2, from the register's
# list; fails unless it wrote a whole results file equal to the reference
# (the first Linux run's). Sets $run_seconds, $run_cpu and $run_server_cpu
# (seconds of the program's and of wineserver's CPU).
reference=
linux_profiler=()
run_seconds=
run_cpu=
run_server_cpu=
run_program() {
    local kind=$1 name=$2 folder=$work/runs/$2 results cpu_before server_before
    mkdir -p "$work/runs"
    cp -r "$pristine/$kind" "$folder"
    cpu_before=$(children_ticks)
    server_before=$(wineserver_ticks)
    if [ "$kind" = linux ]; then
        local started
        started=$(date +%s.%N)
        cli_code=0
        (cd "$folder" && timeout "$step_seconds" "${with_linux_roots[@]}" "${linux_profiler[@]}" "./${program[$kind]}" run \
            "${run_options[@]}" "$list_address") >"$output/$name-stdout.txt" 2>"$output/$name-stderr.txt" || cli_code=$?
        run_seconds=$(seconds_since "$started")
    else
        run_console_keeping_wine "$folder" "$name" "${program[$kind]}" "${run_options[@]}"
        run_seconds=$cli_seconds
    fi
    run_cpu=$(calculate '%.3f' "($(children_ticks) - $cpu_before) / $ticks_per_second")
    run_server_cpu=$(calculate '%.3f' "($(wineserver_ticks) - $server_before) / $ticks_per_second")
    [ "$cli_code" -eq 0 ] || fail "$name ended with exit code $cli_code: $(tail -n 3 "$output/$name-stderr.txt")"
    results=$(compgen -G "$folder/data*.csv") || fail "$name wrote no results file"
    [ "$(wc -l <"$results")" -eq $((members + 1)) ] || fail "$name wrote $(wc -l <"$results") lines, not $((members + 1))"
    if [ -z "$reference" ]; then
        reference=$output/linux-results.csv
        cp "$results" "$reference"
    fi
    cmp -s "$reference" "$results" || fail "$name's results file differs from the Linux program's"
    rm -rf "$folder"
}

per_member() { calculate '%.1f' "$1 * 1000 / $members"; }

# Seconds of every timed run, by kind, for the means.
declare -A total=() server_total=() cpu_total=()
take_rounds() {
    local label=$1 kind round
    for kind in "${kinds[@]}"; do total[$kind]=0; cpu_total[$kind]=0; server_total[$kind]=0; done
    for ((round = 1; round <= rounds; round++)); do
        for kind in "${kinds[@]}"; do
            run_program "$kind" "$label-$kind-$round"
            total[$kind]=$(calculate '%.3f' "${total[$kind]} + $run_seconds")
            cpu_total[$kind]=$(calculate '%.3f' "${cpu_total[$kind]} + $run_cpu")
            server_total[$kind]=$(calculate '%.3f' "${server_total[$kind]} + $run_server_cpu")
            printf '%-40s round %d: %7.3f s, %5.1f ms/member; CPU %6.3f s, wineserver %6.3f s; load %s\n' \
                "${title[$kind]}" "$round" "$run_seconds" "$(per_member "$run_seconds")" "$run_cpu" \
                "$run_server_cpu" "$(load)"
        done
    done
}
mean() { calculate '%.3f' "${total[$1]} / $rounds"; }

start_fake_register --members "$member_count" --member-delay-ms "$member_delay"
[ "$members" -eq "$member_count" ] || fail "the fake register serves $members members, not $member_count"

step "a program's start: --version, the median of $start_samples"
declare -A start_ms=()
for kind in "${kinds[@]}"; do
    samples=()
    for ((sample = 1; sample <= start_samples; sample++)); do
        started=$(date +%s.%N)
        if [ "$kind" = linux ]; then
            "$pristine/linux/orvanta-cli" --version >/dev/null
        else
            (cd "$pristine/$kind" && "$wine" "./${program[$kind]}" --version >/dev/null)
        fi
        samples+=("$(seconds_since "$started")")
    done
    start_ms[$kind]=$(calculate '%.0f' "$(printf '%s\n' "${samples[@]}" | median) * 1000")
    echo "${title[$kind]}: ${start_ms[$kind]} ms (samples: ${samples[*]} s)"
done

step "$members members, each answer held $member_delay ms: $rounds runs of each, in turn"
echo "load average at the start: $(load)"
take_rounds delayed
declare -A seconds=() cpu=() server_cpu=()
for kind in "${kinds[@]}"; do
    seconds[$kind]=$(mean "$kind")
    cpu[$kind]=$(calculate '%.3f' "${cpu_total[$kind]} / $rounds")
    server_cpu[$kind]=$(calculate '%.3f' "${server_total[$kind]} / $rounds")
done
load_delayed=$(load)

step "the same with no delay: what is left is the programs' own time"
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
start_fake_register --members "$member_count" --member-delay-ms 0
take_rounds undelayed
declare -A undelayed=()
for kind in "${kinds[@]}"; do undelayed[$kind]=$(mean "$kind"); done
load_undelayed=$(load)

if [ "${ORVANTA_BENCH_PERF:-}" = 1 ]; then
    step "one more run of each with no delay, under perf record"
    # The Wine runs go through a wrapper in place of wine itself.
    plain_wine=$wine
    for kind in "${kinds[@]}"; do
        profile=$output/perf-$kind.data
        if [ "$kind" = linux ]; then
            linux_profiler=(perf record -q -o "$profile" --)
        else
            wine=$work/perf-wine
            printf '#!/bin/sh\nexec perf record -q -o "%s" -- "%s" "$@"\n' "$profile" "$plain_wine" >"$wine"
            chmod +x "$wine"
        fi
        run_program "$kind" "profiled-$kind"
        linux_profiler=()
        wine=$plain_wine
        echo "${title[$kind]}: $run_seconds s; CPU time by library ($profile):"
        perf report -q -i "$profile" --stdio --sort dso 2>/dev/null | head -n 12
    done
fi

bundle_to_linux=$(calculate '%.3f' "${seconds[bundle]} / ${seconds[linux]}")
store_to_bundle=$(calculate '%.3f' "${seconds[store]} / ${seconds[bundle]}")
verdict=$(calculate '%s' "($store_to_bundle <= $store_target) ? \"met\" : \"MISSED\"")

echo
echo "$members members, each answer held $member_delay ms; the mean of $rounds runs each; load average $load_delayed"
echo "(no delay: load average $load_undelayed)"
echo
echo "| Program | s/run | ms/member | no delay: ms/member | CPU ms/member (wineserver) | start, ms |"
echo "|---|---|---|---|---|---|"
for kind in "${kinds[@]}"; do
    printf '| %s | %s | %s | %s | %s (%s) | %s |\n' "${title[$kind]}" "${seconds[$kind]}" \
        "$(per_member "${seconds[$kind]}")" "$(per_member "${undelayed[$kind]}")" "$(per_member "${cpu[$kind]}")" \
        "$(per_member "${server_cpu[$kind]}")" "${start_ms[$kind]}"
done
echo
echo "| Figure | Measured | Target | |"
echo "|---|---|---|---|"
echo "| 9a. Wine, root in the bundle / Linux, s per run | $bundle_to_linux | none | |"
echo "| 9b. Wine, root in the Windows store only / root in the bundle, s per run | $store_to_bundle | ≤ $store_target | $verdict |"
[ "$verdict" = met ]
