#!/bin/bash
# SPDX-License-Identifier: MIT
# reproducible.sh ONE TWO: two builds of the same tree made the same .deb
# files, byte for byte.  Where they differ but the packages installed for
# the builds changed between them (an upgrade on the way), that is said and
# the test skips: the difference may be theirs, not the tree's.
ONE=$1 TWO=$2
. "$(dirname "$0")/../lib/skip.sh"
one=$(cd "$ONE" && ls *.deb) two=$(cd "$TWO" && ls *.deb)
[ -n "$one" ] && [ "$one" = "$two" ] ||
    { printf 'FAIL packages:\n%s\nand:\n%s\n' "$one" "$two"; exit 1; }

# environment DIR: the fields of DIR's .buildinfo that tell what the build
# ran with; the others are the date, the path, the variables package.sh
# varies on purpose and the checksums of the packages compared here.
environment()
{
	awk '/^[^ ]/ { keep = /^(Build-(Origin|Architecture|Tainted-By)|Installed-Build-Depends):/ }
	    keep' "$1"/*.buildinfo
}

differ=
for deb in $one; do
	cmp -s "$ONE/$deb" "$TWO/$deb" || differ="$differ $deb"
done
[ -z "$differ" ] && exit 0
changed=$(diff <(environment "$ONE") <(environment "$TWO"))
if [ -n "$changed" ]; then
	skip "build environment changed between the two builds:
$changed
and these differ:$differ"
fi
for deb in $differ; do
	echo "FAIL $deb differs; the members that differ:"
	diff <(dpkg-deb -c "$ONE/$deb") <(dpkg-deb -c "$TWO/$deb")
	rm -rf "$ONE/x" "$TWO/x"
	dpkg-deb -R "$ONE/$deb" "$ONE/x" && dpkg-deb -R "$TWO/$deb" "$TWO/x" &&
	    diff -rq "$ONE/x" "$TWO/x"
done
exit 1
