#!/bin/bash
# Runs every query of the orvane tool on examples/device.xml, then checks
# the broken copy. Called by `make demo` once for each target:
#
#   examples/demo.sh TITLE COMMAND...    COMMAND runs orvane (for orvane.exe:
#                                        the Wine runner, then the program)
#
# Fails when a query gives no answer, or when check or lint does not refuse
# the broken copy.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 TITLE COMMAND..." >&2
    exit 2
fi
title=$1
shift
orvane=("$@")

# The file names as a user in the project's folder types them.
cd "$(dirname "$0")/.."
device=examples/device.xml
broken=examples/device-broken.xml

# Prints the command and the exports that answer it, then the answer.
query() {
    local exports=$1
    shift
    echo "\$ orvane $*    # $exports"
    "${orvane[@]}" "$@"
    echo
}

echo "=== $title"
echo
handle="OpenTuningFile, CloseTuningFile"
query GetFormatVersion version "$device"
query GetBrandAndModel brand-model "$device"
query "$handle, ParseSettings, FreeBuffer" settings "$device" --lf
tuning="$handle, ParseTuningData, FreeBuffer"
query "$tuning" tuning "$device" --type speaker --profile music --lf
query "$tuning" tuning "$device" --type speaker --mode night --profile music --lf
query "$tuning" tuning "$device" --type headphone --brand Halden --model HP-7 --profile voice --lf
query "$tuning, GetXmlConstantValue" constant "$device" frequency room_eq_warm bass_lift
# lint prints nothing for a clean file; explain, which the README shows,
# would take more lines than the demo may print.
query "the reader, a second pass for positions" lint "$device"

# Prints the command on the broken copy and its answer, which must be a
# refusal (exit status 1).
refusal() {
    local exports=$1
    shift
    echo "\$ orvane $*    # $exports"
    local status=0
    "${orvane[@]}" "$@" || status=$?
    if [ "$status" -ne 1 ]; then
        echo "demo: orvane $1 should refuse $broken with exit status 1, not $status" >&2
        exit 1
    fi
    echo "(exit status $status)"
    echo
}

refusal "the reader itself" check "$broken"
refusal "the reader, a second pass for positions" lint "$broken"
