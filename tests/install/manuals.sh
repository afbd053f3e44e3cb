#!/bin/bash
# SPDX-License-Identifier: MIT
# manuals.sh COMPAT_DIR MANDIR PACKAGE VERSION PROGRAM...: each manual
# renders without a warning from groff or mandoc, names the package and its
# version in its footer, and names every word of its program's usage text.
COMPAT_DIR=$1 MANDIR=$2 PACKAGE=$3 VERSION=$4
shift 4
. "$(dirname "$0")/usage.sh"
status=0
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
exit $status
