#!/bin/sh
# SPDX-License-Identifier: MIT
# Shows blitpane on a virtual screen of its own: the gray ramp, with the frame
# picture stamped at the centre and the four corners, saved as a PNG.
# Usage: demo/blitpane.sh BUILD_DIR
set -u

build=${1:?usage: demo/blitpane.sh BUILD_DIR}
blitpane=$build/blitpane/blitpane
shot=$build/blitpane-demo.png
if [ ! -x "$blitpane" ]; then
	echo "demo/blitpane.sh: build first (make build): no $blitpane" >&2
	exit 1
fi

top=$(dirname "$0")/..
. "$top/demo/environment.sh"
work=$(mktemp -d)
xvfb=
program=
cleanup() {
	[ -n "$program" ] && kill -9 "$program" 2>/dev/null
	[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
	rm -rf "$work" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

fail() {
	echo "demo/blitpane.sh: $*" >&2
	exit 1
}

# Waits up to ten seconds for the shell command $1 to succeed.
await() {
	tries=0
	until eval "$1"; do
		tries=$((tries + 1))
		[ "$tries" -lt 200 ] || return 1
		sleep 0.05
	done
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
await '[ -s "$work/display" ]' || fail "Xvfb did not start"
DISPLAY=:$(cat "$work/display")
export DISPLAY

"$blitpane" &
program=$!

# The origin of blitpane's 640x480 window once it is on the screen.
origin() {
	xwininfo -root -children 2>/dev/null |
	    sed -n 's/.* 640x480+-*[0-9]*+-*[0-9]*  *+\([0-9]*\)+\([0-9]*\)$/\1 \2/p' |
	    head -n 1
}
await '[ -n "$(origin)" ]' || fail "no blitpane window"
set -- $(origin)
ox=$1 oy=$2

# The red values of the window's pixels X,Y given, from one dump of the
# screen; with -o FILE first, the window is saved as a PNG file too.
reds() {
	PYTHONPATH=$top/tests PYTHONDONTWRITEBYTECODE=1 \
	    SDLTEST_PATHS=$build/paths.json python3 "$top/demo/screen.py" \
	    "$ox" "$oy" "$@"
}

# Presses count once the ramp is up: its bottom row is light gray.
backdrop_up() {
	[ "$(reds 320,479)" -gt 200 ] 2>/dev/null
}
await backdrop_up || fail "the ramp did not show"

for press in "320 240" "0 0" "639 0" "0 479" "639 479"; do
	set -- $press
	xdotool mousemove $((ox + $1)) $((oy + $2)) click 1
done

# The last stamp is up when the picture's top left pixel shows white (the
# ramp never does) and its set pixel at (1, 5) black.
last_stamp_up() {
	[ "$(reds -o "$work/shot.png" 623,463 624,468)" = "255 0" ]
}
await last_stamp_up || fail "the stamps did not show"
mv "$work/shot.png" "$shot" || fail "cannot write $shot"

xdotool key q
wait "$program"
status=$?
program=
echo "blitpane stamped the centre and the four corners, then ended on a key press (exit status $status)."
echo "Screenshot: $shot"
