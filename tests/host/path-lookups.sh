#!/bin/sh
# path-lookups.sh STRACE HOST_TESTS: one OpenTuningFile looks its path up
# once (no stat before or after the open, so nothing can be swapped in
# between), and opens it close-on-exec, so that no child process of the host
# inherits the descriptor.
set -eu
strace=$1
host_tests=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
probe="$folder/lookup-probe.xml"
printf '<device_data/>' >"$probe"
# LeakSanitizer cannot run under ptrace; the other tests check for leaks.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ORVANE_LOOKUP_PROBE=$probe "$strace" -f -qq -e trace=%file -o "$folder/trace" \
    "$host_tests" --gtest_brief=1 --gtest_filter=FileAccessTest.LookupProbeOpensOnce
lookups=$(grep -c "lookup-probe.xml" "$folder/trace" || true)
if [ "$lookups" -ne 1 ]; then
    echo "expected one lookup of the path, saw $lookups:" >&2
    grep "lookup-probe.xml" "$folder/trace" >&2 || true
    exit 1
fi
if ! grep "lookup-probe.xml" "$folder/trace" | grep -q "O_CLOEXEC"; then
    echo "the file is not opened close-on-exec:" >&2
    grep "lookup-probe.xml" "$folder/trace" >&2
    exit 1
fi
echo "one lookup, close-on-exec: $(grep "lookup-probe.xml" "$folder/trace")"
