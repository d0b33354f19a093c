#!/usr/bin/env bash
# Starts the Windows program from its zip under Wine, on an Xvfb display, and
# checks what a user would see:
#   - the main window appears with its caption (screenshots are kept);
#   - started from a folder whose path holds "Rar$" (or "\Temp\"), it shows
#     the archive box (or the temporary folder one) and ends with exit code 0
#     without writing urls.txt;
#   - a whole run against the fake register writes a results file byte for
#     byte equal to the Linux program's for the same register, and a log;
#   - the console program, when the zip has one, does the same run;
#   - the results file's own Windows-1251 table agrees with the system's
#     conversion for every character (Windows1251SystemCheck.exe).
#
#   tests/windows/smoke-test.sh <zip> <Linux ParserOrvanta> <orvanta_fake_register> <WineProbe.exe> \
#       <Windows1251SystemCheck.exe> <output folder>
#
# The programs talk to the register's real address. Everything runs in a
# network and mount namespace of its own (root only): there the register's
# host name resolves to 127.0.0.1, where the fake register serves it with a
# certificate of a CA made for this run. The system's CA bundle holds that
# CA while the Linux program runs; the Windows programs find it in the Wine
# prefix's machine root store. Nothing outside the namespace sees any of it.
set -euo pipefail
shopt -s inherit_errexit

if [ $# -ne 6 ]; then
    echo "usage: $0 <zip> <Linux ParserOrvanta> <orvanta_fake_register> <WineProbe.exe>" \
        "<Windows1251SystemCheck.exe> <output folder>" >&2
    exit 2
fi
zip_file=$(realpath "$1")
linux_program=$(realpath "$2")
fake_register=$(realpath "$3")
probe=$(realpath "$4")
code_page_check=$(realpath "$5")
output=$(realpath -m "$6")

if [ -z "${ORVANTA_SMOKE_NAMESPACE:-}" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "the smoke test needs root for its network and mount namespace" >&2
        exit 1
    fi
    rm -rf "$output"
    mkdir -p "$output"
    ORVANTA_SMOKE_NAMESPACE=1 exec unshare --mount --net --propagation private \
        "$0" "$zip_file" "$linux_program" "$fake_register" "$probe" "$code_page_check" "$output"
fi

register_host=reestr.orvanta.ru
list_address=https://$register_host/sro/78/member/list
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
caption="Парсер организаций Orvanta"
# The centre of StartButton in the window's client area.
start_x=111
start_y=247
step_seconds=120

work=$(mktemp -d)
server_pid=
xvfb_pid=
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
step() { echo "--- $*"; }

# Waits up to $2 seconds for a file matching the glob $1.
wait_for_file() {
    local pattern=$1 seconds=$2 started=$SECONDS
    while [ $((SECONDS - started)) -lt "$seconds" ]; do
        compgen -G "$pattern" >/dev/null && return 0
        sleep 0.5
    done
    return 1
}

# Waits up to $2 seconds for the process $1 to end; its exit code in $exit_code.
exit_code=
wait_for_exit() {
    local pid=$1 seconds=$2 started=$SECONDS
    while kill -0 "$pid" 2>/dev/null; do
        if [ $((SECONDS - started)) -ge "$seconds" ]; then
            kill "$pid" 2>/dev/null || true
            return 1
        fi
        sleep 0.5
    done
    exit_code=0
    wait "$pid" || exit_code=$?
}

screenshot() {
    import -display "$DISPLAY" -window root "$output/$1.png"
    echo "screenshot: $output/$1.png"
}

step "network: loopback only, $register_host at 127.0.0.1"
ip link set lo up
printf '127.0.0.1 localhost\n127.0.0.1 %s\n::1 localhost\n' "$register_host" >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts

step "a CA for this run and the register's certificate"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Orvanta Smoke Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/ca-key.pem" -out "$work/ca.pem" 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$register_host" \
    -keyout "$work/server-key.pem" -out "$work/server.csr" 2>/dev/null
printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:%s\n' \
    "$register_host" >"$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca-key.pem" -CAcreateserial -days 2 \
    -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
cat /etc/ssl/certs/ca-certificates.crt "$work/ca.pem" >"$work/ca-bundle.crt"
mount --bind "$work/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt

step "the fake register on 127.0.0.1:443"
"$fake_register" --listen 127.0.0.1 --port 443 --certificate "$work/server.pem" --key "$work/server-key.pem" \
    >"$output/fake-register.log" 2>&1 &
server_pid=$!
wait_for_file "$output/fake-register.log" 10 && timeout 10 grep -q -m1 listening <(tail -f "$output/fake-register.log") \
    || fail "the fake register did not start: $(cat "$output/fake-register.log")"

step "Xvfb"
exec {display_pipe}<> <(:)
Xvfb -displayfd "$display_pipe" -screen 0 1024x768x24 -nolisten tcp >"$output/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 -u "$display_pipe" display_number || fail "Xvfb did not start: $(cat "$output/xvfb.log")"
export DISPLAY=:$display_number

step "the Linux program's run, for the reference results file"
mkdir -p "$work/linux"
cp "$linux_program" "$work/linux/ParserOrvanta"
printf '%s\n' "$list_address" >"$work/linux/urls.txt"
QT_QPA_PLATFORM=xcb "$work/linux/ParserOrvanta" >"$output/linux-program.log" 2>&1 &
linux_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$linux_pid" | head -n 1) \
    || fail "the Linux program's window did not appear"
sleep 1
xdotool mousemove --window "$window" "$start_x" "$start_y" click 1
wait_for_file "$work/linux/log-*.txt" "$step_seconds" || fail "the Linux run wrote no log"
kill "$linux_pid"
wait "$linux_pid" 2>/dev/null || true
linux_results=$(compgen -G "$work/linux/data*.csv") || fail "the Linux run wrote no results file"
cp "$linux_results" "$output/linux-results.csv"
echo "reference: $(wc -l <"$output/linux-results.csv") lines"
# From here on the CA is trusted only through the Windows root store.
umount /etc/ssl/certs/ca-certificates.crt

step "a Wine prefix"
# Wine hands the environment on: Qt for Windows must pick its own platform.
unset QT_QPA_PLATFORM
export WINEPREFIX=$work/wine WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8
timeout "$step_seconds" "$wine" wineboot --init >"$output/wine.log" 2>&1 || fail "wineboot failed"
# A crash ends the program instead of starting Wine's debugger, which would wait.
timeout 60 "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
    >>"$output/wine.log" 2>&1
timeout 60 "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 0 /f \
    >>"$output/wine.log" 2>&1
# Xvfb has no window manager: a virtual desktop frames the windows, with
# their captions, and gives them the focus.
timeout 60 "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$output/wine.log" 2>&1
timeout 60 "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >>"$output/wine.log" 2>&1
cp "$probe" "$work/WineProbe.exe"
# The test CA in the machine's root store of the prefix, where the Windows
# program's libcurl reads the roots it trusts.
openssl x509 -in "$work/ca.pem" -outform DER -out "$work/ca.der"
timeout 60 "$wine" "$work/WineProbe.exe" trust "Z:$work/ca.der" 2>>"$output/wine.log" \
    || fail "the test CA did not reach Wine's root store"
"$wineserver" -w

unpack() {
    mkdir -p "$1"
    unzip -q "$zip_file" -d "$1"
}

# Starts the program unpacked in $1; its pid in $program_pid.
program_pid=
start_program() {
    (cd "$1" && exec timeout "$step_seconds" "$wine" ./ParserOrvanta.exe) >>"$output/wine.log" 2>&1 &
    program_pid=$!
}

probe() { timeout 60 "$wine" "$work/WineProbe.exe" "$@" 2>>"$output/wine.log" | tr -d '\r'; }

step "Windows: the main window and a whole run"
windows_folder=$work/windows/ParserOrvanta
unpack "$windows_folder"
printf '%s\r\n' "$list_address" >"$windows_folder/urls.txt"
start_program "$windows_folder"
shown_caption=$(probe wait ParserOrvanta.exe main 60) || fail "the main window did not appear"
[ "$shown_caption" = "$caption" ] || fail "the main window's caption is \"$shown_caption\", not \"$caption\""
echo "main window: \"$shown_caption\""
sleep 1
screenshot main-window
start_point=$(probe point ParserOrvanta.exe "$start_x" "$start_y") || fail "no main window to click"
# shellcheck disable=SC2086 # "x y"
xdotool mousemove --sync $start_point
sleep 0.5
xdotool click 1
wait_for_file "$windows_folder/log-*.txt" "$step_seconds" || { screenshot run-failed; fail "the run wrote no log"; }
sleep 1
screenshot after-run
probe close ParserOrvanta.exe main || fail "no main window to close"
wait_for_exit "$program_pid" 30 || fail "the program did not end when its window was closed"
[ "$exit_code" -eq 0 ] || fail "the program ended with exit code $exit_code"
[ -e "$windows_folder/urls.txt" ] || fail "closing the window did not save urls.txt"
"$wineserver" -w
windows_results=$(compgen -G "$windows_folder/data*.csv") || fail "the run wrote no results file"
cp "$windows_results" "$output/windows-results.csv"
cp "$(compgen -G "$windows_folder/log-*.txt")" "$output/windows-log.txt"
cmp "$output/linux-results.csv" "$output/windows-results.csv" \
    || fail "the results files differ: $output/linux-results.csv $output/windows-results.csv;" \
            "the Windows run's log ends:" "$(tail -n 5 "$output/windows-log.txt" | tr -d '\r')"
echo "results file equal to the Linux program's, byte for byte ($(wc -c <"$output/windows-results.csv") bytes)"

# Started from a folder the start-up checks refuse, the program shows its box,
# ends with exit code 0 once the box is answered, and leaves urls.txt alone.
check_refused_start() {
    local folder=$1 expected_text=$2 name=$3
    step "Windows: started from $folder"
    unpack "$folder"
    start_program "$folder"
    local box box_caption box_text
    box=$(probe wait ParserOrvanta.exe box 60) || { screenshot "$name-failed"; fail "no box"; }
    box_caption=$(sed -n 1p <<<"$box")
    box_text=$(sed -n 2p <<<"$box")
    [ "$box_caption" = "Внимание!" ] || fail "the box's caption is \"$box_caption\""
    [ "$box_text" = "$expected_text" ] || fail "the box says \"$box_text\", not \"$expected_text\""
    echo "box: \"$box_caption\": \"$box_text\""
    screenshot "$name"
    probe close ParserOrvanta.exe box || fail "no box to answer"
    wait_for_exit "$program_pid" 30 || fail "the program did not end after its box"
    [ "$exit_code" -eq 0 ] || fail "the program ended with exit code $exit_code after its box"
    [ ! -e "$folder/urls.txt" ] || fail "the program wrote urls.txt although it refused to start"
    "$wineserver" -w
}
check_refused_start "$work/Rar\$DIa5412.20931/ParserOrvanta" "Вы запустили программу изнутри архива!" archive-box
check_refused_start "$work/Temp/ParserOrvanta" "Программа запущена из временной папки!" temp-folder-box

if unzip -l "$zip_file" orvanta-cli.exe >/dev/null 2>&1; then
    step "Windows: the console program's run"
    cli_folder=$work/cli/ParserOrvanta
    unpack "$cli_folder"
    printf '%s\r\n' "$list_address" >"$cli_folder/urls.txt"
    cli_code=0
    (cd "$cli_folder" && timeout "$step_seconds" "$wine" ./orvanta-cli.exe run "$list_address") \
        >"$output/cli-stdout.txt" 2>"$output/cli-stderr.txt" || cli_code=$?
    [ "$cli_code" -eq 0 ] || fail "orvanta-cli.exe ended with exit code $cli_code (log: $output/cli-stderr.txt)"
    cli_results=$(compgen -G "$cli_folder/data*.csv") || fail "orvanta-cli.exe wrote no results file"
    compgen -G "$cli_folder/log-*.txt" >/dev/null || fail "orvanta-cli.exe saved no log"
    printed=$(tr -d '\r\n' <"$output/cli-stdout.txt")
    [[ "$printed" == *\\"$(basename "$cli_results")" ]] ||
        fail "orvanta-cli.exe printed \"$printed\", not the results file's full path"
    cmp "$output/linux-results.csv" "$cli_results" || fail "orvanta-cli.exe's results file differs"
    echo "console program: exit code 0, the same results file, its path on stdout"
    "$wineserver" -w
else
    step "no orvanta-cli.exe in the zip: its run is skipped"
fi

step "Windows: the Windows-1251 table against the system's conversion"
cp "$code_page_check" "$work/Windows1251SystemCheck.exe"
timeout "$step_seconds" "$wine" "$work/Windows1251SystemCheck.exe" 2>>"$output/wine.log" | tr -d '\r' \
    | tee "$output/code-page-check.txt" | tail -n 1
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "the table and the system disagree: $output/code-page-check.txt"
"$wineserver" -w

echo "smoke test passed"
