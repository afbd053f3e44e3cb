# SPDX-License-Identifier: MIT
# What run.sh, architectures.sh and drives.sh share; sourced by each, with
# $here (this folder) and $top (the source tree) set.

# remove DIR: removes DIR, once nothing is mounted under it, and never
# anything on another file system.
remove()
{
	[ -e "$1" ] || return 0
	bash "$here/chroot.sh" --unmount "$1" && rm -rf --one-file-system "$1"
}

# leg NAME LOG COMMAND...: runs COMMAND with its output in LOG, and says how
# long it took and how it ended, with the end of LOG when it failed.
leg()
{
	local name=$1 log=$2 start=$SECONDS status
	shift 2
	echo "== $name (log: ${log#"$top"/})"
	"$@" >"$log" 2>&1 </dev/null
	status=$?
	if [ $status -eq 0 ]; then
		echo "== $name: passed in $((SECONDS - start)) s"
	else
		echo "== $name: FAILED (status $status) in $((SECONDS - start)) s"
		tail -n 25 "$log" | sed 's/^/   /'
	fi
	return $status
}

# mirror: the Debian archive that the host's apt takes its own release
# from, whichever form its sources are written in.
mirror()
{
	apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' \
	    "Codename: $(. /etc/os-release && echo "$VERSION_CODENAME")" |
	    head -n 1 | grep . ||
	    { echo "$(basename "$0"): no Debian mirror in /etc/apt" >&2; return 1; }
}

# setup NAME: $work made anew and $mirror set, and the commit under test
# said with the mirror; exits where either fails.
setup()
{
	remove "$work" && mkdir -p "$work" && mirror=$(mirror) || exit 1
	echo "== $1: $(git -C "$top" rev-parse HEAD) from $mirror"
}

# verdict NAME: says whether any leg failed, and exits with $failed.
verdict()
{
	[ $failed -eq 0 ] || echo "== $1: FAILED"
	exit $failed
}
