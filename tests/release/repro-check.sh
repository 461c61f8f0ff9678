#!/bin/bash
# Builds the current commit twice, in two fresh clones whose folders differ
# in name and length, one after the other (`make package` in each: both
# release presets and the packages), then checks that every release artefact
# is the same bytes in both and that none holds the path of the clone it
# was built in.
#
#   tests/release/repro-check.sh [JOBS]
#
# Only committed work is checked: the clones are made from HEAD.
set -euo pipefail

jobs=${1:-4}
repo=$(cd "$(dirname "$0")/../.." && pwd)
commit=$(git -C "$repo" rev-parse HEAD)
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
    echo "repro-check: uncommitted changes are not part of the check (it builds $commit)" >&2
fi

scratch=$(mktemp -d /tmp/orvane-repro.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
checkouts=("$scratch/a" "$scratch/a-checkout-with-a-much-longer-folder-name")

# What the packages hold and the packages themselves, relative to a checkout.
version=$(sed -n 's/^project(Orvane VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
artefacts=("build/linux-release/libOrvane.so.$version" build/linux-release/orvane
    build/windows-release/Orvane.dll build/windows-release/orvane.exe
    build/windows-release/lib/Orvane.lib build/windows-release/lib/libOrvane.dll.a)

for checkout in "${checkouts[@]}"; do
    git clone --quiet --no-checkout "$repo" "$checkout"
    git -C "$checkout" checkout --quiet "$commit"
    echo "repro-check: building $commit in $checkout"
    # SOURCE_DATE_EPOCH comes from the clone's commit, not from this shell.
    if ! env -u SOURCE_DATE_EPOCH make -C "$checkout" --no-print-directory package JOBS="$jobs" \
        >"$scratch/$(basename "$checkout").log" 2>&1; then
        tail -n 40 "$scratch/$(basename "$checkout").log" >&2
        echo "repro-check: make package failed in $checkout" >&2
        exit 1
    fi
done

failures=0
first=${checkouts[0]}
mapfile -t packages < <(cd "$first" && find build/packages -maxdepth 1 -type f | sort)
for artefact in "${artefacts[@]}" "${packages[@]}"; do
    for checkout in "${checkouts[@]}"; do
        if [ ! -f "$checkout/$artefact" ]; then
            echo "repro-check: $checkout lacks $artefact" >&2
            failures=$((failures + 1))
        elif grep -q -a -F "$checkout" "$checkout/$artefact"; then
            echo "repro-check: $artefact holds the path $checkout" >&2
            failures=$((failures + 1))
        fi
    done
    hashes=$(for checkout in "${checkouts[@]}"; do sha256sum <"$checkout/$artefact" 2>/dev/null || true; done | sort -u)
    if [ "$(wc -l <<<"$hashes")" -ne 1 ]; then
        echo "repro-check: $artefact differs between the two builds" >&2
        failures=$((failures + 1))
    else
        printf '%s  %s\n' "${hashes%% *}" "$artefact"
    fi
done
if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "repro-check: $((${#artefacts[@]} + ${#packages[@]})) artefacts of $commit identical in both builds, no build path in any"
