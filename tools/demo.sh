#!/bin/sh
# make demo: builds the programs (Release, in build-release/), prints a test
# page through inkfilter with one model's default settings and decodes the
# printer stream again with inkview, so that the print can be looked at.
#
# Everything is written to ./demo/:
#   demo/qx121/inf/       the model's resource and paper-information files
#   demo/testpage.ppm     the page sent to the filter
#   demo/job.prn          the printer command stream
#   demo/inkfilter.log    the filter's status lines
#   demo/view/            inkview's pictures and summary of the stream
#
# Settings other than the model's defaults, for example:
#   DEMO_RESOLUTION=Normal DEMO_PAPER=A4 DEMO_COLOR=Mono DEMO_PATTERN=chart make demo
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_RELEASE:-build-release}
MODEL=qx121
DEMO=$ROOT/demo
JOBS=$(nproc 2>/dev/null || echo 2)
[ "$JOBS" -gt 8 ] && JOBS=8

sh tools/setup-deps.sh

echo "== Building inkfilter, inkview and testpage (Release, $BUILD/)"
mkdir -p "$BUILD"
LOG=$BUILD/build.log
if ! { cmake --preset release -B "$BUILD" &&
    cmake --build "$BUILD" --target inkfilter inkview testpage -j "$JOBS"; } >"$LOG" 2>&1; then
    cat "$LOG" >&2
    echo "The build failed (log: $LOG)" >&2
    exit 1
fi

# The model directory: the files a model installs, with its default settings.
INF=$DEMO/$MODEL/inf
RC=$INF/qn${MODEL}rc
PAPERINF=$INF/qn${MODEL}paperinf
rm -rf "$DEMO"
mkdir -p "$INF" "$DEMO/view"
cp "$BUILD/data/models/$MODEL/inf/qn${MODEL}rc" "$RC"
cp "$BUILD/data/models/$MODEL/inf/qn${MODEL}paperinf" "$PAPERINF"

set_rc() {  # key value: replaces one setting of the demo's resource file
    sed "s/^$1=.*/$1=$2/" "$RC" >"$RC.new" && mv "$RC.new" "$RC"
}
[ -n "${DEMO_RESOLUTION:-}" ] && set_rc RResolution "$DEMO_RESOLUTION"
[ -n "${DEMO_PAPER:-}" ] && set_rc PaperType "$DEMO_PAPER"
[ -n "${DEMO_COLOR:-}" ] && set_rc ColorOrMono "$DEMO_COLOR"
PAPER=$(sed -n 's/^PaperType=//p' "$RC")
RESOLUTION=$(sed -n 's/^RResolution=//p' "$RC")

echo "== Test page: $PAPER at $RESOLUTION"
"$BUILD/tools/testpage/testpage" --paperinf "$PAPERINF" --paper "$PAPER" --resolution "$RESOLUTION" \
    --pattern "${DEMO_PATTERN:-chart}" -o "$DEMO/testpage.ppm"

echo "== Printing with inkfilter"
status=0
"$BUILD/filter/inkfilter" -pi "$PAPERINF" -rc "$RC" "$DEMO/testpage.ppm" >"$DEMO/job.prn" 2>"$DEMO/inkfilter.log" ||
    status=$?
cat "$DEMO/inkfilter.log"
if [ "$status" -ne 0 ]; then
    echo "inkfilter failed with exit status $status" >&2
    exit 1
fi

echo "== Decoding the stream with inkview"
"$BUILD/tools/inkview/inkview" "$DEMO/job.prn" --out "$DEMO/view/job" --overview 100 | tee "$DEMO/view/summary.txt"

echo
echo "Demo done: the page $DEMO/testpage.ppm was printed to $DEMO/job.prn ($(wc -c <"$DEMO/job.prn") bytes);"
echo "look at the simulated print: $DEMO/view/job-p1-overview.png (the whole page at 100 dpi)"
echo "beside $DEMO/view/job-p1-print.png (full size, a pixel per dot across),"
echo "$DEMO/view/job-p1-C.png .. -K.png (the dots of one ink each) and $DEMO/view/summary.txt."
