#!/bin/bash
# SPDX-License-Identifier: MIT
# package.sh SOURCE SCRATCH: `make package` twice, into SCRATCH/one and
# SCRATCH/two/deeper, the second with another umask, time zone and locale;
# the first package is then unpacked into SCRATCH/root for the other tests.
SOURCE=$1 SCRATCH=$2
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"
# Nothing here joins the jobs of the make that runs the tests, and the date
# in the packages is debian/changelog's.
unset MAKEFLAGS MFLAGS MAKELEVEL SOURCE_DATE_EPOCH

# build DIR: make package into DIR, its log shown on failure.
build()
{
	make -C "$SOURCE" package BUILD="$1" >"$SCRATCH/log" 2>&1 && return
	tail -n 30 "$SCRATCH/log"
	echo "FAIL make package BUILD=$1"
	exit 1
}

build "$SCRATCH/one"
(umask 002; TZ=Asia/Kathmandu LC_ALL=C.UTF-8 build "$SCRATCH/two/deeper") ||
    exit 1
set -- "$SCRATCH"/one/sdl-console-tools_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL no single package: $*"; exit 1; }
dpkg -x "$1" "$SCRATCH/root"
