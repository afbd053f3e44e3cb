#!/bin/bash
# SPDX-License-Identifier: MIT
# manuals.sh COMPAT_DIR MANDIR PACKAGE VERSION SDLFAULT PROGRAM...: each
# manual renders without a warning from groff or mandoc, names the package
# and its version in its footer, names every word of its program's usage
# text, and gives the exit status its program ends with in each situation
# of the table below.
COMPAT_DIR=$1 MANDIR=$2 PACKAGE=$3 VERSION=$4 SDLFAULT=$5
shift 5
. "$(dirname "$0")/usage.sh"
. "$(dirname "$0")/../lib/skip.sh"
need groff mandoc
status=0

# The situations the manuals' EXIT STATUS and DIAGNOSTICS name, and how a
# run gets there: program|words of its EXIT STATUS entry|words of its
# diagnostic's entry, or -|the call made to fail, or "term" for a run ended
# by SIGTERM once its screen is set (as a closed window ends it)|where the
# report goes|arguments.
SITUATIONS=$(cat <<'EOF'
trackdeck|The commands were carried out|-|-|/dev/null|-status
trackdeck|no command|-|-|/dev/null|-x
trackdeck|drive could not be opened|Couldn't open drive|-|/dev/null|5
trackdeck|library could not be started|Couldn't initialize SDL|SDL_Init|/dev/null|
trackdeck|report could not be written|Couldn't write the report|-|/dev/full|-list
blitpane|window was closed|-|term|/dev/null|
blitpane|not accepted|-|-|/dev/null|-x
blitpane|library could not be started|Couldn't initialize SDL|SDL_Init|/dev/null|
blitpane|could not be set up|Couldn't set 640x480x|SDL_SetVideoMode|/dev/null|
blitpane|or locked|Couldn't lock the display surface|SDL_LockSurface|/dev/null|
blitpane|picture could not be made|Couldn't allocate bitmap|SDL_CreateRGBSurface|/dev/null|-bpp 32
EOF
)
# blitpane's "Couldn't convert bitmap" shares the text of its entry with the
# allocation's and comes only where the library gives a one-bit picture to
# copy: the headless table holds that end.

# documented PAGE SECTION WORDS: the exit status that SECTION of PAGE gives
# where WORDS stand: in EXIT STATUS the entry ".It N" that holds them, in
# DIAGNOSTICS the first "exit status N" from them on (entries share a text).
documented()
{
	awk -v section="$2" -v words="$3" '
	/^\.Sh / { inside = substr($0, 5) == section; next }
	!inside { next }
	/^\.It [0-9]+$/ { text = text " @" $2 "@"; next }
	{ sub(/^\.[A-Z][a-z]+ /, ""); text = text " " $0 }
	END {
		if ((at = index(text, words)) == 0)
			exit
		if (section == "EXIT STATUS") {
			before = substr(text, 1, at)
			while (match(before, /@[0-9]+@/)) {
				status = substr(before, RSTART + 1, RLENGTH - 2)
				before = substr(before, RSTART + RLENGTH)
			}
		} else if (match(rest = substr(text, at), /exit status [0-9]+/))
			status = substr(rest, RSTART + 12, RLENGTH - 12)
		print status
	}' "$1"
}

# status_of PROGRAM FAIL SINK ARGS...: the exit status of PROGRAM on the
# compatibility library (trackdeck on its empty virtual drive, blitpane on
# the headless driver), with the call FAIL made to fail, or "term".
status_of()
{
	local program=$1 fail=$2 sink=$3 empty pid state tries=0 code
	shift 3
	empty=$(mktemp -d)
	local run=(env LD_LIBRARY_PATH="$COMPAT_DIR" SDL_AUDIODRIVER=dummy
	    SDL_VIDEODRIVER=dummy SDL12COMPAT_FAKE_CDROM_PATH="$empty"
	    LD_PRELOAD="$SDLFAULT")
	if [ "$fail" = term ]; then
		"${run[@]}" SDLFAULT_STOP=SDL_SetVideoMode "$program" "$@" \
		    >"$sink" 2>&1 &
		pid=$!
		# Stopped, or ended before it could be.
		until state=$(ps -o state= -p $pid) && [ "$state" = T ] ||
		    [ -z "$state" ] || [ $((tries += 1)) -gt 600 ]; do
			sleep 0.2
		done
		kill -TERM $pid
		kill -CONT $pid
		wait $pid
	else
		"${run[@]}" SDLFAULT_FAIL="$fail" "$program" "$@" >"$sink" 2>&1
	fi
	code=$?
	rmdir "$empty"
	return $code
}

for program; do
	page=$MANDIR/$(basename "$program").1
	# mandoc's style notes depend on the manuals installed here: warnings up.
	warnings=$(groff -mandoc -wall -z "$page" 2>&1; mandoc -Tlint -Wwarning "$page" 2>&1)
	if [ $? -ne 0 ] || [ -n "$warnings" ]; then
		echo "FAIL $page renders with: $warnings"
		status=1
	fi
	grep -qx "\.Os $PACKAGE $VERSION" "$page" ||
	    { echo "FAIL $page: no .Os $PACKAGE $VERSION"; status=1; }
	words=$(usage_words "$program")
	[ -n "$words" ] || { echo "FAIL $program: no usage words"; status=1; }
	for word in $words; do
		grep -qE "^\.((It|Op) )?Fl ${word#-}( |\$)" "$page" ||
		    { echo "FAIL $page: no entry for $word"; status=1; }
	done
done

# Each program by its name.
declare -A path
for program; do
	path[$(basename "$program")]=$program
done
while IFS='|' read -r name entry diagnostic fail sink args; do
	page=$MANDIR/$name.1
	status_of "${path[$name]}" "$fail" "$sink" $args
	got=$?
	want=$(documented "$page" "EXIT STATUS" "$entry")
	[ "$got" = "$want" ] || { status=1
	    echo "FAIL $page: EXIT STATUS gives '$want' where \"$entry\"; $name ends with $got"; }
	[ "$diagnostic" = - ] && continue
	want=$(documented "$page" DIAGNOSTICS "$diagnostic")
	[ "$got" = "$want" ] || { status=1
	    echo "FAIL $page: DIAGNOSTICS give '$want' for \"$diagnostic\"; $name ends with $got"; }
done <<<"$SITUATIONS"
exit $status
