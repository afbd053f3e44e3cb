#!/bin/sh
# SPDX-License-Identifier: MIT
# Shows trackdeck at work on a virtual drive: the classic library, with the
# fakecd emulator standing in for the kernel's CD-ROM driver.
# Usage: demo/trackdeck.sh BUILD_DIR
set -u

build=${1:?usage: demo/trackdeck.sh BUILD_DIR}
trackdeck=$build/trackdeck/trackdeck
fakecd=$build/testtools/fakecd/libfakecd.so
if [ ! -x "$trackdeck" ] || [ ! -f "$fakecd" ]; then
	echo "demo/trackdeck.sh: build first (make build): no $trackdeck or $fakecd" >&2
	exit 1
fi

# Drive 0: three audio tracks (3:25, 2:56, 3:55) and a data track; drive 1: empty.
disc='15375,13200,17625,4800d;empty'

# On the real clock, so that every sleep takes its time as on a drive, and
# line-buffered, as on a terminal, so that a complaint comes after the lines
# printed before it even when this goes through a pipe.
run() {
	echo "\$ trackdeck $*"
	env LD_PRELOAD="$fakecd" FAKECD_DRIVES="$disc" FAKECD_CLOCK=real \
	    SDL_CDROM=/dev/fakecd0:/dev/fakecd1 stdbuf -oL "$trackdeck" "$@"
	echo "(exit status $?)"
	echo
}

echo "trackdeck on a virtual drive. Every run starts afresh, with the disc"
echo "stopped; the drive list comes first, the drive's status last."
echo
run -list
echo "Play from the second entry of the table (index 1), pause after 2.5 seconds:"
run -list -play 1 -sleep 2500 -pause
echo "Play 40 seconds into the first track, pause, wait, and look:"
run -play 0 3000 -sleep 1000 -pause -sleep 1500 -list
echo "Pause and resume: the position holds while paused:"
run -play 2 -sleep 1000 -pause -sleep 1000 -resume -sleep 1000
echo "Drive 1 has no disc:"
run 1 -play
echo "Eject empties the tray:"
run -play -eject -list
echo "A word that is no command ends the run with the usage text:"
run -play -LIST
