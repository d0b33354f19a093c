#!/usr/bin/env bash
# Builds the Windows x64 program with Debian's mingw-w64 and packs it into
# dist/ParserOrvanta-<version>-win64.zip. OpenSSL, curl, libxlsxwriter and
# qtbase are cross-built from Debian's own source packages, of the versions the
# Linux build uses, once per machine into a cache under /var/cache; later runs
# only build the program. OpenSSL, curl, libxlsxwriter and zlib are linked into
# the programs, so no TLS DLL can go missing beside them.
#
#   tools/build-windows.sh           build the libraries if needed, the program and the zip
#   tools/build-windows.sh --test    the same, then the smoke test under Wine
#   tools/build-windows.sh --bench [members [member delay ms]]
#                                    the same, then the console program under Wine
#                                    timed against the Linux one (tests/windows/bench-wine.sh);
#                                    with the libraries not in the cache, says so and builds nothing
#
# Run as root on Debian 12: it installs its packages (never upgrading any)
# and enables the mirror's source entries when they are missing.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$PWD

mode=build
bench_arguments=()
case "${1:-}" in
    "") ;;
    --test) mode=test ;;
    --bench) mode=bench; bench_arguments=("${@:2}") ;;
    *) echo "usage: $0 [--test | --bench [members [member delay ms]]]" >&2; exit 2 ;;
esac

jobs=$(nproc)
triplet=x86_64-w64-mingw32
triplet_doc=x86-64
toolchain_file=$root/cmake/mingw-w64-x86_64.cmake
build_dir=$root/build-win64
dist_dir=$root/dist
zip_file=
timings=()

elapsed_since() { echo $(($(date +%s) - $1)); }
note_time() { timings+=("$(printf '%-28s %5d s' "$1" "$2")"); }

# Beside the Linux build's packages (tools/install-packages.sh): the cross
# compilers and what unpacks and packs; for the smoke test, Wine, a display,
# the Linux program's X11 platform plugin, input and screenshots.
# libxlsxwriter-dev names the libxlsxwriter source version the Linux build uses;
# ca-certificates holds the Mozilla roots the programs embed; python3-markdown
# (pure Python, well under a megabyte) makes the guide a page a double click opens.
build_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev python3
                libz-mingw-w64-dev libxlsxwriter-dev ca-certificates python3-markdown)
# locales: the Russian locale Wine plays; python3-openpyxl compares the tables.
test_packages=(wine64 fonts-wine unzip xvfb xauth xdotool imagemagick qt6-qpa-plugins iproute2 util-linux openssl
               locales python3-openpyxl)

install_packages() {
    "$root/tools/install-packages.sh" "$([ "$mode" = build ] && echo build || echo test)"
    local wanted=("${build_packages[@]}") missing=() package
    [ "$mode" = build ] || wanted+=("${test_packages[@]}")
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
xlsxwriter_version=
zlib_version=
cache=
prefix=
static_prefix=

choose_cache() {
    openssl_version=$(choose_source openssl libssl-dev)
    curl_version=$(choose_source curl libcurl4-openssl-dev)
    qtbase_version=$(choose_source qt6-base qt6-base-dev)
    xlsxwriter_version=$(choose_source libxlsxwriter libxlsxwriter-dev)
    zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
    local gcc_version
    gcc_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
    cache=/var/cache/orvanta-win64/openssl-${openssl_version}_curl-${curl_version}_qtbase-${qtbase_version}_mingw-w64-gcc-${gcc_version}-posix
    prefix=$cache/prefix
    # OpenSSL and curl as static libraries, apart from the DLL builds that
    # earlier versions of this script put into prefix/ (which may still be there).
    static_prefix=$cache/prefix-static
    mkdir -p "$cache/logs" "$prefix" "$static_prefix"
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

build_openssl_static() {
    local work=$cache/work/openssl-static source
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
        logged openssl-static ./Configure mingw64 no-shared no-tests no-legacy --prefix="$static_prefix" \
            --libdir=lib CC=$triplet-gcc-posix AR=$triplet-ar RANLIB=$triplet-ranlib RC=$triplet-windres
        logged openssl-static make -j "$jobs" build_libs "${folders[@]}"
        logged openssl-static make install_dev "${folders[@]}"
    )
    mkdir -p "$static_prefix/licences/openssl"
    cp "$source/LICENSE.txt" "$static_prefix/licences/openssl/LICENSE.txt"
    cp "$source/debian/copyright" "$static_prefix/licences/openssl/copyright"
    rm -rf "$work"
}

# What a static libcrypto needs from Windows, beside CMake's default libraries
# for MinGW: without them curl's configure checks of OpenSSL functions fail.
windows_tls_libraries="-lws2_32 -lcrypt32 -lbcrypt"

build_curl_static() {
    local work=$cache/work/curl-static source
    source=$(unpack_source curl "$curl_version" "$work")
    # No CA bundle or folder is compiled in: the programs hand libcurl their
    # embedded roots and the Windows store (THttpClient.cpp).
    logged curl-static cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_FIND_ROOT_PATH="$static_prefix" \
        -DCMAKE_INSTALL_PREFIX="$static_prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$static_prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
        -DCMAKE_C_STANDARD_LIBRARIES="-lkernel32 -luser32 -lgdi32 -ladvapi32 $windows_tls_libraries" \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
        -DCURL_USE_LIBSSH2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF
    logged curl-static cmake --build "$work/build" -j "$jobs"
    logged curl-static cmake --install "$work/build"
    mkdir -p "$static_prefix/licences/curl"
    cp "$source/COPYING" "$static_prefix/licences/curl/COPYING"
    cp "$source/debian/copyright" "$static_prefix/licences/curl/copyright"
    rm -rf "$work"
}

# Debian's zlib for mingw-w64, its static library only: with no import
# library beside it, nothing can link zlib1.dll by mistake.
build_zlib() {
    local from=/usr/$triplet
    mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/licences/zlib"
    cp "$from/include/zlib.h" "$from/include/zconf.h" "$prefix/include/"
    cp "$from/lib/libz.a" "$prefix/lib/"
    sed "s|^prefix=.*|prefix=$prefix|" "$from/lib/pkgconfig/zlib.pc" >"$prefix/lib/pkgconfig/zlib.pc"
    cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/licences/zlib/copyright"
}

# Its own minizip, MD5 and temporary files (Debian's build takes the system's
# minizip and OpenSSL's MD5); the DTOA library writes numbers with a full stop
# whatever the locale.
build_libxlsxwriter() {
    local work=$cache/work/libxlsxwriter source
    source=$(unpack_source libxlsxwriter "$xlsxwriter_version" "$work")
    logged libxlsxwriter cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_FIND_ROOT_PATH="$prefix" -DZLIB_ROOT="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
        -DUSE_SYSTEM_MINIZIP=OFF -DUSE_OPENSSL_MD5=OFF -DUSE_DTOA_LIBRARY=ON
    logged libxlsxwriter cmake --build "$work/build" -j "$jobs"
    logged libxlsxwriter cmake --install "$work/build"
    mkdir -p "$prefix/licences/libxlsxwriter"
    cp "$source/License.txt" "$prefix/licences/libxlsxwriter/License.txt"
    cp "$source/debian/copyright" "$prefix/licences/libxlsxwriter/copyright"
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

# The static libraries link into one program that imports Windows' own DLLs
# only (the same check as the zip's); the libraries of the .xlsx table are
# proved here before any program of this tree uses them.
check_static_linking() {
    local probe_dir=$cache/work/link-probe
    rm -rf "$probe_dir"
    mkdir -p "$probe_dir"
    $triplet-g++-posix -std=c++20 -O2 -Wall -Wextra -DCURL_STATICLIB \
        -I"$static_prefix/include" -I"$prefix/include" -o "$probe_dir/StaticLinkProbe.exe" \
        "$root/tests/windows/StaticLinkProbe.cpp" \
        "$static_prefix/lib/libcurl.a" "$static_prefix/lib/libssl.a" "$static_prefix/lib/libcrypto.a" \
        "$prefix/lib/libxlsxwriter.a" "$prefix/lib/libz.a" $windows_tls_libraries -lgdi32 -ladvapi32 -luser32 \
        -static-libgcc -static-libstdc++ -Wl,-Bstatic -lwinpthread -Wl,-Bdynamic \
        || { echo "the static libraries do not link into one program" >&2; return 1; }
    check_imports "$probe_dir"
    echo "static OpenSSL, curl, libxlsxwriter and zlib link: $(imports_of "$probe_dir/StaticLinkProbe.exe" | tr '\n' ' ')"
    rm -rf "$probe_dir"
}

# Each library with the name of its .done file: the versions of libxlsxwriter
# and zlib are not in the cache folder's name, so a new one builds anew there.
library_entries() {
    echo openssl-static:openssl-static curl-static:curl-static "zlib:zlib-${zlib_version}" \
        "libxlsxwriter:libxlsxwriter-${xlsxwriter_version}" qtbase:qtbase
}

libraries_in_cache() {
    local entry
    for entry in $(library_entries); do
        [ -e "$cache/${entry#*:}.done" ] || return 1
    done
}

build_libraries() {
    local entry library done_name started
    for entry in $(library_entries); do
        library=${entry%%:*}
        done_name=${entry#*:}
        if [ -e "$cache/$done_name.done" ]; then
            echo "$library: in the cache"
            continue
        fi
        echo "$library: building (log: $cache/logs/$library.log)"
        echo "=== $(date -u '+%F %T') building $library" >>"$cache/logs/$library.log"
        started=$(date +%s)
        "build_${library//-/_}"
        echo "$(elapsed_since "$started")" >"$cache/$done_name.done"
        note_time "$library (built)" "$(elapsed_since "$started")"
    done
    copy_nlohmann_json
    check_static_linking
}

program_options=(
    -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DOPENSSL_USE_STATIC_LIBS=ON -DZLIB_USE_STATIC_LIBS=ON
)

roots_version=
roots_file=

# Mozilla's roots as Debian's ca-certificates ships them, and nothing a machine
# added to its own bundle (/etc/ssl/certs holds local roots too). Rewritten only
# when they changed, so the programs are not rebuilt for nothing.
assemble_root_bundle() {
    roots_version=$(dpkg-query -W -f='${Version}' ca-certificates)
    roots_file=$build_dir/roots/mozilla-roots.pem
    mkdir -p "$build_dir/roots"
    local certificate
    for certificate in /usr/share/ca-certificates/mozilla/*.crt; do
        echo "# $(basename "$certificate" .crt)"
        cat "$certificate"
    done >"$roots_file.new"
    [ "$(grep -c 'BEGIN CERTIFICATE' "$roots_file.new")" -gt 100 ] \
        || { echo "too few roots in /usr/share/ca-certificates/mozilla" >&2; return 1; }
    if cmp -s "$roots_file.new" "$roots_file"; then rm "$roots_file.new"; else mv "$roots_file.new" "$roots_file"; fi
    echo "embedded roots: ca-certificates $roots_version, $(grep -c 'BEGIN CERTIFICATE' "$roots_file") certificates"
}

version=

# Only the shipped programs: the smoke test's own build of the console
# program is made by smoke_test().
build_program() {
    local started
    started=$(date +%s)
    mkdir -p "$build_dir"
    assemble_root_bundle
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
        -DCMAKE_FIND_ROOT_PATH="$static_prefix;$prefix" -DOPENSSL_ROOT_DIR="$static_prefix" \
        -DORVANTA_ROOT_BUNDLE="$roots_file" "${program_options[@]}" \
        >"$build_dir/configure.log" 2>&1 || { tail -n 40 "$build_dir/configure.log" >&2; return 1; }
    local targets=(ParserOrvanta)
    grep -q '^build orvanta-cli\.exe:' "$build_dir/build.ninja" && targets+=(orvanta-cli)
    cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
    zip_file=$dist_dir/ParserOrvanta-$version-win64.zip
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
    # prefix/ may also hold the licences of the DLL builds of OpenSSL and curl;
    # the static builds bring their own.
    local library
    for library in qtbase nlohmann-json zlib libxlsxwriter; do
        cp -r "$prefix/licences/$library" "$licences/"
    done
    cp -r "$static_prefix/licences/." "$licences/"
    mkdir -p "$licences/ca-certificates"
    cp /usr/share/doc/ca-certificates/copyright "$licences/ca-certificates/copyright"
    cp /usr/share/common-licenses/MPL-2.0 "$licences/ca-certificates/MPL-2.0"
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
OpenSSL $openssl_version (compiled into the programs)
    Apache License 2.0: openssl/LICENSE.txt; notices: openssl/copyright.
curl $curl_version (compiled into the programs)
    curl licence: curl/COPYING; notices: curl/copyright.
libxlsxwriter $xlsxwriter_version, with its minizip, MD5 and DTOA parts (compiled into the programs)
    BSD 2-clause and the parts' own licences: libxlsxwriter/License.txt;
    notices: libxlsxwriter/copyright.
zlib $zlib_version (compiled into the programs)
    zlib licence: zlib/copyright.
Mozilla's root certificates, from Debian's ca-certificates $roots_version (compiled into the programs)
    Mozilla Public License 2.0: ca-certificates/MPL-2.0; notices: ca-certificates/copyright.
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
    cp "$prefix"/bin/Qt6{Core,Gui,Widgets}.dll "${mingw_runtime[@]}" "$stage/"
    cp "$prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec $triplet-strip --strip-unneeded {} +
    write_licence_notes "$stage/licences"
    # Notepad reads UTF-8 with its mark in every Windows version.
    { printf '\xef\xbb\xbf'; sed 's/\r*$/\r/' "$root/tools/windows/readme-ru.txt"; } >"$stage/Прочтите.txt"
    # The guide beside the program, where F1 in the window finds it.
    /usr/bin/python3 "$root/tools/windows/guide-html.py" "$root/docs/user-guide-ru.md" "$stage/Руководство.html"

    for program in "${programs[@]}"; do
        echo "$program: $($triplet-objdump -p "$stage/$program" | awk '/^Subsystem/ { print $2, $3, $4 }')"
    done
    check_imports "$stage"
    check_no_build_paths "$stage"

    mkdir -p "$dist_dir"
    rm -f "$dist_dir"/ParserOrvanta-*win64.zip
    # Python's zipfile marks a name that is not ASCII as UTF-8 (the zip's
    # UTF-8 flag), so Explorer shows «Прочтите.txt» in Cyrillic; Info-ZIP's zip
    # here would leave the flag unset and Explorer would read the OEM code page.
    /usr/bin/python3 - "$zip_file" "$stage" <<'ZIP'
import os, sys, zipfile
zip_path, stage = sys.argv[1:3]
with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    for folder, folders, files in os.walk(stage):
        folders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            archive.write(path, os.path.relpath(path, stage))
ZIP
    note_time "package" "$(elapsed_since "$started")"
    echo "zip: $zip_file, $(stat -c %s "$zip_file") bytes ($(du -h "$zip_file" | cut -f1))"
    unzip -l "$zip_file"
}

ca_folder=$build_dir/smoke-ca

# What runs beside the zip under Wine: the Linux programs (the targets given)
# and the fake register, WineProbe.exe, a CA for this run, and the console
# program embedding that CA in place of Mozilla's roots: the same code path
# with another bundle. Never shipped.
build_wine_test_pieces() {
    [ -e "$root/build/build.ninja" ] || cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$root/build" -j "$jobs" --target "$@" orvanta_fake_register
    $triplet-g++-posix -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -static -I"$root/src" \
        -o "$build_dir/WineProbe.exe" "$root/tests/windows/WineProbe.cpp" -lcrypt32 -lversion -lshell32
    "$root/tests/windows/make-test-ca.sh" "$ca_folder"
    cmake "$build_dir" -DORVANTA_TEST_ROOTS="$ca_folder/ca.pem" >>"$build_dir/configure.log" 2>&1 \
        || { tail -n 40 "$build_dir/configure.log" >&2; return 1; }
    cmake --build "$build_dir" -j "$jobs" --target orvanta-cli-test-roots
    $triplet-strip --strip-unneeded -o "$build_dir/smoke-ca/orvanta-cli-test-roots.exe" \
        "$build_dir/orvanta-cli-test-roots.exe"
}

smoke_test() {
    local started
    started=$(date +%s)
    # The Linux program is the reference; the fake register serves both.
    build_wine_test_pieces ParserOrvanta
    $triplet-g++-posix -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -static -I"$root/src" \
        -o "$build_dir/Windows1251SystemCheck.exe" "$root/tests/windows/Windows1251SystemCheck.cpp" \
        "$root/src/platform/Windows1251.cpp"
    "$root/tests/windows/smoke-test.sh" "$zip_file" "$root/build/src/ParserOrvanta" \
        "$root/build/tests/support/orvanta_fake_register" "$build_dir/WineProbe.exe" \
        "$build_dir/Windows1251SystemCheck.exe" "$build_dir/smoke-ca/orvanta-cli-test-roots.exe" "$ca_folder" \
        "$build_dir/smoke"
    note_time "smoke test under Wine" "$(elapsed_since "$started")"
}

# Its exit code: 1 when the figure's target is missed.
bench_code=0
bench_under_wine() {
    local started
    started=$(date +%s)
    build_wine_test_pieces orvanta-cli
    "$root/tests/windows/bench-wine.sh" "$zip_file" "$root/build/src/orvanta-cli" \
        "$root/build/tests/support/orvanta_fake_register" "$build_dir/WineProbe.exe" \
        "$build_dir/smoke-ca/orvanta-cli-test-roots.exe" "$ca_folder" "$build_dir/bench-wine" \
        "${bench_arguments[@]}" || bench_code=$?
    note_time "the console program timed under Wine" "$(elapsed_since "$started")"
}

main() {
    local started
    started=$(date +%s)
    install_packages
    enable_source_entries
    note_time "packages and sources" "$(elapsed_since "$started")"
    choose_cache
    if [ "$mode" = bench ] && ! libraries_in_cache; then
        echo "the Wine figure is skipped: the Windows libraries are not all in $cache yet" \
            "(tools/build-windows.sh builds them, about 45 minutes on a quiet machine)"
        return
    fi
    build_libraries
    if [ "${ORVANTA_LIBRARIES_ONLY:-}" = 1 ]; then
        return
    fi
    build_program
    package_program
    case $mode in
        test) smoke_test ;;
        bench) bench_under_wine ;;
    esac
    note_time "whole script" "$(elapsed_since "$started")"
}

main
echo "=== times"
printf '%s\n' "${timings[@]}"
exit "$bench_code"
