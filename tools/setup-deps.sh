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
[ -n "$missing" ] || exit 0

echo "Missing build dependencies:$missing" >&2
if [ "${QN_NO_INSTALL:-0}" != "1" ] && [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing them with apt-get (set QN_NO_INSTALL=1 to install them yourself):" >&2
    echo "    apt-get update && apt-get install -y$missing" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q $missing
else
    echo "Install them with:" >&2
    echo "    sudo apt-get install$missing" >&2
    exit 1
fi
