#!/usr/bin/env bash
# Builds the Windows x64 program with Debian's mingw-w64 and packs it into
# dist/ParserOrvanta-win64.zip. OpenSSL, curl and qtbase are cross-built from
# Debian's own source packages, of the versions the Linux build uses, once per
# machine into a cache under /var/cache; later runs only build the program.
#
#   tools/build-windows.sh           build the libraries if needed, the program and the zip
#   tools/build-windows.sh --test    the same, then the smoke test under Wine
#
# Run as root on Debian 12: it installs its packages (never upgrading any)
# and enables the mirror's source entries when they are missing.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$PWD

run_smoke_test=no
case "${1:-}" in
    "") ;;
    --test) run_smoke_test=yes ;;
    *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

jobs=$(nproc)
triplet=x86_64-w64-mingw32
triplet_doc=x86-64
toolchain_file=$root/cmake/mingw-w64-x86_64.cmake
build_dir=$root/build-win64
dist_dir=$root/dist
zip_file=$dist_dir/ParserOrvanta-win64.zip
timings=()

elapsed_since() { echo $(($(date +%s) - $1)); }
note_time() { timings+=("$(printf '%-28s %5d s' "$1" "$2")"); }

# Beside the Linux build's packages (tools/install-packages.sh): the cross
# compilers and what unpacks and packs; for the smoke test, Wine, a display,
# the Linux program's X11 platform plugin, input and screenshots.
build_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev zip)
test_packages=(wine64 fonts-wine unzip xvfb xauth xdotool imagemagick qt6-qpa-plugins iproute2 util-linux openssl)

install_packages() {
    "$root/tools/install-packages.sh" "$([ "$run_smoke_test" = yes ] && echo test || echo build)"
    local wanted=("${build_packages[@]}") missing=() package
    [ "$run_smoke_test" = no ] || wanted+=("${test_packages[@]}")
    for package in "${wanted[@]}"; do
        [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update
        apt-get install -y --no-install-recommends --no-upgrade "${missing[@]}"
    fi
}

# The source entries mirror the configured binary ones: the same mirrors,
# suites and components, in a file of their own beside them.
enable_source_entries() {
    # grep reads to the end: with pipefail, grep -q would fail the test when
    # apt-cache is cut off by the closed pipe.
    if apt-cache showsrc openssl 2>/dev/null | grep '^Package:' >/dev/null; then
        return
    fi
    local sources_dir=/etc/apt/sources.list.d
    local deb822=$sources_dir/orvanta-deb-src.sources one_line=$sources_dir/orvanta-deb-src.list
    : >"$deb822.new"
    : >"$one_line.new"
    local file
    for file in "$sources_dir"/*.sources; do
        [ -e "$file" ] && [ "$file" != "$deb822" ] || continue
        # Stanzas that name "deb" get a twin naming only "deb-src".
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|$|\n)/ && !/(^|\n)Enabled: *no/ {
                 sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file" >>"$deb822.new"
    done
    for file in /etc/apt/sources.list "$sources_dir"/*.list; do
        [ -e "$file" ] && [ "$file" != "$one_line" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$one_line.new"
    done
    local name
    for name in "$deb822" "$one_line"; do
        if [ -s "$name.new" ]; then mv "$name.new" "$name"; else rm -f "$name.new"; fi
    done
    echo "enabled the mirror's source entries: $(ls "$deb822" "$one_line" 2>/dev/null | tr '\n' ' ')"
    apt-get update
}

# Source versions to build for one of the Linux build's library packages, the
# best first: the installed one, the mirror's candidate, then any other the
# mirror lists of the same upstream series (a mirror may list a source it no
# longer serves).
source_versions() {
    local binary=$1 source installed candidate series
    source=$(dpkg-query -W -f='${source:Package}' "$binary")
    installed=$(dpkg-query -W -f='${source:Version}' "$binary")
    candidate=$(apt-cache policy "$binary" | awk '/Candidate:/ { print $2 }')
    series=$(echo "$installed" | sed -E 's/^([0-9]+\.[0-9]+)\..*/\1/')
    {
        echo "$installed"
        echo "$candidate"
        apt-cache showsrc --only-source "$source" | awk '/^Version:/ { print $2 }' | sort -rV
    } | awk -v series="$series." 'index($0, series) == 1 && !seen[$0]++'
}

sources=/var/cache/orvanta-win64/sources

# Prints the chosen version of a source package: the first one already
# downloaded, else the first one the mirror serves. Nothing is fetched when
# the sources are already here.
choose_source() {
    local source=$1 binary=$2 versions version
    versions=$(source_versions "$binary")
    mkdir -p "$sources"
    for version in $versions; do
        if [ -e "$sources/${source}_${version#*:}.dsc" ]; then
            echo "$version"
            return
        fi
    done
    for version in $versions; do
        if (cd "$sources" && apt-get source --download-only --only-source "$source=$version" >&2); then
            echo "$version"
            return
        fi
        echo "$source $version: not served by the mirror, trying the next version" >&2
    done
    echo "no source of $source could be fetched (tried: $(echo $versions))" >&2
    return 1
}

openssl_version=
curl_version=
qtbase_version=
cache=
prefix=

choose_cache() {
    openssl_version=$(choose_source openssl libssl-dev)
    curl_version=$(choose_source curl libcurl4-openssl-dev)
    qtbase_version=$(choose_source qt6-base qt6-base-dev)
    local gcc_version
    gcc_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
    cache=/var/cache/orvanta-win64/openssl-${openssl_version}_curl-${curl_version}_qtbase-${qtbase_version}_mingw-w64-gcc-${gcc_version}-posix
    prefix=$cache/prefix
    mkdir -p "$cache/logs" "$prefix"
    echo "library cache: $cache"
}

# Runs a build step with its output in the cache's log folder; on failure the
# log's end is shown.
logged() {
    local log=$cache/logs/$1.log
    shift
    if ! "$@" >>"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "failed: $* (whole log: $log)" >&2
        return 1
    fi
}

# Unpacks a downloaded source package, Debian's patches applied, into a
# fresh folder. The folder of a build that failed is kept and its build goes
# on where it stopped.
unpack_source() {
    local source=$1 version=$2 work=$3
    if [ -e "$work/source/debian/changelog" ]; then
        echo "$work/source"
        return
    fi
    rm -rf "$work"
    mkdir -p "$work"
    dpkg-source --no-check -x "$sources/${source}_${version#*:}.dsc" "$work/source" >/dev/null 2>"$work/unpack.log" \
        || { cat "$work/unpack.log" >&2; return 1; }
    echo "$work/source"
}

build_openssl() {
    local work=$cache/work/openssl source
    source=$(unpack_source openssl "$openssl_version" "$work")
    # On Windows a Unix path such as /usr/lib/ssl names a folder on the current
    # drive that any user may create, and OpenSSL would read openssl.cnf from
    # it; these are OpenSSL's own defaults for Windows, under Program Files.
    local openssldir='C:/Program Files/Common Files/SSL'
    local modulesdir='C:/Program Files/OpenSSL/lib/ossl-modules'
    local enginesdir='C:/Program Files/OpenSSL/lib/engines-3'
    (
        cd "$source"
        # Configure takes a path it does not know as absolute as relative to
        # the prefix: the folders go to make instead.
        local folders=(OPENSSLDIR="$openssldir" MODULESDIR="$modulesdir" ENGINESDIR="$enginesdir")
        logged openssl ./Configure mingw64 shared no-tests no-legacy --prefix="$prefix" --libdir=lib \
            CC=$triplet-gcc-posix AR=$triplet-ar RANLIB=$triplet-ranlib RC=$triplet-windres
        logged openssl make -j "$jobs" build_libs "${folders[@]}"
        logged openssl make install_dev "${folders[@]}"
    )
    mkdir -p "$prefix/licences/openssl"
    cp "$source/LICENSE.txt" "$prefix/licences/openssl/LICENSE.txt"
    cp "$source/debian/copyright" "$prefix/licences/openssl/copyright"
    rm -rf "$work"
}

build_curl() {
    local work=$cache/work/curl source
    source=$(unpack_source curl "$curl_version" "$work")
    # No CA bundle or folder is compiled in: the program asks for the Windows
    # certificate store (CURLSSLOPT_NATIVE_CA).
    logged curl cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$prefix" -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
        -DCURL_USE_LIBSSH2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF
    logged curl cmake --build "$work/build" -j "$jobs"
    logged curl cmake --install "$work/build"
    mkdir -p "$prefix/licences/curl"
    cp "$source/COPYING" "$prefix/licences/curl/COPYING"
    cp "$source/debian/copyright" "$prefix/licences/curl/copyright"
    rm -rf "$work"
}

# Core, Gui, Widgets and the Windows platform plugin, nothing else. OpenGL is
# off through the "opengl" input: the feature flag alone leaves dynamic GL on,
# and the platform plugin then does not compile. Debian's repacked tarball
# has no wintab headers, so tablet events are off.
qtbase_options=(
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_opengles2=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_icu=OFF
    # The Direct2D plugin is not shipped. QtGui builds its DirectWrite 3 font
    # database only with Direct2D on, while the Windows plugin would still use
    # it: both go, and the plugin keeps its GDI font database (its default).
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DQT_BUILD_MANUAL_TESTS=OFF
    -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
)

build_qtbase() {
    local work=$cache/work/qtbase source
    source=$(unpack_source qt6-base "$qtbase_version" "$work")
    logged qtbase cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${qtbase_options[@]}"
    # The summary must say "no" for every OpenGL line, else the plugin fails
    # to compile half an hour later.
    local opengl_lines
    opengl_lines=$(sed -n '/^-- Configure summary/,$p' "$cache/logs/qtbase.log" | grep -i 'opengl' || true)
    if [[ "${opengl_lines,,}" == *yes* ]]; then
        echo "$opengl_lines" >&2
        echo "qtbase configured with OpenGL on" >&2
        return 1
    fi
    logged qtbase cmake --build "$work/build" -j "$jobs"
    logged qtbase cmake --install "$work/build"
    mkdir -p "$prefix/licences/qtbase"
    cp "$source/LICENSES/LGPL-3.0-only.txt" "$source/LICENSES/GPL-3.0-only.txt" "$prefix/licences/qtbase/"
    cp "$source/debian/copyright" "$prefix/licences/qtbase/copyright"
    rm -rf "$work"
}

# nlohmann-json is headers only: the Linux build's own copy, with its CMake
# package, goes into the prefix so the cross build never looks under /usr.
copy_nlohmann_json() {
    mkdir -p "$prefix/include" "$prefix/share/cmake" "$prefix/licences/nlohmann-json"
    cp -r /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
    cp /usr/share/doc/nlohmann-json3-dev/copyright "$prefix/licences/nlohmann-json/copyright"
}

build_libraries() {
    local library started
    for library in openssl curl qtbase; do
        if [ -e "$cache/$library.done" ]; then
            echo "$library: in the cache"
            continue
        fi
        echo "$library: building (log: $cache/logs/$library.log)"
        echo "=== $(date -u '+%F %T') building $library" >>"$cache/logs/$library.log"
        started=$(date +%s)
        "build_$library"
        echo "$(elapsed_since "$started")" >"$cache/$library.done"
        note_time "$library (built)" "$(elapsed_since "$started")"
    done
    copy_nlohmann_json
}

program_options=(
    -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
)

build_program() {
    local started
    started=$(date +%s)
    mkdir -p "$build_dir"
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
        -DCMAKE_FIND_ROOT_PATH="$prefix" -DOPENSSL_ROOT_DIR="$prefix" "${program_options[@]}" \
        >"$build_dir/configure.log" 2>&1 || { tail -n 40 "$build_dir/configure.log" >&2; return 1; }
    cmake --build "$build_dir" -j "$jobs"
    note_time "program" "$(elapsed_since "$started")"
}

mingw_runtime=(
    "/usr/lib/gcc/$triplet/12-posix/libstdc++-6.dll"
    "/usr/lib/gcc/$triplet/12-posix/libgcc_s_seh-1.dll"
    "/usr/$triplet/lib/libwinpthread-1.dll"
)

# DLLs every Windows 10/11 x64 has in System32; an import not in the zip
# must be one of them.
windows_dlls=(
    advapi32 authz bcrypt comctl32 comdlg32 crypt32 d3d11 d3d12 d3d9 dwmapi dwrite
    dxgi gdi32 imm32 iphlpapi kernel32 mpr msvcrt netapi32 normaliz ntdll ole32 oleaut32 rpcrt4 secur32 setupapi
    shcore shell32 shlwapi user32 userenv usp10 uxtheme version winmm wldap32 ws2_32 wtsapi32
)

imports_of() { $triplet-objdump -p "$1" | awk '/DLL Name:/ { print tolower($3) }'; }

# Every DLL a packed file imports is packed beside the program or is Windows' own.
check_imports() {
    local stage=$1 file dll missing=0
    declare -A packed=() system=()
    for file in "$stage"/*.dll; do packed[$(basename "${file,,}")]=1; done
    for dll in "${windows_dlls[@]}"; do system[$dll.dll]=1; done
    while IFS= read -r file; do
        for dll in $(imports_of "$file"); do
            # api-ms-win-*: Windows' API sets, resolved by its loader.
            if [ -z "${packed[$dll]:-}" ] && [ -z "${system[$dll]:-}" ] && [[ $dll != api-ms-win-* ]]; then
                echo "${file#"$stage"/} imports $dll, which is neither in the zip nor part of Windows" >&2
                missing=1
            fi
        done
    done < <(find "$stage" -name '*.exe' -o -name '*.dll')
    return $missing
}

# The zip must not point back at this machine: no path of the work tree, the
# libraries' install prefix or the cross toolchain inside any packed file.
# (Qt and curl keep the names of their source files, under the cache's work
# folder, for their assertion messages; nothing is ever read from there.)
check_no_build_paths() {
    local stage=$1 found
    found=$(grep -r -l -a -F -e "$root" -e "$prefix" -e "/usr/$triplet" "$stage" || true)
    if [ -n "$found" ]; then
        echo "build machine paths inside: $found" >&2
        return 1
    fi
}

write_licence_notes() {
    local licences=$1
    mkdir -p "$licences"
    cp -r "$prefix/licences/." "$licences/"
    cat >"$licences/README.txt" <<NOTES
Licences of the libraries shipped with ParserOrvanta.exe

Qt 6 (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms/, styles/)
    GNU LGPL version 3: qtbase/LGPL-3.0-only.txt, with the GNU GPL version 3
    it builds on: qtbase/GPL-3.0-only.txt. Built unmodified from Debian's
    source package qt6-base $qtbase_version; its complete source, with
    Debian's changes, is available from any Debian mirror
    (apt-get source qt6-base=$qtbase_version) and the upstream qtbase
    6.4.2 source from https://download.qt.io/archive/qt/6.4/6.4.2/submodules/.
    You may replace these DLLs with your own build of the same Qt version.
    Copyright notices: qtbase/copyright.
OpenSSL $openssl_version (libcrypto-3-x64.dll, libssl-3-x64.dll)
    Apache License 2.0: openssl/LICENSE.txt; notices: openssl/copyright.
curl $curl_version (libcurl.dll)
    curl licence: curl/COPYING; notices: curl/copyright.
GCC runtime (libstdc++-6.dll, libgcc_s_seh-1.dll)
    GNU GPL version 3 with the GCC Runtime Library Exception:
    gcc-runtime/copyright, gcc-runtime/GPL-3.
winpthreads (libwinpthread-1.dll), part of mingw-w64
    MIT and BSD licences: winpthreads/copyright.
nlohmann/json (compiled into the programs)
    MIT licence: nlohmann-json/copyright.
NOTES
    mkdir -p "$licences/gcc-runtime" "$licences/winpthreads"
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licences/gcc-runtime/copyright"
    cp /usr/share/common-licenses/GPL-3 "$licences/gcc-runtime/GPL-3"
    cp "/usr/share/doc/mingw-w64-$triplet_doc-dev/copyright" "$licences/winpthreads/copyright"
    # Windows' Notepad of old reads CR LF only.
    find "$licences" -type f -exec sed -i 's/\r*$/\r/' {} +
}

package_program() {
    local started stage programs=(ParserOrvanta.exe) program
    started=$(date +%s)
    stage=$build_dir/package
    rm -rf "$stage"
    mkdir -p "$stage/platforms" "$stage/styles"
    # Qt for Windows puts every program at the top of the build folder.
    cp "$build_dir/ParserOrvanta.exe" "$stage/"
    # The console program, where the tree has one.
    if [ -e "$build_dir/orvanta-cli.exe" ]; then
        cp "$build_dir/orvanta-cli.exe" "$stage/"
        programs+=(orvanta-cli.exe)
    fi
    cp "$prefix"/bin/Qt6{Core,Gui,Widgets}.dll "$prefix/bin/libcurl.dll" \
        "$prefix/bin/libcrypto-3-x64.dll" "$prefix/bin/libssl-3-x64.dll" "${mingw_runtime[@]}" "$stage/"
    cp "$prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec $triplet-strip --strip-unneeded {} +
    write_licence_notes "$stage/licences"

    for program in "${programs[@]}"; do
        echo "$program: $($triplet-objdump -p "$stage/$program" | awk '/^Subsystem/ { print $2, $3, $4 }')"
    done
    check_imports "$stage"
    check_no_build_paths "$stage"

    mkdir -p "$dist_dir"
    rm -f "$zip_file"
    (cd "$stage" && zip -q -X -r -9 "$zip_file" .)
    note_time "package" "$(elapsed_since "$started")"
    echo "zip: $zip_file, $(stat -c %s "$zip_file") bytes ($(du -h "$zip_file" | cut -f1))"
    unzip -l "$zip_file"
}

smoke_test() {
    local started
    started=$(date +%s)
    # The Linux program is the reference; the fake register serves both.
    [ -e "$root/build/build.ninja" ] || cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$root/build" -j "$jobs" --target ParserOrvanta orvanta_fake_register
    $triplet-g++-posix -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -static -I"$root/src" \
        -o "$build_dir/WineProbe.exe" "$root/tests/windows/WineProbe.cpp" -lcrypt32
    $triplet-g++-posix -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -static -I"$root/src" \
        -o "$build_dir/Windows1251SystemCheck.exe" "$root/tests/windows/Windows1251SystemCheck.cpp" \
        "$root/src/platform/Windows1251.cpp"
    "$root/tests/windows/smoke-test.sh" "$zip_file" "$root/build/src/ParserOrvanta" \
        "$root/build/tests/support/orvanta_fake_register" "$build_dir/WineProbe.exe" \
        "$build_dir/Windows1251SystemCheck.exe" "$build_dir/smoke"
    note_time "smoke test under Wine" "$(elapsed_since "$started")"
}

main() {
    local started
    started=$(date +%s)
    install_packages
    enable_source_entries
    note_time "packages and sources" "$(elapsed_since "$started")"
    choose_cache
    build_libraries
    if [ "${ORVANTA_LIBRARIES_ONLY:-}" = 1 ]; then
        return
    fi
    build_program
    package_program
    if [ "$run_smoke_test" = yes ]; then
        smoke_test
    fi
    note_time "whole script" "$(elapsed_since "$started")"
}

main
echo "=== times"
printf '%s\n' "${timings[@]}"
