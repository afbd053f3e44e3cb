# SPDX-License-Identifier: MIT
"""A test that cannot run here ends as skipped, with a line saying why:
the one skip status, and the tools a script needs, as Git's test library
has its prerequisites.  tests/lib/skip.sh says the same to the shell
scripts, and tests/CMakeLists.txt to CTest."""
import shutil
import sys

SKIPPED = 77    # the status CTest takes as a skip (SKIP_RETURN_CODE)


def skip(reason):
    """Ends the script as skipped, for REASON."""
    print("SKIP: " + reason)
    sys.exit(SKIPPED)


def missing(*tools):
    """Why one of TOOLS, programs on the PATH, cannot be run; or None."""
    for tool in tools:
        if shutil.which(tool) is None:
            return "%s is not installed" % tool
    return None


def need(*tools):
    """Ends the script as skipped when one of TOOLS is not installed."""
    why = missing(*tools)
    if why:
        skip(why)
