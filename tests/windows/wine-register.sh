# shellcheck shell=bash
# Sourced by the scripts that run the shipped Windows programs under Wine
# against the fake register (smoke-test.sh, bench-wine.sh): the network and
# mount namespace where the register's host name is 127.0.0.1, the register's
# certificate from the test CA, the fake register itself, the host's roots
# hidden from Wine, and a Wine prefix set up like a Russian Windows.
#
# The script that sources it sets, before calling any function here:
#   ca_folder      the test CA (ca.pem, ca-key.pem; tests/windows/make-test-ca.sh)
#   fake_register  the orvanta_fake_register program
#   output         where logs and the programs' output are kept
#   zip_file       the zip the programs are unpacked from
# shellcheck disable=SC2154 # those four

register_host=reestr.orvanta.ru
list_address=https://$register_host/sro/78/member/list
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
step_seconds=120
# Code pages of a Russian Windows.
ansi_code_page=1251
oem_code_page=866

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
step() { echo "--- $*"; }

# Runs the script again (its path and arguments given) in a network and mount
# namespace of its own, unless it already runs in one. Root only.
enter_own_namespace() {
    [ -z "${ORVANTA_WINE_NAMESPACE:-}" ] || return 0
    ORVANTA_WINE_NAMESPACE=1 exec unshare --mount --net --propagation private "$@"
}
in_own_namespace() { [ -n "${ORVANTA_WINE_NAMESPACE:-}" ]; }

require_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "$1 needs root for its network and mount namespace" >&2
        exit 1
    fi
}

# A temporary folder for the run, and everything started in it ended with it.
work=
server_pid=
xvfb_pid=
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
make_work_folder() {
    work=$(mktemp -d)
    trap cleanup EXIT
}

# Waits up to $2 seconds for a file matching the glob $1.
wait_for_file() {
    local pattern=$1 seconds=$2 started=$SECONDS
    while [ $((SECONDS - started)) -lt "$seconds" ]; do
        compgen -G "$pattern" >/dev/null && return 0
        sleep 0.5
    done
    return 1
}

isolate_network() {
    step "network: loopback only, $register_host at 127.0.0.1"
    ip link set lo up
    printf '127.0.0.1 localhost\n127.0.0.1 %s\n::1 localhost\n' "$register_host" >"$work/hosts"
    mount --bind "$work/hosts" /etc/hosts
}

# $work/server.pem and server-key.pem for the register's host name, and
# $work/ca-bundle.crt: the system's roots and the test CA, for Linux programs.
make_register_certificate() {
    step "the register's certificate, from the test CA"
    cp "$ca_folder/ca.pem" "$ca_folder/ca-key.pem" "$work/"
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$register_host" \
        -keyout "$work/server-key.pem" -out "$work/server.csr" 2>/dev/null
    printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:%s\n' \
        "$register_host" >"$work/server.ext"
    openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca-key.pem" -CAcreateserial -days 2 \
        -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
    cat /etc/ssl/certs/ca-certificates.crt "$work/ca.pem" >"$work/ca-bundle.crt"
}

# Serves 127.0.0.1:443 with the register's certificate; further arguments go
# to the fake register. Sets $server_pid and $members, the rows a whole run
# writes.
members=
start_fake_register() {
    step "the fake register on 127.0.0.1:443"
    "$fake_register" --listen 127.0.0.1 --port 443 --certificate "$work/server.pem" --key "$work/server-key.pem" \
        "$@" >"$output/fake-register.log" 2>&1 &
    server_pid=$!
    wait_for_file "$output/fake-register.log" 10 &&
        timeout 10 grep -q -m1 listening <(tail -f "$output/fake-register.log") ||
        fail "the fake register did not start: $(cat "$output/fake-register.log")"
    members=$(sed -n 's/^members: //p' "$output/fake-register.log")
    [ -n "$members" ] && [ "$members" -gt 0 ] || fail "the fake register did not say how many members it serves"
}

start_xvfb() {
    step "Xvfb"
    exec {display_pipe}<> <(:)
    Xvfb -displayfd "$display_pipe" -screen 0 1024x768x24 -nolisten tcp >"$output/xvfb.log" 2>&1 &
    xvfb_pid=$!
    read -r -t 10 -u "$display_pipe" display_number || fail "Xvfb did not start: $(cat "$output/xvfb.log")"
    export DISPLAY=:$display_number
}

# From here on the system knows no root but what a step puts into the Wine
# prefix's root store: Wine's store copies the host's roots from
# /etc/ssl/certs, which an empty folder hides.
hide_host_roots() {
    mkdir -p "$work/no-roots"
    mount --bind "$work/no-roots" /etc/ssl/certs
}

# A fresh prefix in $work/wine whose Windows locale, and with it the code
# pages, is Russian; crashes end the program instead of starting Wine's
# debugger.
make_russian_wine_prefix() {
    step "a Wine prefix set up as a Russian Windows"
    # Wine hands the environment on: Qt for Windows must pick its own platform.
    unset QT_QPA_PLATFORM
    export WINEPREFIX=$work/wine WINEDEBUG=-all
    # No Mono or Gecko: nothing here needs them, and their installers would ask.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # Wine takes the Windows locale, and with it the code pages, from the Unix
    # locale; a Russian one is made for the test without touching the system's.
    mkdir -p "$work/locales"
    localedef -i ru_RU -f UTF-8 "$work/locales/ru_RU.UTF-8" 2>>"$output/wine.log" ||
        fail "could not make the ru_RU.UTF-8 locale"
    export LOCPATH=$work/locales
    # (bash itself, which read the locales at its start, would warn it cannot switch.)
    { export LC_ALL=ru_RU.UTF-8; } 2>/dev/null
    unset LANG LANGUAGE
    timeout "$step_seconds" "$wine" wineboot --init >"$output/wine.log" 2>&1 || fail "wineboot failed"
    # A crash ends the program instead of starting Wine's debugger, which would wait.
    timeout 60 "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
        >>"$output/wine.log" 2>&1
    timeout 60 "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 0 /f \
        >>"$output/wine.log" 2>&1
}

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# WineProbe.exe (its path given) beside the work folder, for probe().
install_probe() { cp "$1" "$work/WineProbe.exe"; }
probe() { timeout 60 "$wine" "$work/WineProbe.exe" "$@" 2>>"$output/wine.log" | tr -d '\r'; }

# The prefix plays a Russian Windows whose root store knows none of the
# host's roots.
check_prefix() {
    local code_pages roots foreign_roots
    code_pages=$(probe codepages) || fail "WineProbe codepages failed"
    [ "$code_pages" = "$ansi_code_page $oem_code_page" ] ||
        fail "the prefix's code pages are $code_pages, not ANSI $ansi_code_page and OEM $oem_code_page"
    echo "code pages: ANSI $ansi_code_page, OEM $oem_code_page"
    # Wine puts Microsoft's own roots into every process's store, as Windows
    # ships them; none of them vouches for a web server.
    roots=$(probe roots) || fail "WineProbe roots failed"
    foreign_roots=$(grep -v '^Microsoft ' <<<"$roots" || true)
    [ -z "$foreign_roots" ] ||
        fail "the prefix's root store holds roots beyond Microsoft's own (the host's leaked in?):" "$foreign_roots"
    echo "the root store holds Microsoft's own roots only: $(grep -c . <<<"$roots" || true)"
}

# As an administrator imports a company's CA on Windows.
trust_test_ca_in_store() {
    openssl x509 -in "$work/ca.pem" -outform DER -out "$work/ca.der"
    probe trust "Z:$work/ca.der" || fail "the test CA did not reach Wine's root store"
}

unpack() {
    mkdir -p "$1"
    unzip -q "$zip_file" -d "$1"
}

# Seconds, to the millisecond, since the moment $1 (date +%s.%N): a number with a
# full stop, whatever the locale Wine runs in.
seconds_since() { LC_ALL=C awk -v from="$1" -v to="$(date +%s.%N)" 'BEGIN { printf "%.3f", to - from }'; }

# Runs a console program unpacked in $1 with "run", the options after $3 and
# the address; its exit code in $cli_code, its wall time in $cli_seconds, its
# streams in $output/$2-stdout.txt and -stderr.txt (the latter also as UTF-8
# in -stderr-utf8.txt). Wine is left running.
cli_code=
cli_seconds=
run_console_keeping_wine() {
    local folder=$1 name=$2 program=${3:-orvanta-cli.exe} started
    cli_code=0
    started=$(date +%s.%N)
    (cd "$folder" && timeout "$step_seconds" "$wine" "./$program" run "${@:4}" "$list_address") \
        >"$output/$name-stdout.txt" 2>"$output/$name-stderr.txt" || cli_code=$?
    cli_seconds=$(seconds_since "$started")
    iconv -f "CP$ansi_code_page" -t UTF-8 "$output/$name-stderr.txt" >"$output/$name-stderr-utf8.txt" ||
        fail "$name's stderr is not in code page $ansi_code_page"
}

# The same, and then waits for Wine to end.
run_console() {
    run_console_keeping_wine "$@"
    "$wineserver" -w
}
