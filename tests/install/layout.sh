#!/bin/bash
# SPDX-License-Identifier: MIT
# layout.sh BUILD SCRATCH NAME...: an install into a staged prefix puts each
# program, its manual and its completion where they belong, and nothing else.
BUILD=$1 SCRATCH=$2
shift 2
. "$(dirname "$0")/usage.sh"
rm -rf "$SCRATCH"
DESTDIR=$SCRATCH cmake --install "$BUILD" --prefix /opt/sdltools >/dev/null ||
    exit 1
want=$(shipped_files opt/sdltools "$@")
got=$(cd "$SCRATCH" && find . -type f | sed 's|^\./||' | sort)
if [ "$got" != "$want" ]; then
	printf 'FAIL installed files:\n%s\nwanted:\n%s\n' "$got" "$want"
	exit 1
fi
for name; do
	[ -x "$SCRATCH/opt/sdltools/bin/$name" ] ||
	    { echo "FAIL bin/$name is not executable"; exit 1; }
done
