#!/bin/sh
# make package-check: builds the Debian package (tools/package.sh) and has
# piuparts, Debian's installation tester, install, remove and purge it in a
# fresh Debian tree of this machine's release (debootstrap, with the
# package's dependencies from the archive), checking that purging leaves
# nothing behind. It takes minutes and downloads the base system, so make
# test does not run it; the life cycle tests of make test (tests/package/)
# cover install, upgrade, remove and purge on this system's own tree.
#
# The archive is the one this machine's apt uses for its release (set
# QN_PIUPARTS_MIRROR and QN_PIUPARTS_SUITE to choose another). Runs as root.
# Usage: tools/package-check.sh [BUILD]   (default build-package/; the log
# is BUILD/piuparts.log)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build-package}

command -v piuparts >/dev/null 2>&1 || {
    echo "package-check: piuparts not found (apt-get install piuparts)" >&2
    exit 1
}
[ "$(id -u)" = "0" ] || {
    echo "package-check: piuparts builds its Debian tree as root (run with sudo)" >&2
    exit 1
}

deb=$(sh tools/package.sh "$BUILD")
. /etc/os-release
suite=${QN_PIUPARTS_SUITE:-$VERSION_CODENAME}
mirror=${QN_PIUPARTS_MIRROR:-$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(TARGET_OF)' |
    awk -v suite="$suite" '$2 == suite && $3 == "deb" { print $1; exit }')}
if [ -z "$mirror" ]; then
    echo "package-check: apt has no archive for $suite (set QN_PIUPARTS_MIRROR)" >&2
    exit 1
fi

log=$BUILD/piuparts.log
echo "package-check: piuparts on $deb ($suite), log in $log" >&2
# The package is in no archive, so there is no earlier version to upgrade
# from there.
if piuparts --distribution="$suite" --mirror="$mirror main" --no-upgrade-test \
        --log-file="$log" "$deb" >/dev/null 2>&1; then
    grep " PASS: " "$log" | sed "s/^[^ ]* INFO: //"
else
    status=$?
    tail -n 40 "$log" >&2
    echo "package-check: piuparts failed (log: $log)" >&2
    exit "$status"
fi
