#!/bin/bash
# SPDX-License-Identifier: MIT
# contents.sh DEB_DIR ROOT VERSION NAME...: the package (unpacked in ROOT)
# holds each program, its manual and its completion, its changelog and
# copyright, and nothing else; its version is the build's, and its Depends
# names the package of each library that its programs load, and not Xlib's.
DEB_DIR=$1 ROOT=$2 VERSION=$3
shift 3
. "$(dirname "$0")/usage.sh"
deb=$(echo "$DEB_DIR"/sdl-console-tools_*.deb)
doc=usr/share/doc/sdl-console-tools
status=0

want=$({ shipped_files usr "$@" | sed 's|/man1/.*|&.gz|'
	echo "$doc/changelog.gz"; echo "$doc/copyright"; } | sort)
got=$(cd "$ROOT" && find . ! -type d | sed 's|^\./||' | sort)
[ "$got" = "$want" ] ||
    { printf 'FAIL package files:\n%s\nwanted:\n%s\n' "$got" "$want"; status=1; }

version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$VERSION" ] ||
    { echo "FAIL version $version, the build's is $VERSION"; status=1; }

# owner PATH: the package that installed the library at PATH, whichever
# side of the merged /usr the package database has it on.
owner()
{
	{ dpkg -S "$1" || dpkg -S "/usr$1" || dpkg -S "${1#/usr}"; } 2>/dev/null |
	    head -n 1 | cut -d: -f1
}

depends=$(dpkg-deb -f "$deb" Depends)
for name; do
	program=$ROOT/usr/bin/$name
	for lib in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
		path=$(ldd "$program" | awk -v lib="$lib" '$1 == lib { print $3 }')
		package=$(owner "$path")
		echo "$depends" | grep -qE "(^|[,|] *)$package( |,|\$)" && continue
		echo "FAIL $name loads $lib ($path, from ${package:-no package}), but Depends: $depends"
		status=1
	done
done
# blitpane links against SDL alone: it finds Xlib's calls in the library's.
if echo "$depends" | grep -qE "(^|[,|] *)libx11-6( |,|\$)"; then
	echo "FAIL Depends names libx11-6, which no program links against: $depends"
	status=1
fi
exit $status
