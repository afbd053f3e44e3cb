#!/bin/bash
# SPDX-License-Identifier: MIT
# manuals.sh COMPAT_DIR MANDIR PROGRAM...: each manual renders without a
# warning and names every word of its program's usage text.
COMPAT_DIR=$1 MANDIR=$2
shift 2
. "$(dirname "$0")/usage.sh"
status=0
for program; do
	page=$MANDIR/$(basename "$program").1
	warnings=$(groff -mandoc -ww -z "$page" 2>&1)
	if [ $? -ne 0 ] || [ -n "$warnings" ]; then
		echo "FAIL $page renders with: $warnings"
		status=1
	fi
	words=$(usage_words "$program")
	[ -n "$words" ] || { echo "FAIL $program: no usage words"; status=1; }
	for word in $words; do
		grep -qE "^\.((It|Op) )?Fl ${word#-}( |\$)" "$page" ||
		    { echo "FAIL $page: no entry for $word"; status=1; }
	done
done
exit $status
