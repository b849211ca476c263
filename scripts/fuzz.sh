#!/usr/bin/env bash
# Runs each fuzz target for a bounded time over its seed corpus (fuzz/corpus/<name>, read only:
# new inputs go to a scratch corpus), with its dictionary (fuzz/<name>.dict) where it has one.
# Findings (crashes, timeouts) are kept in out/fuzz.
# Usage: scripts/fuzz.sh FUZZ_BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail

bin=$1 seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
findings=$root/out/fuzz
mkdir -p "$findings"
status=0

for name in state midi-stream midi-file; do
    scratch=$(mktemp -d)
    log=$(mktemp)
    dictionary=()
    [[ -f "$root/fuzz/$name.dict" ]] && dictionary=(-dict="$root/fuzz/$name.dict")
    echo "fuzz-$name: $seconds s"
    if ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$bin/fuzz-$name" "${dictionary[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$findings/$name-" "$scratch" "$root/fuzz/corpus/$name" >"$log" 2>&1; then
        grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$log" | sed "s/^/  /"
    else
        echo "fuzz-$name found something (see $findings):"
        tail -n 40 "$log"
        status=1
    fi
    rm -rf "$scratch" "$log"
done

exit $status
