#!/usr/bin/env bash
# Runs both fuzz targets side by side for a bounded time, each on its own
# copy of fuzz/corpus (the seeds in the repository are never rewritten),
# with the dictionary. A crash, leak, timeout or failed check stops that
# target and fails the run; the input that caused it is left in
# <build-dir>/fuzz-artifacts/<target>/, ready to go into fuzz/regressions.
#
#   run-fuzzers.sh <build-dir> <seconds per target>
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 <build-dir> <seconds per target>" >&2
    exit 2
fi
build_dir=$1
seconds=$2
fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

pids=()
for target in reader exports; do
    corpus="$build_dir/fuzz-corpus/$target"
    artifacts="$build_dir/fuzz-artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    cp "$fuzz_dir"/corpus/* "$corpus"/
    if [ -d "$fuzz_dir/regressions" ]; then cp "$fuzz_dir"/regressions/* "$corpus"/ 2>/dev/null || true; fi
    # -timeout: no input of a few kilobytes takes seconds with linear parsing.
    "$build_dir/orvane_${target}_fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
        -print_final_stats=1 -dict="$fuzz_dir/tuning.dict" -artifact_prefix="$artifacts/" "$corpus" \
        >"$build_dir/fuzz-$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in 0 1; do
    target=$([ $i -eq 0 ] && echo reader || echo exports)
    if wait "${pids[$i]}"; then
        echo "fuzz $target: $(grep -E '^stat::number_of_executed_units' "$build_dir/fuzz-$target.log" | awk '{print $2}') executions, no findings"
    else
        status=1
        echo "fuzz $target: FAILED, see $build_dir/fuzz-$target.log and $build_dir/fuzz-artifacts/$target/" >&2
        grep -E '^(==[0-9]+==ERROR|check failed|SUMMARY)' "$build_dir/fuzz-$target.log" >&2 || true
    fi
done
exit $status
