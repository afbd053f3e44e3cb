#!/bin/bash
# SPDX-License-Identifier: MIT
# lintian.sh DEB_DIR: lintian, showing every tag and heeding no override, has
# nothing to say about the packages and the build record in DEB_DIR.
. "$(dirname "$0")/../lib/skip.sh"
need lintian
set -- "$1"/*.changes
[ -f "$1" ] || { echo "FAIL no .changes file: $1"; exit 1; }
# Its one remark about being run as root is no finding.
out=$(lintian --pedantic --display-info --display-experimental --no-override \
    --fail-on none "$1" 2>&1)
code=$?
out=$(printf '%s\n' "$out" | grep -vx 'running with root privileges is not recommended!')
if [ $code -ne 0 ] || [ -n "$out" ]; then
	printf 'FAIL lintian (status %s):\n%s\n' "$code" "$out"
	exit 1
fi
