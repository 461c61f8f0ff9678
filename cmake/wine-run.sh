#!/bin/sh
# Runs Windows programs under Wine with a prefix inside one build folder.
#
#   wine-run.sh <build-dir> <program.exe> [args...]  run a program (CTest's emulator)
#   wine-run.sh <build-dir> --start                  create the prefix when missing, then
#                                                    start one persistent wineserver for it
#   wine-run.sh <build-dir> --stop                   end that wineserver
#
# Sharing one wineserver between all test programs avoids starting Wine
# again for each of them.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 <build-dir> <program.exe> [args...] | --start | --stop" >&2
    exit 2
fi

build_dir=$(cd "$1" && pwd)
shift

WINEPREFIX="$build_dir/wineprefix"
WINEDEBUG=-all
# No Mono, Gecko or desktop menu entries: console programs need none of
# them, and setting them up makes the prefix slow to create.
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
# Wine turns Windows file names into Linux ones in the locale's character set:
# under the C locale (a bare CI shell) a non-ASCII name has no Linux form and
# cannot be opened. C.UTF-8 is always present.
LC_ALL=C.UTF-8
export LC_ALL
# Wine maps the user's folders below HOME; CI shells may not set it.
if [ -z "${HOME:-}" ]; then
    HOME="$build_dir"
    export HOME
fi

first_executable() {
    for candidate in "$@"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

wine=$(first_executable /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)") || {
    echo "wine-run.sh: no wine64 found (install the wine64 package)" >&2
    exit 127
}
wineserver=$(first_executable /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver \
    "$(command -v wineserver || true)") || {
    echo "wine-run.sh: no wineserver found (install the wine64 package)" >&2
    exit 127
}
# The loader starts this server when none is running for the prefix.
WINESERVER=$wineserver
export WINESERVER

case "$1" in
--start)
    mkdir -p "$WINEPREFIX"
    "$wineserver" --persistent 2>/dev/null || true  # one may already run for this prefix
    # The first program in a session also starts Wine's own background
    # services, which inherit its output. Started here, with output to a log,
    # they do not hold CTest's pipes open after a test program ends.
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        started=$(date +%s%N)
        # wineboot notes here what a 64-bit-only Wine cannot set up (the
        # 32-bit side); none of it matters to console programs.
        if ! "$wine" wineboot --init </dev/null >"$build_dir/wineboot.log" 2>&1; then
            cat "$build_dir/wineboot.log" >&2
            echo "wine-run.sh: wineboot failed for $WINEPREFIX" >&2
            "$wineserver" --kill 2>/dev/null || true
            exit 1
        fi
        finished=$(date +%s%N)
        elapsed_ms=$(( (finished - started) / 1000000 ))
        echo "wine prefix created in $((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000))) s: $WINEPREFIX"
    else
        "$wine" wineboot </dev/null >"$build_dir/wineboot.log" 2>&1 || true
    fi
    ;;
--stop)
    # Nothing to end when no server runs for this prefix.
    "$wineserver" --kill 2>/dev/null || true
    ;;
*)
    exec "$wine" "$@"
    ;;
esac
