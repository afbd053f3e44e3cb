# SPDX-License-Identifier: MIT
# Sourced by the demos: their runs get the environment the tests give theirs
# (tests/lib/libraries.py), so that they show the same on every desktop and
# in a bare shell: a runtime folder of their own, which the demo removes at
# its end, and nothing inherited that tests/lib/inherited names (library
# settings, a display, a desktop session, a sound server).
inherited=$(sed '/^#/d' "$(dirname "$0")/../tests/lib/inherited") || exit 1
for name in $(env | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)=.*/\1/p'); do
	for prefix in $inherited; do
		case $name in
		"$prefix"*) unset "$name" ;;
		esac
	done
done
unset inherited name prefix
# mktemp makes it 0700, as a runtime folder must be.
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/demo-runtime-XXXXXX") || exit 1
export XDG_RUNTIME_DIR
