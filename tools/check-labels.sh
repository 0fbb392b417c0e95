#!/bin/sh
# Checks the ctest labels of a configured and built tree: every test carries
# one of the kind labels, so that a run by label (ctest -L unit) leaves no
# test out unseen, and no test carries a label that is not in the list.
# Usage: tools/check-labels.sh BUILD_DIR KIND_LABEL... -- LABEL...
#   (tests/CMakeLists.txt passes its lists: the kind labels, then all labels)
set -eu
BUILD=$1
shift
KINDS=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    KINDS="$KINDS${KINDS:+ }$1"
    shift
done
[ $# -gt 0 ] && shift
KNOWN="$*"
kind_regex="^($(echo $KINDS | tr ' ' '|'))\$"
status=0

# ctest -N -LE lists the tests that carry none of the kind labels.
unlabelled=$(cd "$BUILD" && ctest -N -LE "$kind_regex" | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -n "$unlabelled" ]; then
    echo "tests without one of the labels $KINDS (give them LABELS where they are added):"
    echo "$unlabelled" | sed 's/^/  /'
    status=1
fi

for label in $(cd "$BUILD" && ctest --print-labels | sed -n 's/^  //p'); do
    case " $KNOWN " in
        *" $label "*) ;;
        *)
            echo "unknown test label $label (the labels are: $KNOWN; tests/CMakeLists.txt lists them)"
            status=1
            ;;
    esac
done
[ $status -ne 0 ] || echo "test labels: every test has one of $KINDS"
exit $status
