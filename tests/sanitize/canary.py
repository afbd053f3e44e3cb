#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every planted fault ends the canary with the report status (86), on one
library, with fakecd and sdlfault preloaded; no fault ends it with 0."""
import subprocess
import sys

from lib import tally
from lib.build import PATHS
from lib.libraries import environment

REPORTS = {
    "none": (0, None),
    # UBSan's object size check may see it before ASan does.
    "overflow": (86, ("AddressSanitizer: heap-buffer-overflow", "insufficient space")),
    "use-after-free": (86, ("AddressSanitizer: heap-use-after-free",)),
    "leak": (86, ("LeakSanitizer: detected memory leaks",)),
    "undefined": (86, ("runtime error: signed integer overflow",)),
}
# The sanitizers' settings of the shell would stand in for the canary's own.
SANITIZERS = ("ASAN_", "UBSAN_", "LSAN_")


def planted(opts, fault, status, report):
    env = environment(opts.library, [PATHS["fakecd"], PATHS["sdlfault"]],
                      FAKECD_DRIVES="4500", SDL_CDROM="/dev/fakecd0",
                      SDL_AUDIODRIVER="dummy")
    env = {k: v for k, v in env.items() if not k.startswith(SANITIZERS)}
    got = subprocess.run([opts.canary, fault], env=env, capture_output=True,
                         text=True, timeout=60)
    said = any(r in got.stderr for r in report) if report else True
    if not tally.check("%s: status, and its report" % fault,
                       (got.returncode, said), (status, True)):
        print(got.stderr)


def main():
    opts = tally.options(("canary", dict(help="the canary program")))
    tally.run(opts, [tally.Row(fault, planted, (fault, status, report))
                     for fault, (status, report) in REPORTS.items()])
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
