# SPDX-License-Identifier: MIT
"""durations.py BUILD SANBUILD: writes durations.txt beside this script from
the timings ctest kept of its last runs in the plain build BUILD and the
sanitizer build SANBUILD, longest first; CMake makes them the tests' costs."""
import os
import sys


def timings(build):
    """NAME -> seconds, from BUILD's CTestCostData.txt."""
    path = os.path.join(build, "Testing", "Temporary", "CTestCostData.txt")
    found = {}
    with open(path) as f:
        for line in f:
            if line.startswith("---"):
                break  # the failed tests' names follow
            name, _, seconds = line.split()
            found[name] = float(seconds)
    return found


lines = []
for kind, build in (("plain", sys.argv[1]), ("sanitize", sys.argv[2])):
    for name, seconds in sorted(timings(build).items(), key=lambda t: -t[1]):
        lines.append("%s %s %d\n" % (kind, name, max(1, round(seconds))))
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "durations.txt"), "w") as f:
    f.write("# build test seconds: written by durations.py\n")
    f.writelines(lines)
