#!/bin/bash
# SPDX-License-Identifier: MIT
# completion.sh COMPAT_DIR COMPLETIONDIR PROGRAM...: the completion offers
# exactly the usage words, and the right words after each of them.
COMPAT_DIR=$1 COMPLETIONDIR=$2
shift 2
. "$(dirname "$0")/usage.sh"
status=0

# complete_line LINE: what the completion offers at the end of LINE, sorted.
complete_line()
{
	read -ra COMP_WORDS <<<"$1"
	[[ $1 == *' ' ]] && COMP_WORDS+=('')
	COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
	COMPREPLY=()
	"_${COMP_WORDS[0]}"
	printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

check()
{
	local got
	got=$(complete_line "$1")
	[ "$got" = "$2" ] || { echo "FAIL '$1': got '$got', want '$2'"; status=1; }
}

for program; do
	name=$(basename "$program")
	. "$COMPLETIONDIR/$name"
	check "$name " "$(usage_words "$program" | tr '\n' ' ' | sed 's/ $//')"
done

# line typed so far -> words offered
while IFS='|' read -r line want; do
	type "_${line%% *}" >/dev/null 2>&1 && check "$line" "$want"
done <<'CASES'
trackdeck -p|-pause -play
trackdeck 0 -s|-sleep -status -stop
trackdeck -sleep |
trackdeck -sleep 5|
trackdeck -sleep 500 -l|-list
trackdeck -play 1 2 -r|-resume
trackdeck -x|
blitpane -bpp |15 16 24 32 8
blitpane -bpp 1|15 16
blitpane -hw -bpp 8 -f|-fullscreen
blitpane -w|-warp
blitpane -bpp -|
CASES
exit $status
