#!/bin/bash
# Checks what cmake/make-packages.sh made of a build folder:
#
#   cmake/check-packages.sh BUILD_DIR OUT_DIR [--stripped]
#
# Each archive holds the library, the tool, the header, the CMake package,
# the LICENSE (and on Linux the pkg-config file); the .deb holds the same
# under /usr with the LICENSE as the Debian copyright file, and apt accepts
# it. --stripped (release builds): the binaries carry no symbol table and no
# debug information.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR [--stripped]" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
out_dir=$(cd "$2" && pwd)
stripped=${3:-}
# shellcheck source=/dev/null
. "$build_dir/orvane-package.env"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "check-packages: $*" >&2
    failures=$((failures + 1))
}

# require_entries LISTING NAME... : every NAME is a line of LISTING.
require_entries() {
    local listing=$1 entry
    shift
    for entry in "$@"; do
        grep -qxF "$entry" "$listing" || fail "$(basename "$listing" .list) lacks $entry"
    done
}

# A stripped binary has no symbol table (nm finds nothing) and no .debug_*
# sections, only the .gnu_debuglink naming its .debug file.
# (Output captured first: grep -q would end the pipe early, and pipefail
# would then take the tool's SIGPIPE for a pass.)
check_stripped() {
    local binary=$1 symbols sections
    symbols=$("$ORVANE_NM" "$binary" 2>&1 || true)
    sections=$("$ORVANE_OBJDUMP" -h "$binary")
    if [ "$symbols" != "$ORVANE_NM: $binary: no symbols" ]; then
        fail "$(basename "$binary") has a symbol table"
    fi
    if grep -q '\.debug_' <<<"$sections"; then
        fail "$(basename "$binary") has debug information"
    fi
}

cmake_package=("$ORVANE_LIBDIR/cmake/Orvane/OrvaneConfig.cmake" "$ORVANE_LIBDIR/cmake/Orvane/OrvaneConfigVersion.cmake"
    "$ORVANE_LIBDIR/cmake/Orvane/OrvaneTargets.cmake")
common=("$ORVANE_INCLUDEDIR/orvane.h" "${cmake_package[@]}")
if [ "$ORVANE_PLATFORM" = windows ]; then
    binaries=("$ORVANE_BINDIR/Orvane.dll" "$ORVANE_BINDIR/orvane.exe")
    archive=$out_dir/$ORVANE_ARCHIVE_NAME.zip
    entries=("${binaries[@]}" "$ORVANE_LIBDIR/libOrvane.dll.a" "$ORVANE_LIBDIR/Orvane.lib" "${common[@]}"
        "$ORVANE_DOCDIR/LICENSE")
    [ -f "$archive" ] || { echo "check-packages: no $archive" >&2; exit 1; }
    unzip -Z1 "$archive" >"$scratch/archive.list"
    unzip -q "$archive" -d "$scratch"
else
    binaries=("$ORVANE_LIBDIR/libOrvane.so.$ORVANE_VERSION" "$ORVANE_BINDIR/orvane")
    archive=$out_dir/$ORVANE_ARCHIVE_NAME.tar.gz
    entries=("${binaries[@]}" "$ORVANE_LIBDIR/libOrvane.so" "$ORVANE_LIBDIR/libOrvane.so.${ORVANE_VERSION%%.*}"
        "${common[@]}" "$ORVANE_LIBDIR/pkgconfig/orvane.pc" "$ORVANE_DOCDIR/LICENSE")
    [ -f "$archive" ] || { echo "check-packages: no $archive" >&2; exit 1; }
    tar -tzf "$archive" >"$scratch/archive.list"
    tar -xzf "$archive" -C "$scratch"
fi
require_entries "$scratch/archive.list" "${entries[@]/#/$ORVANE_ARCHIVE_NAME/}"
if [ "$stripped" = --stripped ]; then
    for binary in "${binaries[@]}"; do
        check_stripped "$scratch/$ORVANE_ARCHIVE_NAME/$binary"
    done
fi
checked=$(basename "$archive")

if [ "$ORVANE_PLATFORM" = linux ]; then
    deb=$(ls "$out_dir"/orvane_"$ORVANE_VERSION"_*.deb)
    dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./||' >"$scratch/deb.list"
    deb_entries=("${entries[@]/#/usr/}")
    deb_entries=("${deb_entries[@]/%usr\/$ORVANE_DOCDIR\/LICENSE/usr/share/doc/orvane/copyright}")
    require_entries "$scratch/deb.list" "${deb_entries[@]}"
    cmp -s "$ORVANE_SOURCE_DIR/LICENSE" <(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/orvane/copyright) ||
        fail "the .deb's copyright file is not the LICENSE"
    [ -n "$(dpkg-deb --field "$deb" Depends)" ] || fail "the .deb names no dependencies"
    # apt resolves the package's dependencies on this system (a simulation: nothing is installed).
    apt-get install --simulate --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1 ||
        fail "apt-get refuses $deb: $(cat "$scratch/apt.log")"
    if [ "$stripped" = --stripped ]; then
        mkdir "$scratch/deb"
        dpkg-deb --extract "$deb" "$scratch/deb"
        for binary in "${binaries[@]}"; do
            check_stripped "$scratch/deb/usr/$binary"
        done
    fi
    checked="$checked and $(basename "$deb")"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "check-packages: contents as expected${stripped:+, binaries stripped}: $checked"
