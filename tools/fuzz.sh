#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang in build-fuzz/ (the preset fuzz)
# and runs each target that fuzz/CMakeLists.txt names for FUZZ_SECONDS
# (default 60), FUZZ_JOBS targets at a time (default 4, one core each). Every target starts from a copy of its seed corpus in fuzz/corpus/
# and keeps what it finds in build-fuzz/corpus/<target>; an input that makes
# a target fail lands in build-fuzz/findings/<target>/. Copy the ones worth
# keeping into fuzz/corpus/<target>/, where the ordinary test build replays
# them. Prints executions, coverage and findings per target; fails when a
# target found something. FUZZ_SECONDS=0 only builds the targets and runs
# the seed corpus through them once (what CI does).
# Usage: make fuzz [FUZZ_SECONDS=600] [FUZZ_JOBS=4] [FUZZ_TARGETS="rc_file job"]
#                  [FUZZ_BUILD=build-fuzz]
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-60}
PARALLEL=${FUZZ_JOBS:-4}
BUILD=${FUZZ_BUILD:-build-fuzz}

QN_CXX=clang++ sh tools/setup-deps.sh
cmake --preset fuzz -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j "${JOBS:-8}" --target fuzz_targets

# The targets and their largest inputs, as fuzz/CMakeLists.txt names them.
LIST=$BUILD/fuzz/targets
ALL=$(awk '{ printf "%s%s", sep, $1; sep = " " }' "$LIST")
TARGETS=${FUZZ_TARGETS:-$ALL}
[ -n "$TARGETS" ] || TARGETS=$ALL
for t in $TARGETS; do
    grep -q "^$t " "$LIST" || {
        echo "fuzz: no target $t (the targets: $ALL)" >&2
        exit 2
    }
done

run_target() {
    t=$1
    rm -rf "$BUILD/findings/$t"
    mkdir -p "$BUILD/corpus/$t" "$BUILD/findings/$t" "$BUILD/logs"
    # The largest input, then any libFuzzer options the target's row adds.
    extra=$(awk -v t="$t" '$1 == t { $1 = ""; $2 = "-max_len=" $2; print }' "$LIST")
    if [ "$SECONDS_EACH" -eq 0 ]; then
        time="-runs=0"
    else
        time="-max_total_time=$SECONDS_EACH"
    fi
    # -close_fd_mask=3: the targets' own status lines and printer stream
    # are dropped; libFuzzer and the sanitizers keep reporting.
    if ! "$BUILD/fuzz/fuzz_$t" "$BUILD/corpus/$t" "fuzz/corpus/$t" $time -timeout=20 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$BUILD/findings/$t/" $extra \
        >"$BUILD/logs/$t.log" 2>&1; then
        # A failure that left no input behind (the target would not start).
        [ -n "$(ls "$BUILD/findings/$t")" ] || touch "$BUILD/findings/$t/failed-to-run"
    fi
}

echo "fuzzing for ${SECONDS_EACH}s each, $PARALLEL at a time: $TARGETS"
running=0
for t in $TARGETS; do
    run_target "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$PARALLEL" ]; then
        wait -n 2>/dev/null || wait
        running=$((running - 1))
    fi
done
wait

status=0
printf '%-16s %12s %8s %8s %8s %s\n' target executions cov ft corpus findings
for t in $TARGETS; do
    log="$BUILD/logs/$t.log"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    corpus=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    findings=$(ls "$BUILD/findings/$t" | wc -l)
    printf '%-16s %12s %8s %8s %8s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corpus:-?}" "$findings"
    [ "$findings" -eq 0 ] || status=1
done
[ $status -eq 0 ] || echo "findings in $BUILD/findings/ (logs in $BUILD/logs/)"
exit $status
