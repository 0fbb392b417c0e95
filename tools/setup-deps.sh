#!/bin/sh
# Makes sure the build dependencies are present. When some are missing it
# says which; as root on Debian it then installs them with apt-get, unless
# QN_NO_INSTALL=1 asks it to only name them (the build then stops).
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v c++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
[ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
[ -f /usr/include/png.h ] || missing="$missing libpng-dev"
# The CUPS driver and its tests: headers, the scheduler and cupsfilter, the
# client programs, the cups-filters renderers and Ghostscript.
[ -f /usr/include/cups/ppd.h ] || missing="$missing libcups2-dev"
[ -f /usr/include/cups/raster.h ] || missing="$missing libcupsimage2-dev"
[ -x /usr/sbin/cupsd ] && [ -x /usr/sbin/cupsfilter ] || missing="$missing cups"
[ -x /usr/bin/lp ] && [ -x /usr/bin/cupstestppd ] || missing="$missing cups-client"
[ -x /usr/lib/cups/filter/gstoraster ] && [ -x /usr/lib/cups/filter/pdftopdf ] || missing="$missing cups-filters"
command -v gs >/dev/null 2>&1 || missing="$missing ghostscript"
command -v groff >/dev/null 2>&1 || missing="$missing groff-base"  # renders the manual pages in the tests
# The Debian package (make package and its tests): dpkg-shlibdeps, dpkg-buildflags.
command -v dpkg-shlibdeps >/dev/null 2>&1 && command -v dpkg-buildflags >/dev/null 2>&1 \
    || missing="$missing dpkg-dev"
# The package's maintainer scripts (its life-cycle tests install it): ucf and debconf.
command -v ucf >/dev/null 2>&1 && command -v ucfq >/dev/null 2>&1 || missing="$missing ucf"
[ -f /usr/share/debconf/confmodule ] || missing="$missing debconf"
# The Printer Application quarnel-printer-app: PAPPL and PAM, libjpeg for
# its tests' pictures, and ipptool with CUPS' IPP suites for its conformance
# tests.
[ -f /usr/include/pappl/pappl.h ] || missing="$missing libpappl-dev"
[ -f /usr/include/security/pam_appl.h ] || missing="$missing libpam0g-dev"
[ -f /usr/include/jpeglib.h ] || missing="$missing libjpeg-dev"
[ -x /usr/bin/ipptool ] && [ -f /usr/share/cups/ipptool/ipp-everywhere.test ] \
    || missing="$missing cups-ipp-utils"
# Wanted, not needed: the tests that use them are skipped without them (and
# fail under CI=true), so their absence never stops the build. The package
# test lints the package with lintian; the Printer Application's web page is
# tested in headless Chromium, its DNS-SD with a private D-Bus bus and
# avahi-daemon in a network namespace.
optional=""
command -v lintian >/dev/null 2>&1 || optional="$optional lintian"
[ -x /usr/bin/chromium ] || optional="$optional chromium"
[ -x /usr/bin/chromedriver ] || optional="$optional chromium-driver"
[ -x /usr/sbin/avahi-daemon ] || optional="$optional avahi-daemon"
[ -x /usr/bin/avahi-browse ] || optional="$optional avahi-utils"
[ -x /usr/bin/dbus-daemon ] && [ -x /usr/bin/dbus-send ] || optional="$optional dbus"
[ -x /usr/sbin/ip ] || optional="$optional iproute2"
# The package test checks the Printer Application's unit with systemd-analyze.
[ -x /usr/bin/systemd-analyze ] || optional="$optional systemd"
# A Clang build (QN_CXX=clang++, as the CI's second build and the fuzz build
# use) also needs the sanitizer and libFuzzer runtimes.
case "${QN_CXX:-}" in
    *clang*)
        command -v "$QN_CXX" >/dev/null 2>&1 || missing="$missing clang"
        ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 \
            || missing="$missing libclang-rt-dev"
        ;;
esac
[ -n "$missing$optional" ] || exit 0

can_install=0
if [ "${QN_NO_INSTALL:-0}" != "1" ] && [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
    can_install=1
fi
if [ -z "$missing" ] && [ "$can_install" = "0" ]; then
    echo "Not installed:$optional (the tests that use it are skipped; sudo apt-get install$optional)" >&2
    exit 0
fi

[ -n "$missing" ] && echo "Missing build dependencies:$missing" >&2
[ -n "$optional" ] && echo "Wanted for the tests:$optional" >&2
if [ "$can_install" = "1" ]; then
    echo "Installing them with apt-get (set QN_NO_INSTALL=1 to install them yourself):" >&2
    echo "    apt-get update && apt-get install -y$missing$optional" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q $missing $optional
else
    echo "Install them with:" >&2
    echo "    sudo apt-get install$missing$optional" >&2
    exit 1
fi
