#!/bin/bash
# SPDX-License-Identifier: MIT
# package.sh BUILD SCRATCH COMPAT_DIR NAME...: the .deb builds, names its
# runtime library, holds every file, and its programs run from a scratch root.
BUILD=$1 SCRATCH=$2 COMPAT_DIR=$3
shift 3
. "$(dirname "$0")/usage.sh"
rm -rf "$SCRATCH"
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$SCRATCH" >/dev/null ||
    exit 1
deb=$(echo "$SCRATCH"/*.deb)
[ -f "$deb" ] || { echo "FAIL no single package in $SCRATCH"; exit 1; }
status=0

depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
*'libsdl1.2debian (>= 1.2.15) | libsdl1.2-compat-shim'*) ;;
*) echo "FAIL Depends: $depends"; status=1 ;;
esac

root=$SCRATCH/root
dpkg -x "$deb" "$root"
want=$(shipped_files usr "$@")
got=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
[ "$got" = "$want" ] ||
    { printf 'FAIL package files:\n%s\n' "$got"; status=1; }

declare -A usage
usage[trackdeck]="Usage: $root/usr/bin/trackdeck [drive#] [command] [command] ...
Where 'command' is one of:
	-status
	-list
	-play [first_track] [first_frame] [num_tracks] [num_frames]
	-pause
	-resume
	-stop
	-eject
	-sleep <milliseconds>
"
usage[blitpane]="Usage: $root/usr/bin/blitpane [-bpp N] [-warp] [-hw] [-fullscreen]
"

# run LIBRARY_DIR NAME: the installed program's usage exit on that library.
run()
{
	local drive=$SCRATCH/drive code
	mkdir -p "$drive"
	LD_LIBRARY_PATH=$1 SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy \
	    SDL12COMPAT_FAKE_CDROM_PATH=$drive "$root/usr/bin/$2" -x \
	    >"$SCRATCH/out" 2>"$SCRATCH/err"
	code=$?
	: >"$SCRATCH/want-out"
	[ "$2" = trackdeck ] &&
	    printf 'Drives available: 1\nDrive 0:  "%s"\n' "$drive" >"$SCRATCH/want-out"
	printf '%s' "${usage[$2]}" >"$SCRATCH/want-err"
	if [ "$code" != 1 ] || ! cmp -s "$SCRATCH/out" "$SCRATCH/want-out" ||
	    ! cmp -s "$SCRATCH/err" "$SCRATCH/want-err"; then
		echo "FAIL $2 on ${1:-the classic library}: status $code"
		diff "$SCRATCH/want-out" "$SCRATCH/out"
		diff "$SCRATCH/want-err" "$SCRATCH/err"
		status=1
	fi
}

for name; do
	run "$COMPAT_DIR" "$name"
	# The classic library has no virtual drive for trackdeck.
	[ "$name" = blitpane ] && run "" blitpane
done
exit $status
