#!/bin/bash
# layout.sh BUILD SCRATCH NAME...: an install into a staged prefix puts each
# program, its manual and its completion where they belong, and nothing else.
BUILD=$1 SCRATCH=$2
shift 2
export LC_ALL=C
rm -rf "$SCRATCH"
DESTDIR=$SCRATCH cmake --install "$BUILD" --prefix /opt/sdltools >/dev/null ||
    exit 1
want=$(for name; do
	echo "opt/sdltools/bin/$name"
	echo "opt/sdltools/share/bash-completion/completions/$name"
	echo "opt/sdltools/share/man/man1/$name.1"
done | sort)
got=$(cd "$SCRATCH" && find . -type f | sed 's|^\./||' | sort)
if [ "$got" != "$want" ]; then
	printf 'FAIL installed files:\n%s\nwanted:\n%s\n' "$got" "$want"
	exit 1
fi
for name; do
	[ -x "$SCRATCH/opt/sdltools/bin/$name" ] ||
	    { echo "FAIL bin/$name is not executable"; exit 1; }
done
