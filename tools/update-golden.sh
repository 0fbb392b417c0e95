#!/bin/sh
# Accepts the current output of inkfilter as the golden streams of the
# end-to-end tests: runs the golden test in a build directory (default
# build/) and copies the streams it wrote into tests/e2e/golden/. Review the
# change with git diff tests/e2e/golden/ before committing it.
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
cmake --build "$BUILD" --target e2e_tests
"$BUILD/tests/e2e/e2e_tests" --gtest_filter='E2eGoldenStream.*' >/dev/null || true
mkdir -p tests/e2e/golden
cp "$BUILD"/tests/e2e/golden-actual/*.hex tests/e2e/golden/
git --no-pager diff --stat -- tests/e2e/golden/ || true
echo "Golden streams updated from $BUILD; review them with: git diff tests/e2e/golden/"
