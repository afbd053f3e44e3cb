#!/bin/bash
# SPDX-License-Identifier: MIT
# reproducible.sh ONE TWO: two builds of the same tree made the same .deb
# files, byte for byte.
ONE=$1 TWO=$2
one=$(cd "$ONE" && ls *.deb) two=$(cd "$TWO" && ls *.deb)
[ -n "$one" ] && [ "$one" = "$two" ] ||
    { printf 'FAIL packages:\n%s\nand:\n%s\n' "$one" "$two"; exit 1; }
status=0
for deb in $one; do
	cmp -s "$ONE/$deb" "$TWO/$deb" && continue
	echo "FAIL $deb differs; the members that differ:"
	diff <(dpkg-deb -c "$ONE/$deb") <(dpkg-deb -c "$TWO/$deb")
	rm -rf "$ONE/x" "$TWO/x"
	dpkg-deb -R "$ONE/$deb" "$ONE/x" && dpkg-deb -R "$TWO/$deb" "$TWO/x" &&
	    diff -rq "$ONE/x" "$TWO/x"
	status=1
done
exit $status
