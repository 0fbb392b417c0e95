#!/bin/sh
# make bench: times inkfilter on one A4 test-chart page at every resolution
# class, in colour and in mono, in a Release build (build-release/). For each
# case it prints the median over RUNS runs (default 5) of the wall time per
# page on one thread (INKFILTER_THREADS=1) and with the default thread count,
# the speed-up between them, the input megapixels per second and the peak
# resident memory of the default count. The runs of the two counts alternate,
# so that the machine's drift hits both alike.
#
#   RUNS=9 make bench
#   THREADS=4 make bench      (the "default" column with 4 threads instead)
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_RELEASE:-build-release}
RUNS=${RUNS:-5}
MODEL=qx121
JOBS=$(nproc 2>/dev/null || echo 2)
[ "$JOBS" -gt 8 ] && JOBS=8

sh tools/setup-deps.sh

echo "== Building inkfilter, testpage and runstat (Release, $BUILD/)"
mkdir -p "$BUILD"
LOG=$BUILD/build.log
if ! { cmake --preset bench -B "$BUILD" &&
    cmake --build "$BUILD" --target inkfilter testpage runstat -j "$JOBS"; } >"$LOG" 2>&1; then
    cat "$LOG" >&2
    echo "The build failed (log: $LOG)" >&2
    exit 1
fi
BUILD_TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt")

WORK=$ROOT/$BUILD/bench
rm -rf "$WORK"
mkdir -p "$WORK"
PAPERINF=$WORK/qn${MODEL}paperinf
cp "$BUILD/data/models/$MODEL/inf/qn${MODEL}paperinf" "$PAPERINF"
DEFAULT_RC=$BUILD/data/models/$MODEL/inf/qn${MODEL}rc

INKFILTER=$BUILD/filter/inkfilter
TESTPAGE=$BUILD/tools/testpage/testpage
RUNSTAT=$BUILD/tools/runstat/runstat

# Median of the numbers on standard input, one per line.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The default thread count, as inkfilter picks it (THREADS replaces it).
if [ -n "${THREADS:-}" ]; then
    DEFAULT_THREADS=$THREADS
else
    CORES=$(nproc 2>/dev/null || echo 1)
    DEFAULT_THREADS=$((CORES > 4 ? 4 : CORES))
fi

echo
echo "inkfilter benchmark: $BUILD_TYPE build ($BUILD/), model $MODEL, one A4 chart page per run, median of $RUNS runs"
echo "threads: 1, and $DEFAULT_THREADS (the default: the online cores, at most 4; INKFILTER_THREADS sets it)"
printf '%-10s %4s %-6s %11s %9s %9s %8s %8s %9s %9s\n' resolution dpi colour pixels "s 1 thr" \
    "s $DEFAULT_THREADS thr" speed-up "Mpx/s" "MiB 1" "MiB $DEFAULT_THREADS"
for RESOLUTION in Draft Fast Normal Fine Photo Highest; do
    PAGE=$WORK/page-$RESOLUTION.ppm
    "$TESTPAGE" --paperinf "$PAPERINF" --paper A4 --resolution "$RESOLUTION" -o "$PAGE"
    set -- $("$TESTPAGE" --paperinf "$PAPERINF" --paper A4 --resolution "$RESOLUTION" --info)
    WIDTH=$1 HEIGHT=$2 DPI=$3
    for COLOR in Color Mono; do
        RC=$WORK/qn${MODEL}rc-$RESOLUTION-$COLOR
        sed -e "s/^PaperType=.*/PaperType=A4/" -e "s/^RResolution=.*/RResolution=$RESOLUTION/" \
            -e "s/^ColorOrMono=.*/ColorOrMono=$COLOR/" "$DEFAULT_RC" >"$RC"
        : >"$WORK/runs-1"
        : >"$WORK/runs-n"
        run=0
        while [ "$run" -lt "$RUNS" ]; do
            INKFILTER_THREADS=1 "$RUNSTAT" -o "$WORK/job.prn" -- "$INKFILTER" -pi "$PAPERINF" -rc "$RC" "$PAGE" >>"$WORK/runs-1" 2>/dev/null
            INKFILTER_THREADS=$DEFAULT_THREADS "$RUNSTAT" -o "$WORK/job.prn" -- "$INKFILTER" -pi "$PAPERINF" -rc "$RC" "$PAGE" >>"$WORK/runs-n" 2>/dev/null
            run=$((run + 1))
        done
        for runs in "$WORK/runs-1" "$WORK/runs-n"; do
            if awk '$3 != 0 { bad = 1 } END { exit !bad }' "$runs"; then
                echo "inkfilter failed at $RESOLUTION $COLOR (exit status $(awk '$3 != 0 { print $3; exit }' "$runs"))" >&2
                exit 1
            fi
        done
        S1=$(awk '{ print $1 }' "$WORK/runs-1" | median)
        SN=$(awk '{ print $1 }' "$WORK/runs-n" | median)
        RSS1=$(awk '{ print $2 }' "$WORK/runs-1" | median)
        RSSN=$(awk '{ print $2 }' "$WORK/runs-n" | median)
        awk -v r="$RESOLUTION" -v dpi="$DPI" -v c="$COLOR" -v w="$WIDTH" -v h="$HEIGHT" -v s1="$S1" \
            -v sn="$SN" -v k1="$RSS1" -v kn="$RSSN" 'BEGIN {
                printf "%-10s %4d %-6s %11s %9.3f %9.3f %8.2f %8.1f %9.1f %9.1f\n", r, dpi, tolower(c),
                       w "x" h, s1, sn, (sn > 0 ? s1 / sn : 0), (sn > 0 ? w * h / 1e6 / sn : 0),
                       k1 / 1024, kn / 1024 }'
    done
    rm -f "$PAGE"
done
rm -f "$WORK/job.prn"
