#!/bin/sh
# make bench: times inkfilter on A4 test-chart pages at every resolution
# class, in colour and in mono, in a Release build (build-release/): a job of
# one page and a job of PAGES pages (default 10, the chart page repeated).
# For each case it prints medians over RUNS runs (default 5; RUNS_MULTI,
# default 3, for the longer jobs) per page: the wall time on one thread
# (INKFILTER_THREADS=1) and with the default thread count, the speed-up
# between them, the CPU-seconds (user and system, all threads) of both and
# their ratio, and the peak resident memory of the filter alone for both
# counts. The runs of the two counts alternate, so that the machine's drift
# hits both alike. A last row times the Printer Application on the A4 page
# at Normal against inkfilter alone (tools/bench-printer-app.sh).
#
#   RUNS=9 make bench
#   THREADS=4 make bench      (the "default" column with 4 threads instead)
#   PAGES=0 make bench        (single pages only)
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_RELEASE:-build-release}
RUNS=${RUNS:-5}
RUNS_MULTI=${RUNS_MULTI:-3}
PAGES=${PAGES:-10}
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
# The Printer Application, installed into the tree's stage/ with the
# inkfilter it runs, where PAPPL is there to build it.
APP_BUILT=0
if [ -d "$BUILD/printer-app" ]; then
    if ! { cmake --build "$BUILD" -j "$JOBS" && cmake --install "$BUILD"; } >>"$LOG" 2>&1; then
        cat "$LOG" >&2
        echo "The Printer Application's build failed (log: $LOG)" >&2
        exit 1
    fi
    APP_BUILT=1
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
echo "inkfilter benchmark: $BUILD_TYPE build ($BUILD/), model $MODEL, A4 chart pages; medians of $RUNS runs ($RUNS_MULTI for jobs of $PAGES pages), per page"
echo "threads: 1, and $DEFAULT_THREADS (the default: the online cores, at most 4; INKFILTER_THREADS sets it)"
printf '%-8s %4s %-6s %5s %9s %9s %7s %8s %8s %6s %7s %7s\n' class dpi colour pages "s 1 thr" \
    "s $DEFAULT_THREADS thr" speed-up "cpu 1" "cpu $DEFAULT_THREADS" "cpu x" "MiB 1" "MiB $DEFAULT_THREADS"
# Times one job RUNS times at both counts and prints its row.
bench_job() {
    job_pages=$1 job_file=$2 job_runs=$3
    : >"$WORK/runs-1"
    : >"$WORK/runs-n"
    run=0
    while [ "$run" -lt "$job_runs" ]; do
        INKFILTER_THREADS=1 "$RUNSTAT" -o "$WORK/job.prn" -- "$INKFILTER" -pi "$PAPERINF" -rc "$RC" "$job_file" >>"$WORK/runs-1" 2>/dev/null
        INKFILTER_THREADS=$DEFAULT_THREADS "$RUNSTAT" -o "$WORK/job.prn" -- "$INKFILTER" -pi "$PAPERINF" -rc "$RC" "$job_file" >>"$WORK/runs-n" 2>/dev/null
        run=$((run + 1))
    done
    for runs in "$WORK/runs-1" "$WORK/runs-n"; do
        if awk '$3 != 0 { bad = 1 } END { exit !bad }' "$runs"; then
            echo "inkfilter failed at $RESOLUTION $COLOR, $job_pages pages (exit status $(awk '$3 != 0 { print $3; exit }' "$runs"))" >&2
            exit 1
        fi
    done
    S1=$(awk '{ print $1 }' "$WORK/runs-1" | median)
    SN=$(awk '{ print $1 }' "$WORK/runs-n" | median)
    C1=$(awk '{ print $4 }' "$WORK/runs-1" | median)
    CN=$(awk '{ print $4 }' "$WORK/runs-n" | median)
    RSS1=$(awk '{ print $2 }' "$WORK/runs-1" | median)
    RSSN=$(awk '{ print $2 }' "$WORK/runs-n" | median)
    awk -v r="$RESOLUTION" -v dpi="$DPI" -v c="$COLOR" -v p="$job_pages" -v s1="$S1" -v sn="$SN" \
        -v c1="$C1" -v cn="$CN" -v k1="$RSS1" -v kn="$RSSN" 'BEGIN {
            printf "%-8s %4d %-6s %5d %9.3f %9.3f %7.2f %8.3f %8.3f %6.2f %7.1f %7.1f\n", r, dpi,
                   tolower(c), p, s1 / p, sn / p, (sn > 0 ? s1 / sn : 0), c1 / p, cn / p,
                   (c1 > 0 ? cn / c1 : 0), k1 / 1024, kn / 1024 }'
}
for RESOLUTION in Draft Fast Normal Fine Photo Highest; do
    PAGE=$WORK/page-$RESOLUTION.ppm
    "$TESTPAGE" --paperinf "$PAPERINF" --paper A4 --resolution "$RESOLUTION" -o "$PAGE"
    set -- $("$TESTPAGE" --paperinf "$PAPERINF" --paper A4 --resolution "$RESOLUTION" --info)
    DPI=$3
    MULTI=$WORK/pages-$RESOLUTION.ppm
    if [ "$PAGES" -gt 1 ]; then
        page=0
        : >"$MULTI"
        while [ "$page" -lt "$PAGES" ]; do
            cat "$PAGE" >>"$MULTI"
            page=$((page + 1))
        done
    fi
    for COLOR in Color Mono; do
        RC=$WORK/qn${MODEL}rc-$RESOLUTION-$COLOR
        sed -e "s/^PaperType=.*/PaperType=A4/" -e "s/^RResolution=.*/RResolution=$RESOLUTION/" \
            -e "s/^ColorOrMono=.*/ColorOrMono=$COLOR/" "$DEFAULT_RC" >"$RC"
        bench_job 1 "$PAGE" "$RUNS"
        if [ "$PAGES" -gt 1 ]; then bench_job "$PAGES" "$MULTI" "$RUNS_MULTI"; fi
    done
    rm -f "$PAGE" "$MULTI"
done
rm -f "$WORK/job.prn"

if [ "$APP_BUILT" = 1 ]; then
    sh tools/bench-printer-app.sh "$ROOT/$BUILD" "$WORK" "$MODEL" "$RUNS"
else
    echo
    echo "quarnel-printer-app: not built (PAPPL is missing), no row"
fi
