#!/bin/bash
# SPDX-License-Identifier: MIT
# architectures.sh BUILD ARCHITECTURES CHECK_ARCHITECTURES: the binary package
# of each of ARCHITECTURES (Debian's names), as that architecture's users
# install it, and its case tables run on it; and `make check` natively in a
# fresh chroot of each of CHECK_ARCHITECTURES that this processor runs.
#
# A leg is a fresh chroot of the host's architecture, of bookworm (trixie
# for riscv64, which bookworm lacks), with the other architecture added to
# dpkg.  In it, from a clean clone of HEAD:
#  - the package is cross-built (dpkg-buildpackage -a ARCH) and lintian
#    looks at it;
#  - it is installed with apt, which brings that architecture's SDL 1.2;
#  - the test tools preloaded into the programs (fakecd, sdlfault) and the
#    library probe are cross-built the way the package is, xpresses natively;
#  - the autopkgtest's case tables run on the installed programs, which the
#    kernel hands to qemu-user where this processor cannot run them.
# The harness, apt, dpkg and Xvfb stay native: under emulation they took
# most of a leg's time.  The emulation is registered in a binfmt_misc of the
# leg's own user namespace, so no other process on the machine sees it and
# it ends with the leg.
# The chroots come from the host's Debian mirror; the logs stay in
# BUILD/architectures.  Fails if any leg fails.  As root.
set -u
here=$(dirname "$(realpath "$0")")
top=$(dirname "$here")

# qemu-user's name for each architecture this processor cannot run.
declare -A QEMU=([arm64]=aarch64 [armhf]=arm [s390x]=s390x
    [ppc64el]=ppc64le [riscv64]=riscv64)
# The release a leg runs on, where it is not bookworm.
declare -A RELEASE=([riscv64]=trixie)
# What every leg needs of its own architecture: the tools that build the
# package and the test tools, and what the case tables run.
NATIVE="make git build-essential dpkg-dev debhelper cmake pkgconf lintian
    qemu-user-static python3 lame mount xvfb x11-apps x11-utils xdotool
    openbox wmctrl libx11-dev libxtst-dev"

# in_userns ARCH ROOT COMMAND... (re-run as this script): see emulated.
if [ "${1-}" = --in-userns ]; then
	arch=$2 root=$3 fifo=$4
	shift 4
	read -r _ <"$fifo" || exit 1
	if [ -n "${QEMU[$arch]-}" ]; then
		conf=$root/usr/lib/binfmt.d/qemu-${QEMU[$arch]}.conf
		mkdir -p "$root.binfmt" &&
		    mount -t binfmt_misc binfmt_misc "$root.binfmt" || exit 1
		# The interpreter as the chroot has it; F opens it now.
		sed "s|:/usr/|:$root/usr/|" "$conf" >"$root.binfmt/register" ||
		    { echo "architectures.sh: cannot register $conf" >&2; exit 1; }
	fi
	exec bash "$here/chroot.sh" "$root" "$@"
fi

[ "$(id -u)" -eq 0 ] ||
    { echo "architectures.sh: needs root, to mount and chroot" >&2; exit 1; }
mkdir -p "$1" || exit 1
work=$(realpath "$1")/architectures
ARCHITECTURES=$2 CHECK_ARCHITECTURES=$3
head=$(git -C "$top" rev-parse HEAD) || exit 1
failed=0
leg_root=
# On every end, Ctrl-C and SIGTERM too, the chroot of the leg under way goes.
trap end_leg EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

. "$here/legs.sh"

# in_chroot ROOT SCRIPT: runs the shell SCRIPT as root in ROOT, with no
# environment but the one a login has, in the source tree.
in_chroot()
{
	bash "$here/chroot.sh" "$1" chroot "$1" env -i HOME=/root \
	    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
	    sh -euxc "cd /root/src; $2"
}

# emulated ARCH ROOT SCRIPT: in_chroot in a user namespace of the leg's own
# (every user and group as they are), with a network namespace of its own
# (so that it may mount /sys) and a binfmt_misc of its own, in which ARCH's
# programs run through the chroot's qemu-user.
emulated()
{
	local fifo=$2.go pid status
	rm -f "$fifo" && mkfifo "$fifo" || return 1
	unshare --user --net --mount --propagation private \
	    bash "$0" --in-userns "$1" "$2" "$fifo" chroot "$2" env -i \
	    HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
	    ${4+"$4"} sh -euxc "cd /root/src; $3" &
	pid=$!
	# The namespace's IDs are set from outside it, by its owner, once it
	# is there.
	while [ "$(readlink "/proc/$pid/ns/user")" = "$(readlink /proc/self/ns/user)" ]; do
		kill -0 "$pid" 2>/dev/null || { wait "$pid"; return 1; }
		sleep 0.1
	done
	echo "0 0 4294967295" >"/proc/$pid/uid_map" &&
	    echo "0 0 4294967295" >"/proc/$pid/gid_map" &&
	    echo go >"$fifo" || { kill "$pid"; wait "$pid"; return 1; }
	wait "$pid"
	status=$?
	rm -f "$fifo"
	return $status
}

# system RELEASE ARCHES PACKAGES: a minimal system of RELEASE with PACKAGES,
# ARCHES its dpkg architectures, as a tarball made once a run; its name.
system()
{
	local tar=$work/systems/$1-${2//,/-}.tar
	if [ ! -f "$tar" ]; then
		mkdir -p "$work/systems" || return 1
		# In a mount namespace of its own, so that its mounts never
		# reach the host and end with it.
		leg "$1 ($2): a minimal system" "${tar%.tar}.log" \
		    unshare --mount --propagation private mmdebstrap \
		    --variant=minbase --architectures="$2" \
		    --include="$(echo $3 | tr ' ' ,)" --skip=cleanup/apt/lists \
		    "$1" "$tar" "$mirror" >&2 || { rm -f "$tar"; return 1; }
	fi
	echo "$tar"
}

# fresh RELEASE ARCHES DIR PACKAGES: a fresh copy of that system in DIR, with
# a clean clone of HEAD in /root/src.
fresh()
{
	local dir=$3 tar
	tar=$(system "$1" "$2" "$4") || return 1
	remove "$dir" && mkdir -p "$dir" || return 1
	leg_root=$dir
	tar -x -C "$dir" -f "$tar" &&
	    git clone -q "$top" "$dir/root/src" &&
	    git -C "$dir/root/src" checkout -q --detach "$head"
}

# end_leg: the leg's chroot removed, whichever way it ended.
end_leg()
{
	[ -z "$leg_root" ] || remove "$leg_root" || exit 1
	rmdir "$leg_root.binfmt" 2>/dev/null
	leg_root=
}

# The package of ARCH, cross-built and installed, and the test tools.
BUILD_SCRIPT='
arch=$1
apt-get install -y -q crossbuild-essential-$arch
apt-get build-dep -y -q -a $arch ./
dpkg-buildpackage -a $arch -b -us -uc
bash tests/install/lintian.sh /root
apt-get install -y -q /root/sdl-console-tools_*_$arch.deb libxtst-dev:$arch
# The classic library draws wrong colours on an X server of the other byte
# order (a big-endian program on a little-endian server): a leg of the other
# byte order has an X server of its own architecture, as a user has, and
# the keymap compiler with it (its compiled keymaps are in its byte order).
if [ "$(dpkg-architecture -a $arch -qDEB_HOST_ARCH_ENDIAN)" != \
    "$(dpkg-architecture -qDEB_BUILD_ARCH_ENDIAN)" ]; then
	apt-get install -y -q xvfb:$arch x11-xkb-utils:$arch
fi
# The compatibility library beside the classic one, where the release has it.
if apt-cache show libsdl1.2-compat:$arch 2>/dev/null | grep -q "^Version:"; then
	apt-get install -y -q libsdl1.2-compat:$arch
fi
dpkg-architecture -a $arch -c dh_auto_configure -B /root/tools -- -DBUILD_TESTING=ON
cmake --build /root/tools -j2 --target fakecd sdlfault probe statcheck emptyargv
# xpresses is a client of the native Xvfb: native, where paths.json has it.
xpresses=$(python3 -c "import json, sys; print(json.load(sys.stdin)[\"xpresses\"])" </root/tools/paths.json)
mkdir -p "$(dirname "$xpresses")"
cc -O2 -Wall -Wextra -o "$xpresses" testtools/xpresses/xpresses.c $(pkg-config --cflags --libs xtst x11)
'

# The case tables on the installed programs, and fakecd's stat records.
TABLES_SCRIPT='
LD_PRELOAD=$(python3 -c "import json, sys; print(json.load(sys.stdin)[\"fakecd\"])" </root/tools/paths.json) \
    FAKECD_DRIVES=4500 /root/tools/tests/trackdeck/statcheck
mkdir -p /tmp/autopkgtest
AUTOPKGTEST_TMP=/tmp/autopkgtest SDLTEST_PATHS=/root/tools/paths.json \
    sh debian/tests/case-tables
'

# cross ARCH: the package of ARCH, built and tested in a fresh leg.
cross()
{
	local arch=$1 release=${RELEASE[$1]-bookworm} root=$work/$1/root env=
	mkdir -p "$work/$arch" || return 1
	fresh "$release" "$(dpkg --print-architecture)" "$root" "$NATIVE" ||
	    return 1
	leg "$arch: the package cross-built, installed, and the test tools" \
	    "$work/$arch/build.log" in_chroot "$root" \
	    "set -- $arch; dpkg --add-architecture $arch; apt-get update -q; $BUILD_SCRIPT" ||
	    return 1
	cp "$root"/root/sdl-console-tools_*_"$arch".deb "$work/$arch/"
	# Mesa's JIT renderer (llvmpipe) draws nothing under qemu-arm; its
	# plain renderer draws what a user's does.
	[ "$arch" = armhf ] && env=GALLIUM_DRIVER=softpipe
	leg "$arch: the case tables on the installed programs" \
	    "$work/$arch/tables.log" emulated "$arch" "$root" "$TABLES_SCRIPT" $env
	status=$?
	grep -E '^(PASS|FAIL|SKIP|ok) ' "$work/$arch/tables.log" |
	    grep -v '^ok   ' | sed 's/^/   /'
	return $status
}

# check ARCH: the README's `make check` in a fresh chroot of ARCH.
check()
{
	local arch=$1 root=$work/check-$1/root status
	mkdir -p "$work/check-$arch" || return 1
	fresh bookworm "$arch" "$root" "make git" || return 1
	leg "$arch: make check in a fresh chroot" "$work/check-$arch/check.log" \
	    in_chroot "$root" "exec make check"
	status=$?
	grep -E 'tests passed|tests failed|^[[:space:]]+[0-9]+ - ' \
	    "$work/check-$arch/check.log" | sed 's/^/   /'
	for t in build build-san; do
		cp "$root/root/src/$t/Testing/Temporary/LastTest.log" \
		    "$work/check-$arch/LastTest-$t.log" 2>/dev/null
	done
	return $status
}

setup architectures
for arch in $ARCHITECTURES; do
	cross "$arch" || failed=1
	end_leg
done
for arch in $CHECK_ARCHITECTURES; do
	check "$arch" || failed=1
	end_leg
done
verdict architectures
