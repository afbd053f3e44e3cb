#!/bin/bash
# SPDX-License-Identifier: MIT
# chroot.sh ROOT COMMAND...: runs COMMAND while ROOT is ready to serve as a
# system's root: a mount point of its own (so that unshare works in it), with
# /proc, /sys, /dev and a fresh /tmp. The mounts are made in a mount namespace
# of its own, so that the host never sees them, and COMMAND runs in a process
# namespace of its own, so that no process it leaves behind outlives it. On
# every end, Ctrl-C and SIGTERM too, the processes left are killed and
# everything under ROOT is unmounted. Exits with COMMAND's status.
# chroot.sh --unmount ROOT: unmounts whatever is mounted under ROOT (a stale
# mount of an earlier run), and fails if anything stays.
set -u

# mounts_under DIR: the mount points at or under DIR, the deepest first.
mounts_under()
{
	findmnt -rn -o TARGET | awk -v d="$1" '$0 == d || index($0, d "/") == 1' |
	    sort -r
}

# unmount_under DIR: unmounts DIR and everything under it.
unmount_under()
{
	mounts_under "$1" | while read -r target; do
		# Lazily where a process killed a moment ago still holds it.
		umount "$target" 2>/dev/null || umount -l "$target"
	done
	[ -z "$(mounts_under "$1")" ] ||
	    { echo "chroot.sh: still mounted under $1" >&2; return 1; }
}

if [ "${1-}" = --unmount ]; then
	unmount_under "$(realpath "$2")"
	exit
fi
if [ "${1-}" != --in-namespace ]; then
	exec unshare --mount --propagation private \
	    bash "$0" --in-namespace "$(realpath "$1")" "${@:2}"
fi
root=$2
shift 2

finish()
{
	# unshare's end kills the first process of COMMAND's namespace, and
	# with it every process in there.
	[ -z "${child-}" ] || { kill -KILL "$child"; wait "$child"; } 2>/dev/null
	unmount_under "$root"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount --bind "$root" "$root" &&
    mount -t sysfs sysfs "$root/sys" &&
    mount --rbind /dev "$root/dev" &&
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp" || exit 1
# Under a shell that, as the namespace's first process, collects the
# processes orphaned in it; in the background, so that a signal to this
# script is handled at once, and as a job, so that SIGINT is not ignored there.
set -m
unshare --pid --fork --kill-child --mount-proc="$root/proc" \
    bash -c '"$@"; exit' bash "$@" &
child=$!
set +m
wait "$child"
status=$?
child=
exit $status
