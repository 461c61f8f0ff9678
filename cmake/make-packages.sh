#!/bin/bash
# Makes the archives of one configured and built build folder from its
# install, so that the same build gives the same bytes:
#
#   cmake/make-packages.sh BUILD_DIR OUT_DIR
#
#   Windows: OUT_DIR/Orvane-<version>-win64.zip
#   Linux:   OUT_DIR/Orvane-<version>-Linux-<processor>.tar.gz and
#            OUT_DIR/orvane_<version>_<arch>.deb (prefix /usr, the LICENSE as
#            usr/share/doc/orvane/copyright)
#
# Entries are in name order, owned by root, with SOURCE_DATE_EPOCH as their
# time (the last commit's time when it is not set).
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
mkdir -p "$2"
out_dir=$(cd "$2" && pwd)
# shellcheck source=/dev/null
. "$build_dir/orvane-package.env"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$ORVANE_SOURCE_DIR" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
export LC_ALL=C TZ=UTC
umask 022

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# Installs into $1 and gives every file and folder the package's time.
install_into() {
    cmake --install "$build_dir" --prefix "$1" --config "$ORVANE_CONFIG" >/dev/null
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

install_into "$staging/$ORVANE_ARCHIVE_NAME"
if [ "$ORVANE_PLATFORM" = windows ]; then
    archive=$out_dir/$ORVANE_ARCHIVE_NAME.zip
    rm -f "$archive"
    # -X: no owner or extra times; -D: no folder entries.
    (cd "$staging" && find "$ORVANE_ARCHIVE_NAME" -type f | sort | zip -q -X -D -@ "$archive")
else
    archive=$out_dir/$ORVANE_ARCHIVE_NAME.tar.gz
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --format=gnu \
        -C "$staging" -cf - "$ORVANE_ARCHIVE_NAME" | gzip -9 -n >"$archive"

    # The Debian package, laid out as dpkg-shlibdeps expects a source tree.
    arch=$(dpkg --print-architecture)
    deb_tree=$staging/deb
    root=$deb_tree/debian/orvane
    install_into "$root/usr"
    mkdir -p "$root/usr/share/doc/orvane" "$root/DEBIAN"
    mv "$root/usr/$ORVANE_DOCDIR/LICENSE" "$root/usr/share/doc/orvane/copyright"
    rmdir "$root/usr/$ORVANE_DOCDIR"
    major=${ORVANE_VERSION%%.*}
    echo "libOrvane $major orvane (>= $ORVANE_VERSION)" >"$root/DEBIAN/shlibs"
    echo "activate-noawait ldconfig" >"$root/DEBIAN/triggers"
    printf 'Source: orvane\n\nPackage: orvane\nArchitecture: any\n' >"$deb_tree/debian/control"
    # Its notes on where the binaries lie matter only when it fails.
    if ! shlibs=$(cd "$deb_tree" && dpkg-shlibdeps -O -xorvane -e "debian/orvane/usr/$ORVANE_LIBDIR/libOrvane.so.$ORVANE_VERSION" \
        -e "debian/orvane/usr/$ORVANE_BINDIR/orvane" 2>"$staging/shlibdeps.log"); then
        cat "$staging/shlibdeps.log" >&2
        exit 1
    fi
    depends=$(sed -n 's/^shlibs:Depends=//p' <<<"$shlibs")
    size=$(du -k -s --apparent-size "$root/usr" | cut -f1)
    cat >"$root/DEBIAN/control" <<CONTROL
Package: orvane
Version: $ORVANE_VERSION
Architecture: $arch
Maintainer: the Orvane developers <maintainers@orvane.invalid>
Installed-Size: $size
Depends: $depends
Section: libs
Priority: optional
Description: $ORVANE_DESCRIPTION
 The Orvane library (libOrvane.so), its C header, CMake and pkg-config
 files, and the orvane command-line tool.
CONTROL
    find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    dpkg-deb --root-owner-group -Zxz --build "$root" "$out_dir/orvane_${ORVANE_VERSION}_$arch.deb" >/dev/null
fi
echo "packages of $build_dir in $out_dir"
