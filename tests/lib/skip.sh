# SPDX-License-Identifier: MIT
# Sourced by the shell scripts of the suites: a test that cannot run here
# ends as skipped, with a line saying why (as tests/lib/skip.py does).
SKIPPED=77	# the status CTest takes as a skip (SKIP_RETURN_CODE)

# skip REASON...: ends the script as skipped.
skip()
{
	echo "SKIP: $*"
	exit "$SKIPPED"
}

# need TOOL...: ends the script as skipped when a TOOL is not installed.
need()
{
	local tool
	for tool; do
		command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
	done
}
