#!/bin/bash
# SPDX-License-Identifier: MIT
# run.sh BUILD CHECK_RELEASES AUTOPKGTEST_RELEASES: runs `make check` of the
# committed tree (HEAD) in a fresh minimal chroot of each of CHECK_RELEASES,
# and the package's autopkgtest (BUILD's .deb, from `make package`) in one of
# each of AUTOPKGTEST_RELEASES.
# The chroots come from the host's Debian mirror; the logs stay in
# BUILD/releases. Fails if any leg fails. As root.
set -u
here=$(dirname "$(realpath "$0")")
top=$(dirname "$here")
CHECK_RELEASES=$2 AUTOPKGTEST_RELEASES=$3

[ "$(id -u)" -eq 0 ] || { echo "run.sh: needs root, to mount and chroot" >&2; exit 1; }
mkdir -p "$1" || exit 1
work=$(realpath "$1")/releases
head=$(git -C "$top" rev-parse HEAD) || exit 1
debs=("$(realpath "$1")"/sdl-console-tools_*_*.deb)
[ -f "${debs[0]}" ] && [ ${#debs[@]} -eq 1 ] ||
    { echo "run.sh: want one package in $1 (make package)" >&2; exit 1; }
failed=0
# A leg ended by Ctrl-C ends the run; its chroot is removed by the next one.
trap 'exit 130' INT
trap 'exit 143' TERM

# bootstrap RELEASE: a minimal system of RELEASE as a tarball, its package
# lists kept for the tests' apt runs.
bootstrap()
{
	# A throwaway system: dpkg need not sync every file it unpacks, which
	# halves make deps's install there.
	local opts=(--variant=minbase --include=make --skip=cleanup/apt/lists
	    --dpkgopt=force-unsafe-io)
	# unstable's Release file is refreshed daily and may be past its
	# Valid-Until on a machine's clock; the setting stays in the chroot.
	[ "$1" = unstable ] && opts+=(--aptopt='Acquire::Check-Valid-Until "false"')
	mmdebstrap "${opts[@]}" "$1" "$work/$1/system.tar" "$mirror"
}

# unpack RELEASE DIR: a fresh copy of RELEASE's system in DIR.
unpack()
{
	mkdir "$2" && tar -x -C "$2" -f "$work/$1/system.tar"
}

. "$here/legs.sh"

# ctest_summary LOG: the summaries of the ctest runs in LOG, or the end of
# LOG when none ran.
ctest_summary()
{
	grep -E 'tests passed|Total Test time|The following tests|^[[:space:]]+[0-9]+ - |Errors while running CTest' \
	    "$1" |
	    sed 's/^/   /' | grep . || tail -n 20 "$1"
}

# check RELEASE: the README's `make check` in a clean clone of HEAD, as
# root with no standard input, in a fresh chroot of RELEASE, of what can
# differ there: every table in the sanitizer build, and in the plain build
# memcheck and the package.  The AFL++ runs fuzz the same command lines as
# on the host with the same expectation; the random command lines still run
# on RELEASE's library.
check()
{
	local root=$work/$1/check-root log=$work/$1/check.log status
	unpack "$1" "$root" &&
	    git clone -q "$top" "$root/root/src" &&
	    git -C "$root/root/src" checkout -q --detach "$head" || return 1
	leg "$1: make check in a fresh chroot" "$log" \
	    bash "$here/chroot.sh" "$root" chroot "$root" env -i HOME=/root \
	    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
	    sh -c 'cd /root/src &&
		exec make check FUZZ=no DESKTOPDEPS= "PLAINTESTS=^(memcheck|package)-"'
	status=$?
	ctest_summary "$log"
	for t in build build-san; do
		cp "$root/root/src/$t/Testing/Temporary/LastTest.log" \
		    "$work/$1/LastTest-$t.log" 2>/dev/null
	done
	remove "$root" && return $status
}

# autopkgtest_in RELEASE: the package's autopkgtest in a fresh chroot of
# RELEASE, with the tests of HEAD.
autopkgtest_in()
{
	local root=$work/$1/autopkgtest-root log=$work/$1/autopkgtest.log status
	unpack "$1" "$root" || return 1
	leg "$1: autopkgtest of $(basename "${debs[0]}")" "$log" \
	    bash "$here/chroot.sh" "$root" autopkgtest \
	    --summary-file "$work/$1/autopkgtest.summary" "${debs[0]}" \
	    "$work/source/" -- chroot "$root"
	status=$?
	sed 's/^/   /' "$work/$1/autopkgtest.summary" 2>/dev/null | grep . ||
	    tail -n 20 "$log"
	remove "$root" && return $status
}

setup releases
mkdir "$work/source" || exit 1
git -C "$top" archive "$head" | tar -x -C "$work/source" || exit 1
for release in $(printf '%s\n' $AUTOPKGTEST_RELEASES $CHECK_RELEASES | sort -u); do
	mkdir "$work/$release" || exit 1
	log=$work/$release/mmdebstrap.log
	leg "$release: a minimal system" "$log" bootstrap "$release" ||
	    { tail -n 20 "$log"; failed=1; continue; }
	case " $AUTOPKGTEST_RELEASES " in
	*" $release "*) autopkgtest_in "$release" || failed=1 ;;
	esac
	case " $CHECK_RELEASES " in
	*" $release "*) check "$release" || failed=1 ;;
	esac
	rm -f "$work/$release/system.tar"
done
verdict releases
