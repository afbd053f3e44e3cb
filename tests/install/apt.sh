#!/bin/bash
# SPDX-License-Identifier: MIT
# apt.sh DEB_DIR SCRATCH COMPAT_DIR NAME...: apt-get installs the package in
# a throwaway copy of this system, an overlay over / in a mount namespace of
# its own: the programs run from the PATH, man finds their manuals,
# bash-completion loads their completion, the compatibility shim could take
# the classic library's place, and apt-get purge leaves nothing behind that
# the install and purge of an empty package, in the same copy, did not.
# Skips where it may not mount: not as root, or in a confined container;
# and while the system's own dpkg is busy or broken, as the copy would be.
DEB_DIR=$1 SCRATCH=$2 COMPAT_DIR=$3
shift 3
. "$(dirname "$0")/../lib/skip.sh"
if [ -z "${APT_SH_NAMESPACE-}" ]; then
	[ "$(id -u)" -eq 0 ] || skip "needs root to mount"
	# A dpkg run of the system's own would change the copy under the test.
	held=$(lslocks --noheadings --output PATH | grep -m1 '^/var/lib/dpkg/lock')
	[ -z "$held" ] || skip "the system's dpkg is at work ($held is held)"
	audit=$(dpkg --audit 2>&1)
	[ -z "$audit" ] || skip "the system's dpkg is not clean:
$audit"
	unshare --mount --propagation private true 2>/dev/null ||
	    skip "no mount namespace"
	exec env APT_SH_NAMESPACE=1 unshare --mount --propagation private \
	    bash "$0" "$DEB_DIR" "$SCRATCH" "$COMPAT_DIR" "$@"
fi

rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"
mount -t tmpfs tmpfs "$SCRATCH" || exit 1
upper=$SCRATCH/upper root=$SCRATCH/root
mkdir "$upper" "$SCRATCH/work" "$root"
mount -t overlay overlay \
    -o "lowerdir=/,upperdir=$upper,workdir=$SCRATCH/work" "$root" ||
    skip "no overlay over /"
mount --rbind /dev "$root/dev" && mount -t proc proc "$root/proc" || exit 1
mkdir -p "$root/tmp/package/disc"
cp "$DEB_DIR"/sdl-console-tools_*.deb "$root/tmp/package/" || exit 1
deb=$(cd "$root" && echo tmp/package/sdl-console-tools_*.deb)
status=0

# in_root COMMAND...: COMMAND in the copy, in a plain environment.
in_root()
{
	chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
	    LC_ALL=C DEBIAN_FRONTEND=noninteractive "$@" </dev/null
}

# expect WHAT WANT GOT: one finding.
expect()
{
	[ "$3" = "$2" ] && return
	printf 'FAIL %s:\n%s\nwanted:\n%s\n' "$1" "$3" "$2"
	status=1
}

# apt_get ARGUMENTS...: apt-get in the copy, its log shown on failure.
apt_get()
{
	in_root apt-get -y -q "$@" >"$SCRATCH/apt.log" 2>&1 && return
	cat "$SCRATCH/apt.log"
	echo "FAIL apt-get $*"
	exit 1
}

# files: every path in the copy's upper layer, that is every one that dpkg,
# apt and their hooks added or changed.
files()
{
	(cd "$upper" && find . -mindepth 1 | sed 's|^\./||' | sort)
}

# What an install and purge leave whatever the package (apt's and dpkg's
# hooks, other packages' triggers): an empty package's, as a baseline.
empty=$SCRATCH/empty
mkdir -p "$empty/DEBIAN"
printf '%s\n' 'Package: apt-sh-empty' 'Version: 1' 'Architecture: all' \
    'Maintainer: nobody <nobody@localhost>' 'Description: nothing' \
    >"$empty/DEBIAN/control"
dpkg-deb --root-owner-group -b "$empty" "$root/tmp/package/empty.deb" >/dev/null ||
    exit 1
apt_get install ./tmp/package/empty.deb
apt_get purge apt-sh-empty
files >"$SCRATCH/baseline"

apt_get install "./$deb"

expect "programs on the PATH" "$(printf '/usr/bin/%s\n' "$@")" \
    "$(in_root sh -c 'for p; do command -v "$p"; done' sh "$@")"
expect "trackdeck on the compatibility library's empty drive" \
    "Drives available: 1
Drive 0:  \"/tmp/package/disc\"
Drive 0 status: tray empty
status 0" \
    "$(in_root env LD_LIBRARY_PATH="$COMPAT_DIR" SDL_AUDIODRIVER=dummy \
	SDL12COMPAT_FAKE_CDROM_PATH=/tmp/package/disc trackdeck -status 2>&1
	echo "status $?")"
usage=$(python3 -c 'from blitpane.texts import USAGE
print(USAGE % "blitpane", end="")') || exit 1
expect "blitpane's usage exit" "$usage
status 1" \
    "$(in_root env SDL_VIDEODRIVER=dummy blitpane -x 2>&1; echo "status $?")"

for name; do
	expect "man -w $name" "/usr/share/man/man1/$name.1.gz" \
	    "$(in_root man -w "$name" 2>&1)"
	# whatis reads the index that the package's man-db trigger brought up to date.
	expect "whatis $name" "$name (1)" "$(in_root whatis "$name" 2>&1 | cut -d' ' -f1,2)"
	# At a width outside 66 to 80, man keeps no formatted copy in /var/cache/man.
	expect "man $name's complaints" "" \
	    "$(in_root env MANPAGER=cat MANWIDTH=100 man "$name" 2>&1 >/dev/null)"
	expect "the completion that bash-completion loads for $name" \
	    "complete -F _$name $name" \
	    "$(in_root bash -c '. /usr/share/bash-completion/bash_completion
		_completion_loader "$1"; complete -p "$1"' bash "$name" 2>&1)"
done

# The compatibility shim conflicts with the classic library and provides it
# at a version of its own; known only where apt's lists are.
if in_root apt-cache show libsdl1.2-compat-shim >/dev/null 2>&1; then
	plan=$(in_root apt-get install -s -q libsdl1.2-compat-shim 2>&1)
	# Where the system's library is the compatibility one, it provides
	# the shim's name and apt has nothing to install.
	provided=$(in_root dpkg-query -W -f '${Provides}\n' |
	    grep -c 'libsdl1.2-compat-shim')
	if grep -q '^Remv sdl-console-tools' <<<"$plan" ||
	    { ! grep -q '^Inst libsdl1.2-compat-shim' <<<"$plan" &&
	    [ "$provided" -eq 0 ]; }; then
		printf 'FAIL installing the shim:\n%s\n' "$plan"
		status=1
	fi
else
	echo "apt knows no libsdl1.2-compat-shim: not tried in its place"
fi

apt_get purge sdl-console-tools
rm -r "$root/tmp/package"
expect "the package after purge" "" "$(in_root dpkg-query -W sdl-console-tools 2>/dev/null)"
# man-db's trigger adds pages to its index and leaves out-of-date entries to
# its daily run, which then drops the package's.
in_root setpriv --reuid man --regid man --init-groups mandb --quiet
for name; do
	expect "whatis $name after purge" "" "$(in_root whatis "$name" 2>/dev/null)"
done

# What purge left that the empty package's run did not: files beside the
# package tools' records, folders that were not there before, and anything
# named after the package or a program.
names=$(IFS='|'; echo "sdl-console-tools|$*")
expect "what purge left" "" "$(files | comm -13 "$SCRATCH/baseline" - |
    while read -r path; do
	case $path in
	var/lib/dpkg/*|var/lib/apt/*|var/cache/*|var/log/*) ;;
	*) [ -d "$upper/$path" ] && [ -d "/$path" ] || { echo "$path"; continue; } ;;
	esac
	echo "$path" | grep -E "$names"
    done)"
exit $status
