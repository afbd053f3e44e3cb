# SPDX-License-Identifier: MIT
# Sourced by the demos: their runs get the environment the tests give theirs
# (tests/lib/libraries.py), so that they show the same on every desktop and
# in a bare shell: a runtime folder of their own, which the demo removes at
# its end, and no library settings, display, desktop session or sound server
# inherited from the shell that started them.
for name in $(env | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)=.*/\1/p'); do
	case $name in
	SDL*|FAKECD_*|LD_PRELOAD|LD_LIBRARY_PATH|DISPLAY|WAYLAND_*|XDG_*|\
	XAUTHORITY|DBUS_*|PULSE_*|PIPEWIRE_*|JACK_*|ALSA_*|AUDIODEV|AUDIODRIVER)
		unset "$name" ;;
	esac
done
# mktemp makes it 0700, as a runtime folder must be.
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/demo-runtime-XXXXXX") || exit 1
export XDG_RUNTIME_DIR
