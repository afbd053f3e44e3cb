#!/bin/sh
# SPDX-License-Identifier: MIT
# Shows trackdeck at work on a virtual drive: on the classic library, the
# fakecd emulator standing in for the kernel's CD-ROM driver; on the
# compatibility library, which opens no real drive, a folder of MP3 tracks.
# Usage: demo/trackdeck.sh BUILD_DIR
set -u

build=${1:?usage: demo/trackdeck.sh BUILD_DIR}
trackdeck=$build/trackdeck/trackdeck
fakecd=$build/testtools/fakecd/libfakecd.so
probe=$build/testtools/probe/probe
for file in "$trackdeck" "$fakecd" "$probe"; do
	if [ ! -e "$file" ]; then
		echo "demo/trackdeck.sh: build first (make build): no $file" >&2
		exit 1
	fi
done

. "$(dirname "$0")/environment.sh"
# The folder drive's discs, under their short names.
work=$build/demo-drive
rm -rf "$work"
trap 'rm -rf "$work" "$XDG_RUNTIME_DIR"' EXIT

# The classic library reports 1.2.15, the compatibility library 1.2.50 on.
classic() {
	case $("$probe") in
	1.2.[0-4][0-9]|1.2.[0-9]) return 0;;
	*) return 1;;
	esac
}

# S seconds of silence (44.1 kHz, 16 bits, stereo) as the MP3 track FILE;
# from a WAV file, as lame warns about raw input.
silence() {
	python3 -c 'import sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(bytes(int(sys.argv[2]) * 44100 * 4))' "$work/silence.wav" "$1" &&
	    lame --quiet "$work/silence.wav" "$2"
}

# On the real clock, so that every sleep takes its time as on a drive, and
# line-buffered, as on a terminal, so that a complaint comes after the lines
# printed before it even when this goes through a pipe.  On the folder drive
# the sound goes nowhere (the dummy audio driver).
if classic; then
	# Drive 0: three audio tracks (3:25, 2:56, 3:55) and a data track;
	# drive 1: empty.
	disc='15375,13200,17625,4800d;empty'
	no_disc='1 -play'
	drives() {
		env LD_PRELOAD="$fakecd" FAKECD_DRIVES="$disc" FAKECD_CLOCK=real \
		    SDL_CDROM=/dev/fakecd0:/dev/fakecd1 "$@"
	}
	echo "trackdeck on a virtual drive of the classic library."
else
	# The folder drive: three audio tracks (1:05, 0:30, 0:45) and a data
	# track; the compatibility library keeps a single drive, so the tray
	# with no disc is an empty folder.
	mkdir -p "$work/disc" "$work/empty"
	silence 65 "$work/disc/track01.mp3"
	silence 30 "$work/disc/track02.mp3"
	silence 45 "$work/disc/track03.mp3"
	echo data > "$work/disc/track04.dat"
	folder=$work/disc
	no_disc='-play'
	drives() {
		env SDL12COMPAT_FAKE_CDROM_PATH="$folder" SDL_AUDIODRIVER=dummy \
		    "$@"
	}
	echo "trackdeck on a folder of MP3 tracks, the compatibility library's drive."
	echo "It numbers the tracks from 0 and keeps a single drive."
fi
run() {
	echo "\$ trackdeck $*"
	drives stdbuf -oL "$trackdeck" "$@"
	echo "(exit status $?)"
	echo
}

echo "Every run starts afresh, with the disc stopped; the drive list comes"
echo "first, the drive's status last."
echo
run -list
echo "Play from the second entry of the table (index 1), pause after 2.5 seconds:"
run -list -play 1 -sleep 2500 -pause
echo "Play 40 seconds into the first track, pause, wait, and look:"
run -play 0 3000 -sleep 1000 -pause -sleep 1500 -list
echo "Pause and resume: the position holds while paused:"
run -play 2 -sleep 1000 -pause -sleep 1000 -resume -sleep 1000
if classic; then
	echo "Drive 1 has no disc:"
else
	echo "A drive with no disc (an empty folder):"
	folder=$work/empty
fi
run $no_disc
folder=$work/disc
echo "Eject opens the tray:"
run -play -eject -list
echo "A word that is no command ends the run with the usage text:"
run -play -LIST
