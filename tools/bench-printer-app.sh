#!/bin/sh
# The Printer Application's row of make bench (tools/bench.sh runs it): one
# A4 test-chart page at Normal, in colour, printed as a PWG raster job by
# quarnel-printer-app into a file device, timed from the submit to the last
# byte in the job's file, against inkfilter alone on the very same page
# (the runs of the two alternate). Every job's stream must be byte for byte
# inkfilter's.
#
# One server on a free loopback port, state, spool and output in WORK. As
# root its local socket would be /run's: the whole run then has a /run of
# its own (a mount namespace), so nothing of the machine is touched.
#
# Usage: tools/bench-printer-app.sh BUILD WORK MODEL RUNS   (from tools/bench.sh)
set -eu
if [ "$(id -u)" = 0 ] && [ "${QN_BENCH_PRIVATE_RUN:-}" != 1 ]; then
    exec env QN_BENCH_PRIVATE_RUN=1 unshare --mount sh -c \
        'mount -t tmpfs tmpfs /run && exec sh "$0" "$@"' "$0" "$@"
fi
BUILD=$1 WORK=$2 MODEL=$3 RUNS=$4
APP=$BUILD/stage/sbin/quarnel-printer-app
INKFILTER=$BUILD/filter/inkfilter
TESTPAGE=$BUILD/tools/testpage/testpage
RUNSTAT=$BUILD/tools/runstat/runstat
PAPERINF=$WORK/qn${MODEL}paperinf
APPWORK=$WORK/app
rm -rf "$APPWORK"
mkdir -p "$APPWORK/out" "$APPWORK/tmp"
export TMPDIR=$APPWORK/tmp

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

PAGE=$APPWORK/page.ppm
"$TESTPAGE" --paperinf "$PAPERINF" --paper A4 --resolution Normal -o "$PAGE"
"$BUILD/printer-app/pwgsheet" A4 Normal "$PAGE" "$APPWORK/page.pwg"
# The resource file the application writes for the job.
RC=$APPWORK/qn${MODEL}rc
sed -e "s/^PaperType=.*/PaperType=A4/" -e "s/^RResolution=.*/RResolution=Normal/" \
    -e "s/^ColorOrMono=.*/ColorOrMono=Color/" -e "s/^Copies=.*/Copies=1/" \
    -e "s/^Collate=.*/Collate=OFF/" "$BUILD/data/models/$MODEL/inf/qn${MODEL}rc" >"$RC"

PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$APP" server -o server-port="$PORT" -o state-file="$APPWORK/state/app.state" \
    -o spool-directory="$APPWORK/spool" -o log-file="$APPWORK/server.log" \
    -o auth-service=none &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null || true; wait "$SERVER" 2>/dev/null || true' EXIT
# A sub-command that finds no server starts one of its own: wait for the
# socket to take connections first.
SOCKET=$( [ "$(id -u)" = 0 ] && echo /run/quarnel-printer-app.sock || echo "$TMPDIR/quarnel-printer-app$(id -u).sock")
tries=0
until python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' "$SOCKET" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || { echo "the server did not start (log: $APPWORK/server.log)" >&2; exit 1; }
    sleep 0.1
done
"$APP" add -d bench -m "$MODEL" -v "file://$APPWORK/out" >/dev/null

: >"$APPWORK/runs-app"
: >"$APPWORK/runs-alone"
run=0
while [ "$run" -lt "$RUNS" ]; do
    OUT=$APPWORK/out/page.pwg.prn
    rm -f "$OUT"
    START=$(date +%s.%N)
    JOB=$("$APP" submit -d bench -o media=iso_a4_210x297mm -o printer-resolution=600dpi \
        -o print-quality=3 -o print-color-mode=color "$APPWORK/page.pwg")
    ID=${JOB##*-}
    until STATE=$("$APP" jobs -d bench | awk -v id="$ID" '$1 == id { print $2 }') &&
        [ "$STATE" = completed ] || [ "$STATE" = aborted ] || [ "$STATE" = canceled ]; do
        sleep 0.05
    done
    [ "$STATE" = completed ] || { echo "job $JOB: $STATE (log: $APPWORK/server.log)" >&2; exit 1; }
    END=$(stat -c %.9Y "$OUT")
    echo "$START $END" | awk '{ printf "%.3f\n", $2 - $1 }' >>"$APPWORK/runs-app"
    "$RUNSTAT" -o "$APPWORK/alone.prn" -- "$INKFILTER" -pi "$PAPERINF" -rc "$RC" "$PAGE" 2>/dev/null |
        awk '{ print $1 }' >>"$APPWORK/runs-alone"
    cmp -s "$APPWORK/alone.prn" "$OUT" ||
        { echo "job $JOB: the application's stream is not inkfilter's" >&2; exit 1; }
    run=$((run + 1))
done

SAPP=$(median <"$APPWORK/runs-app")
SALONE=$(median <"$APPWORK/runs-alone")
echo
echo "quarnel-printer-app: one A4 chart page at Normal, colour, as a PWG raster job (submit to the last byte in the file device), model $MODEL, median of $RUNS runs"
printf '%-24s %9s %12s %9s\n' row "s job" "s inkfilter" overhead
awk -v a="$SAPP" -v i="$SALONE" 'BEGIN {
    printf "%-24s %9.3f %12.3f %8.1f%%\n", "pwg-raster normal color", a, i, (i > 0 ? (a / i - 1) * 100 : 0) }'
rm -rf "$APPWORK/out" "$APPWORK/spool" "$APPWORK/page.pwg" "$PAGE" "$APPWORK/alone.prn"
