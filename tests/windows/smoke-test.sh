#!/usr/bin/env bash
# Starts the Windows program from its zip under Wine, on an Xvfb display, in a
# Wine prefix set up like a Russian Windows (ANSI code page 1251, OEM 866), and
# checks what a user would see:
#   - the programs carry their icon and version resource;
#   - with no root at all in the system's store, the test-only console program
#     that embeds the test CA in place of Mozilla's bundle completes a run, and
#     the shipped one refuses with the certificate error; with the test CA in
#     the Windows root store (a company's root), the shipped programs run;
#   - the main window appears with its caption (screenshots are kept);
#     «1. Откройте сайт Orvanta» and the run's end each start the handler of
#     "open" once, with a normal window, for the register's address and for
#     the run's table;
#   - a whole run writes a results file with a row for every member, byte for
#     byte equal to the Linux program's, a Russian log, and urls.txt in the
#     default code page that the next start reads back;
#   - closed while a run is going, the program ends within 30 s, having saved
#     urls.txt, with every line of its results file ended by CR LF; whether a
#     run was going or not, it ends after its orderly teardown, never by its
#     forced end (a program that does not end has its threads' stacks shown);
#   - with no program registered for .xlsx, a run ends by itself (no box of
#     the shell's), its log saved and saying so in Russian;
#   - started from a folder whose path holds "Rar$" (or "\Temp\"), it shows
#     the archive box (or the temporary folder one) and ends with exit code 0
#     without writing urls.txt;
#   - the zip holds the Russian guide as «Руководство.html», «Прочтите.txt»
#     names it, and F1 in the window starts the handler of "open" for it;
#   - the console program does the same run, its stderr in Russian;
#   - the .xlsx tables of both runs are equal cell for cell;
#   - the results file's own Windows-1251 table agrees with the system's
#     conversion for every character (Windows1251SystemCheck.exe).
#
#   tests/windows/smoke-test.sh <zip> <Linux ParserOrvanta> <orvanta_fake_register> <WineProbe.exe> \
#       <Windows1251SystemCheck.exe> <orvanta-cli-test-roots.exe> <test CA folder> <output folder>
#
# The test CA folder holds ca.pem and ca-key.pem (tests/windows/make-test-ca.sh);
# orvanta-cli-test-roots.exe embeds that ca.pem.
#
# The programs talk to the register's real address. Everything runs in a
# network and mount namespace of its own (root only): there the register's
# host name resolves to 127.0.0.1, where the fake register serves it with a
# certificate of the test CA. The system's CA bundle holds that CA while the
# Linux program runs; then the host's roots are hidden from Wine, whose root
# store would copy them. Nothing outside the namespace sees any of it.
set -euo pipefail
shopt -s inherit_errexit

if [ $# -ne 8 ]; then
    echo "usage: $0 <zip> <Linux ParserOrvanta> <orvanta_fake_register> <WineProbe.exe>" \
        "<Windows1251SystemCheck.exe> <orvanta-cli-test-roots.exe> <test CA folder> <output folder>" >&2
    exit 2
fi
zip_file=$(realpath "$1")
linux_program=$(realpath "$2")
fake_register=$(realpath "$3")
probe=$(realpath "$4")
code_page_check=$(realpath "$5")
test_roots_cli=$(realpath "$6")
ca_folder=$(realpath "$7")
output=$(realpath -m "$8")
# shellcheck source=tests/windows/wine-register.sh
source "$(dirname "$0")/wine-register.sh"

if ! in_own_namespace; then
    require_root "the smoke test"
    rm -rf "$output"
    mkdir -p "$output"
    enter_own_namespace "$0" "$zip_file" "$linux_program" "$fake_register" "$probe" "$code_page_check" \
        "$test_roots_cli" "$ca_folder" "$output"
fi

caption="Парсер организаций Orvanta"
# The centres of StartButton and OpenSiteButton in the window's client area.
start_x=111
start_y=247
open_site_x=151
open_site_y=22
# Inside the log, where a click only moves the caret.
log_x=300
log_y=400

make_work_folder

# gdb commands that print winpthreads' key lock and thread list in a process
# whose maps are in $1: a reader that never let go of the key lock hangs the
# libraries' detach code at the exit, and the thread list names the thread
# (its Windows thread id and which of its keys it still holds). Addresses
# come from the DLL's own symbol table, moved to where the process has it;
# the offsets are those of mingw-w64 10's rwlock_t and _pthread_v on x86-64.
winpthreads_gdb_commands() {
    local maps=$1 dll load_base image_base lock count list
    dll=$(awk '$6 ~ /libwinpthread-1\.dll$/ { print $6; exit }' "$maps")
    [ -n "$dll" ] && [ -f "$dll" ] && command -v x86_64-w64-mingw32-nm >/dev/null || return 0
    load_base=0x$(awk -v dll="$dll" '$6 == dll { split($1, range, "-"); print range[1]; exit }' "$maps")
    image_base=0x$(x86_64-w64-mingw32-objdump -p "$dll" | awk '$1 == "ImageBase" { print $2 }')
    symbol() {
        local address
        address=$(x86_64-w64-mingw32-nm "$dll" | awk -v name="$1" '$3 == name { print $1; exit }')
        [ -n "$address" ] && printf '%#x' $((0x$address - image_base + load_base))
    }
    lock=$(symbol _pthread_key_lock) && count=$(symbol idListCnt) && list=$(symbol idList) || return 0
    cat <<GDB
set \$lock = *(long*)$lock
printf "winpthreads' key lock: readers %d, completed %d (below 0: a writer waits for as many), writers %d\n", *(int*)(\$lock+12), *(int*)(\$lock+16), *(int*)(\$lock+8)
set \$count = *(long*)$count
set \$list = *(long*)$list
set \$i = 0
while \$i < \$count
  set \$thread = *(long*)(\$list + 16*\$i)
  printf "winpthreads' thread %ld: Windows thread %#x, not its own %d, keys", *(long*)(\$list + 16*\$i + 8), *(int*)(\$thread+112), (*(int*)(\$thread+64) >> 4) & 3
  set \$key = 0
  while \$key < *(int*)(\$thread+72)
    printf " %d", *(unsigned char*)(*(long*)(\$thread+88) + \$key)
    set \$key = \$key + 1
  end
  printf "\n"
  set \$i = \$i + 1
end
GDB
}

# Shows the threads of the window program, which did not end, as winedbg
# lists them, and keeps every thread's stack it can get in $output/threads.txt
# (a process already in its exit refuses the attach: its list is what there is).
show_threads() {
    timeout 30 "$wine" winedbg --command "info thread" 2>/dev/null | tr -d '\r' >"$output/processes.txt" || true
    local windows_pid
    windows_pid=$(awk '/^[0-9a-f]+ .*ParserOrvanta\.exe/ { print $1; exit }' "$output/processes.txt")
    if [ -z "$windows_pid" ]; then
        echo "winedbg lists no ParserOrvanta.exe"
        return 0
    fi
    echo "the threads of the program that did not end (winedbg):"
    awk '/^[0-9a-f]+ / { shown = /ParserOrvanta\.exe/ } shown' "$output/processes.txt"
    printf 'attach 0x%s\nbt all\ndetach\nquit\n' "$windows_pid" |
        timeout 120 "$wine" winedbg >"$output/threads.txt" 2>&1 || true
    echo "their stacks, where winedbg could attach: $output/threads.txt"
    # The native stacks, which gdb gets also from a process in its exit; the
    # maps name the library of each address.
    local linux_pid
    # Wine names the process after the program, cut to 15 characters.
    linux_pid=$(pgrep -x 'ParserOrvanta.e' | head -n 1) || true
    if [ -n "$linux_pid" ] && command -v gdb >/dev/null; then
        cp "/proc/$linux_pid/maps" "$output/maps.txt" 2>/dev/null || true
        winpthreads_gdb_commands "$output/maps.txt" >"$output/winpthreads.gdb"
        timeout 120 gdb -p "$linux_pid" -batch -x "$output/winpthreads.gdb" -ex 'info threads' -ex 'thread apply all bt 40' \
            >"$output/native-stacks.txt" 2>&1 || true
        echo "native stacks: $output/native-stacks.txt (addresses in $output/maps.txt)"
    fi
}

# Waits up to $2 seconds for the process $1 to end; its exit code in $exit_code.
exit_code=
wait_for_exit() {
    local pid=$1 seconds=$2 started=$SECONDS
    while kill -0 "$pid" 2>/dev/null; do
        if [ $((SECONDS - started)) -ge "$seconds" ]; then
            show_threads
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

isolate_network
make_register_certificate
mount --bind "$work/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt

# Each member's answer takes a moment, so that a run lasts a few seconds
# whatever the machine's speed: long enough to close the window during one.
start_fake_register --member-delay-ms 200
# A header and a row for every member: two header-only files are equal too,
# for instance when neither program trusted the register.
expected_lines=$((members + 1))

# Fails unless the results file has a header and a row for every member.
require_whole_results() {
    local file=$1 who=$2 lines
    lines=$(wc -l <"$file")
    [ "$lines" -eq "$expected_lines" ] ||
        fail "$who wrote $lines lines, not a header and $members rows: $file"
}

# The .xlsx beside each results file: every run writes one, equal cell for cell.
compare_tables() {
    local linux_folder=$1 windows_folder=$2 who=$3 linux_table windows_table
    linux_table=$(compgen -G "$linux_folder/data*.xlsx" | head -n 1) || fail "the Linux run wrote no .xlsx"
    windows_table=$(compgen -G "$windows_folder/data*.xlsx" | head -n 1) || fail "$who wrote no .xlsx"
    cp "$windows_table" "$output/$(basename "$windows_folder")-$(basename "$windows_table")"
    /usr/bin/python3 "$(dirname "$0")/compare-xlsx.py" "$linux_table" "$windows_table" >"$output/$who-xlsx.txt" 2>&1 ||
        fail "$who's .xlsx differs from the Linux program's: $(cat "$output/$who-xlsx.txt")"
    echo "$who: the .xlsx equals the Linux program's, cell for cell ($(tail -n 1 "$output/$who-xlsx.txt"))"
}

start_xvfb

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
require_whole_results "$output/linux-results.csv" "the Linux program"
echo "reference: $(wc -l <"$output/linux-results.csv") lines"
umount /etc/ssl/certs/ca-certificates.crt
hide_host_roots

make_russian_wine_prefix
# Xvfb has no window manager: a virtual desktop frames the windows, with
# their captions, and gives them the focus.
timeout 60 "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$output/wine.log" 2>&1
timeout 60 "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >>"$output/wine.log" 2>&1
install_probe "$probe"
# The probe stands in for the spreadsheet and the browser: "open" of a table
# or of an https address starts it, and it notes what it was given.
opened_record=$work/opened.txt
handler="\"$(windows_path "$work/WineProbe.exe")\" opened \"$(windows_path "$opened_record")\" \"%1\""
for class in 'HKCR\.csv' 'HKCR\.xlsx'; do
    timeout 60 "$wine" reg add "$class" /ve /d OrvantaSmoke.Table /f >>"$output/wine.log" 2>&1
done
for class in 'HKCR\OrvantaSmoke.Table' 'HKCR\https'; do
    timeout 60 "$wine" reg add "$class\\shell\\open\\command" /ve /d "$handler" /f >>"$output/wine.log" 2>&1 ||
        fail "could not register the probe as the handler of $class"
done
"$wineserver" -w

check_prefix
"$wineserver" -w

step "Windows: the programs' icon and version resource"
info_folder=$work/info
unpack "$info_folder"
for program in ParserOrvanta.exe orvanta-cli.exe; do
    [ -e "$info_folder/$program" ] || continue
    info=$(probe fileinfo "$(windows_path "$info_folder/$program")") || fail "$program has no version resource"
    product=$(sed -n 1p <<<"$info")
    product_version=$(sed -n 2p <<<"$info")
    description=$(sed -n 3p <<<"$info")
    icons=$(sed -n 4p <<<"$info")
    [ "$product" = "Парсер Orvanta" ] || fail "$program's product name is \"$product\""
    [[ "$product_version" =~ ^[0-9]+\.[0-9]+ ]] || fail "$program's product version is \"$product_version\""
    [[ "$(basename "$zip_file")" == "ParserOrvanta-$product_version-win64.zip" ]] ||
        fail "the zip $(basename "$zip_file") is not named with the version $product_version"
    [ -n "$description" ] || fail "$program has no description"
    [ "$icons" -ge 1 ] || fail "$program holds no icon"
    echo "$program: \"$product\" $product_version, \"$description\", $icons icon(s)"
done
[ -s "$info_folder/Прочтите.txt" ] || fail "the zip holds no «Прочтите.txt»"
! compgen -G "$info_folder/lib*ssl*.dll" >/dev/null && ! compgen -G "$info_folder/lib*crypto*.dll" >/dev/null &&
    [ ! -e "$info_folder/libcurl.dll" ] || fail "the zip holds a TLS or curl DLL: $(ls "$info_folder")"
"$wineserver" -w

step "Windows: no root anywhere, the test CA embedded in a test-only build"
test_roots_folder=$work/test-roots/ParserOrvanta
unpack "$test_roots_folder"
cp "$test_roots_cli" "$test_roots_folder/"
run_console "$test_roots_folder" test-roots orvanta-cli-test-roots.exe
[ "$cli_code" -eq 0 ] ||
    fail "the build embedding the test CA ended with exit code $cli_code: $(tail -n 3 "$output/test-roots-stderr-utf8.txt")"
test_roots_results=$(compgen -G "$test_roots_folder/data*.csv") || fail "the test-only build wrote no results file"
require_whole_results "$test_roots_results" "the test-only build"
cmp "$output/linux-results.csv" "$test_roots_results" || fail "the test-only build's results file differs"
echo "trusted through the embedded roots alone: a whole run, the same results file"

step "Windows: no root anywhere, the shipped console program"
untrusted_folder=$work/untrusted/ParserOrvanta
unpack "$untrusted_folder"
run_console "$untrusted_folder" untrusted
[ "$cli_code" -eq 1 ] || fail "with no root for the register, orvanta-cli.exe ended with exit code $cli_code, not 1"
grep -q "Сертификат сервера не прошёл проверку\..*unable to get local issuer certificate" "$output/untrusted-stderr-utf8.txt" ||
    fail "orvanta-cli.exe did not refuse with the certificate error: $(tail -n 3 "$output/untrusted-stderr-utf8.txt")"
untrusted_results=$(compgen -G "$untrusted_folder/data*.csv") || fail "orvanta-cli.exe wrote no results file"
[ "$(wc -l <"$untrusted_results")" -eq 1 ] || fail "orvanta-cli.exe wrote rows it could not have fetched"
echo "refused: $(grep -m1 -o 'Сертификат сервера не прошёл проверку.*' "$output/untrusted-stderr-utf8.txt")"

step "Windows: the test CA in the machine's root store, as a company's root"
trust_test_ca_in_store
"$wineserver" -w

# Starts the program unpacked in $1; its pid in $program_pid.
program_pid=
start_program() {
    (cd "$1" && WINEDEBUG=${ORVANTA_SMOKE_WINEDEBUG:-$WINEDEBUG} exec timeout "$step_seconds" "$wine" ./ParserOrvanta.exe) \
        >>"$output/wine.log" 2>&1 &
    program_pid=$!
}

# The window program ends after its teardown once its window has gone; exit
# code 3 is its forced end, when that teardown held it past the grace period.
require_orderly_end() {
    [ "$exit_code" -ne 3 ] || fail "the program outlived its window: its end was forced after the grace period"
}

# A real X click at a client position of the main window.
click() {
    local point
    point=$(probe point ParserOrvanta.exe "$1" "$2") || fail "no main window to click"
    # shellcheck disable=SC2086 # "x y"
    xdotool mousemove --sync $point
    sleep 0.5
    xdotool click 1
}

# Waits up to $2 seconds for $opened_record to hold $1 lines.
wait_for_opened() {
    local lines=$1 seconds=$2 started=$SECONDS
    while [ $((SECONDS - started)) -lt "$seconds" ]; do
        [ -e "$opened_record" ] && [ "$(wc -l <"$opened_record")" -ge "$lines" ] && return 0
        sleep 0.5
    done
    return 1
}

step "Windows: the main window, the site, a whole run"
windows_folder=$work/windows/ParserOrvanta
unpack "$windows_folder"
# No urls.txt: the window's own list, which it writes on closing.
start_program "$windows_folder"
shown_caption=$(probe wait ParserOrvanta.exe main 60) || fail "the main window did not appear"
[ "$shown_caption" = "$caption" ] || fail "the main window's caption is \"$shown_caption\", not \"$caption\""
echo "main window: \"$shown_caption\""
sleep 1
screenshot main-window
rm -f "$opened_record"
click "$open_site_x" "$open_site_y"
wait_for_opened 1 30 || fail "«1. Откройте сайт Orvanta» opened nothing"
click "$start_x" "$start_y"
wait_for_file "$windows_folder/log-*.txt" "$step_seconds" || { screenshot run-failed; fail "the run wrote no log"; }
wait_for_opened 2 30 || fail "the run's end opened no table"
sleep 1
screenshot after-run
probe close ParserOrvanta.exe main || fail "no main window to close"
wait_for_exit "$program_pid" 30 || { screenshot not-ended; fail "the program did not end when its window was closed"; }
require_orderly_end
[ "$exit_code" -eq 0 ] || fail "the program ended with exit code $exit_code"
"$wineserver" -w
windows_results=$(compgen -G "$windows_folder/data*.csv") || fail "the run wrote no results file"
cp "$windows_results" "$output/windows-results.csv"
cp "$(compgen -G "$windows_folder/log-*.txt")" "$output/windows-log.txt"
require_whole_results "$output/windows-results.csv" "the Windows program"
cmp "$output/linux-results.csv" "$output/windows-results.csv" \
    || fail "the results files differ: $output/linux-results.csv $output/windows-results.csv;" \
            "the Windows run's log ends:" "$(tail -n 5 "$output/windows-log.txt" | tr -d '\r')"
echo "results file equal to the Linux program's, byte for byte ($(wc -c <"$output/windows-results.csv") bytes)"
compare_tables "$work/linux" "$windows_folder" windows

# Each "open" once, with a normal window: the site's address, then the table.
cp "$opened_record" "$output/opened.txt"
table=$(compgen -G "$windows_folder/data*.xlsx" | head -n 1) || fail "the run wrote no .xlsx to open"
expected_opened=$(printf '1\thttps://%s/\n1\t%s\n' "$register_host" "$(windows_path "$table")")
[ "$(cat "$opened_record")" = "$expected_opened" ] ||
    fail "the handler of \"open\" was started with (show command, target):" "$(cat "$opened_record")" \
         "instead of:" "$expected_opened"
echo "opened once each, with a normal window: https://$register_host/ and $(basename "$table")"

# The log in the ANSI code page, Russian, with Russian dates.
iconv -f "CP$ansi_code_page" -t UTF-8 "$output/windows-log.txt" >"$output/windows-log-utf8.txt" ||
    fail "the log is not in code page $ansi_code_page"
grep -q "Итого: записано организаций: $members, ошибок: 0" "$output/windows-log-utf8.txt" ||
    fail "the saved log has no Russian summary line: $(tail -n 3 "$output/windows-log-utf8.txt")"
grep -Eq '^[0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2}: ' "$output/windows-log-utf8.txt" ||
    fail "the saved log's times are not in the Russian format: $(head -n 3 "$output/windows-log-utf8.txt")"
echo "log: in code page $ansi_code_page, Russian, with Russian dates"
# urls.txt: the window's list in the default code page, no byte-order mark.
[ "$(cat "$windows_folder/urls.txt")" = "$list_address" ] ||
    fail "closing the window saved urls.txt as \"$(head -c 200 "$windows_folder/urls.txt" | od -c | head -n 3)\""
echo "urls.txt: written in the default code page"

# Unpacks the program into $1 with the urls.txt the first window wrote (read
# back), starts it and clicks «СТАРТ».
start_run() {
    unpack "$1"
    cp "$windows_folder/urls.txt" "$1/"
    start_program "$1"
    probe wait ParserOrvanta.exe main 60 >/dev/null || fail "the main window did not appear"
    sleep 1
    click "$start_x" "$start_y"
}

# Closed while a run is going: the run ends through its end steps, and the
# program after its teardown. Three times, or ORVANTA_SMOKE_CLOSINGS, to catch an
# end that hangs now and then.
close_during_run() {
    local round=$1
    step "Windows: the window closed while a run is going ($round of $closings)"
    local closing_folder=$work/closing-$round/ParserOrvanta closing_results closing_log started_waiting
    start_run "$closing_folder"
    # Two rows are in: the run is under way, with pages and members still to come.
    started_waiting=$SECONDS
    until closing_results=$(compgen -G "$closing_folder/data*.csv") && [ "$(wc -l <"$closing_results")" -ge 3 ]; do
        [ $((SECONDS - started_waiting)) -lt "$step_seconds" ] || { screenshot closing-failed; fail "the run wrote no rows"; }
        sleep 0.5
    done
    [ "$(wc -l <"$closing_results")" -lt "$expected_lines" ] || fail "the run ended before the window could be closed"
    [ "$round" -gt 1 ] || screenshot closing
    probe close ParserOrvanta.exe main || fail "no main window to close"
    wait_for_exit "$program_pid" 30 || fail "the program did not end within 30 s of closing its window during a run"
    require_orderly_end
    [ "$exit_code" -eq 0 ] || fail "closed during a run, the program ended with exit code $exit_code"
    "$wineserver" -w
    [ "$(cat "$closing_folder/urls.txt")" = "$list_address" ] || fail "closing the window during a run did not save urls.txt"
    cp "$closing_results" "$output/closing-results.csv"
    [ "$(tail -c 1 "$closing_results" | od -An -tx1 | tr -d ' ')" = 0a ] && ! LC_ALL=C grep -q $'[^\r]$\|^$' "$closing_results" ||
        fail "a line of the results file of the closed run does not end in CR LF: $output/closing-results.csv"
    echo "ended after its teardown, urls.txt saved, $(wc -l <"$closing_results") lines each ended by CR LF"
    closing_log=$(compgen -G "$closing_folder/log-*.txt") || fail "closing the window during a run saved no log"
    grep -q "Итого: записано организаций: " <(iconv -f CP1251 -t UTF-8 "$closing_log") ||
        fail "the log saved on closing has no summary: $closing_log"
    echo "the log was saved on closing with its summary: $(basename "$closing_log")"
    rm -rf "$work/closing-$round"
}
closings=${ORVANTA_SMOKE_CLOSINGS:-3}
for ((round = 1; round <= closings; round++)); do
    close_during_run "$round"
done

step "Windows: a run with no program registered for .xlsx"
# As on a fresh Windows without a spreadsheet. The run ends by itself: no box
# of the shell's stops it, the log says that no program opens the table.
timeout 60 "$wine" reg delete 'HKCR\.xlsx' /f >>"$output/wine.log" 2>&1 || fail "could not remove the handler of .xlsx"
"$wineserver" -w
no_handler_folder=$work/no-handler/ParserOrvanta
start_run "$no_handler_folder"
started_waiting=$SECONDS
until no_handler_log=$(compgen -G "$no_handler_folder/log-*.txt") &&
    grep -q "Работа завершена" <(iconv -f "CP$ansi_code_page" -t UTF-8 "$no_handler_log"); do
    [ $((SECONDS - started_waiting)) -lt "$step_seconds" ] ||
        { screenshot no-handler; fail "with no program for .xlsx, the run did not end by itself"; }
    sleep 0.5
done
grep -q "Не найдена программа для открытия файла data" <(iconv -f "CP$ansi_code_page" -t UTF-8 "$no_handler_log") ||
    fail "the log does not say that no program opens the table: $(tail -n 4 "$no_handler_log" | iconv -f "CP$ansi_code_page" -t UTF-8)"
echo "the run ended by itself, its log saved and saying that no program opens the table"
probe close ParserOrvanta.exe main || fail "no main window to close"
wait_for_exit "$program_pid" 30 || fail "the program did not end after its window was closed"
require_orderly_end
[ "$exit_code" -eq 0 ] || fail "the program ended with exit code $exit_code"
# Explorer, opened on the table's folder, stays: it goes with the rest of Wine.
"$wineserver" -k || true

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

step "Windows: the guide beside the program, F1 in the window opens it"
guide_folder=$work/guide/ParserOrvanta
unpack "$guide_folder"
guide=$guide_folder/Руководство.html
[ -s "$guide" ] || fail "the zip holds no «Руководство.html»: $(ls "$guide_folder")"
grep -q '<meta charset="utf-8">' "$guide" && grep -qE '<h2 id="[^"]+">Как продолжить' "$guide" ||
    fail "«Руководство.html» is not the guide as a page: $(head -c 300 "$guide")"
grep -q 'Руководство.html' "$guide_folder/Прочтите.txt" || fail "«Прочтите.txt» does not name the guide"
# The probe stands in for the browser here too.
timeout 60 "$wine" reg add 'HKCR\.html' /ve /d OrvantaSmoke.Table /f >>"$output/wine.log" 2>&1 ||
    fail "could not register the probe as the handler of .html"
"$wineserver" -w
rm -f "$opened_record"
start_program "$guide_folder"
probe wait ParserOrvanta.exe main 60 >/dev/null || fail "the main window did not appear"
sleep 1
click "$log_x" "$log_y"
xdotool key F1
wait_for_opened 1 30 || { screenshot guide-failed; fail "F1 opened nothing"; }
expected_opened=$(printf '1\t%s\n' "$(windows_path "$guide")")
[ "$(cat "$opened_record")" = "$expected_opened" ] ||
    fail "F1 started the handler of \"open\" with:" "$(cat "$opened_record")" "instead of:" "$expected_opened"
probe close ParserOrvanta.exe main || fail "no main window to close"
wait_for_exit "$program_pid" 30 || fail "the program did not end when its window was closed"
require_orderly_end
[ "$exit_code" -eq 0 ] || fail "the program ended with exit code $exit_code"
"$wineserver" -w
echo "F1 opened $(basename "$guide") once, with a normal window"

if unzip -l "$zip_file" orvanta-cli.exe >/dev/null 2>&1; then
    step "Windows: the console program's run"
    cli_folder=$work/cli/ParserOrvanta
    unpack "$cli_folder"
    printf '%s\r\n' "$list_address" >"$cli_folder/urls.txt"
    run_console "$cli_folder" cli
    [ "$cli_code" -eq 0 ] || fail "orvanta-cli.exe ended with exit code $cli_code (log: $output/cli-stderr-utf8.txt)"
    cli_results=$(compgen -G "$cli_folder/data*.csv") || fail "orvanta-cli.exe wrote no results file"
    compgen -G "$cli_folder/log-*.txt" >/dev/null || fail "orvanta-cli.exe saved no log"
    printed=$(tr -d '\r\n' <"$output/cli-stdout.txt")
    [[ "$printed" == *\\"$(basename "$cli_results")" ]] ||
        fail "orvanta-cli.exe printed \"$printed\", not the results file's full path"
    require_whole_results "$cli_results" "orvanta-cli.exe"
    cmp "$output/linux-results.csv" "$cli_results" || fail "orvanta-cli.exe's results file differs"
    grep -q "Итого: записано организаций: $members, ошибок: 0" "$output/cli-stderr-utf8.txt" ||
        fail "orvanta-cli.exe's stderr has no Russian summary line: $(tail -n 3 "$output/cli-stderr-utf8.txt")"
    compare_tables "$work/linux" "$cli_folder" cli
    echo "console program: exit code 0, the same results file, its path on stdout, stderr in Russian"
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
