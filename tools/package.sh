#!/bin/sh
# make package: builds the Debian package quarnel-qx-driver_<version>_<arch>.deb
# in BUILD (default build-package/) and prints its path.
#
# The tree is a Release build of its own, configured with the paths of the
# installed system compiled in (programs under /usr, the model files under
# /usr/local/Quarnel/Printer, the CUPS directories of cups-config) and with
# Debian's build flags (dpkg-buildflags, all hardening on). No tests are
# built in it: they need the paths of a test build (make test). CPack installs
# the tree into a staging directory of BUILD and packs it; nothing is
# installed onto this machine.
# Usage: tools/package.sh [BUILD]   (JOBS=N for the build's parallel jobs)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build-package}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$JOBS" -gt 8 ] && JOBS=8

for tool in dpkg-buildflags dpkg-shlibdeps dpkg-deb; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "package: $tool not found (install dpkg-dev)" >&2
        exit 1
    }
done

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)

mkdir -p "$BUILD"
LOG=$BUILD/package.log
# Release's -O3 comes after the flags' -O2 on every compile line, so the
# package's programs are optimised as the benchmark's are.
if ! { cmake --preset package -B "$BUILD" \
        -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" &&
    cmake --build "$BUILD" -j "$JOBS" &&
    (cd "$BUILD" && cpack -G DEB); } >"$LOG" 2>&1; then
    cat "$LOG" >&2
    echo "package: the build failed (log: $LOG)" >&2
    exit 1
fi
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$LOG"
