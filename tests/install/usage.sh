# SPDX-License-Identifier: MIT
# Sourced by the install tests: what is shipped, a program's usage exit and
# the words it lists.
export LC_ALL=C

# shipped_files PREFIX NAME...: each program, its completion and its manual
# under PREFIX (no leading slash), sorted.
shipped_files()
{
	local prefix=$1 name
	shift
	for name; do
		echo "$prefix/bin/$name"
		echo "$prefix/share/bash-completion/completions/$name"
		echo "$prefix/share/man/man1/$name.1"
	done | sort
}

# usage_exit PROGRAM: run PROGRAM -x where both programs reach their usage
# exit, trackdeck on the compatibility library's empty virtual drive.
usage_exit()
{
	local empty
	empty=$(mktemp -d)
	LD_LIBRARY_PATH=$COMPAT_DIR SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy \
	    SDL12COMPAT_FAKE_CDROM_PATH=$empty "$1" -x 2>&1 >/dev/null
	rmdir "$empty"
}

# usage_words PROGRAM: the command words or options its usage text lists.
usage_words()
{
	usage_exit "$1" | grep -oE '(^|[[:space:][])-[a-z]+' |
	    sed -E 's/^[^-]+//' | sort
}
