# SPDX-License-Identifier: MIT
"""The checks of one test script, their tally and its closing line, waits
for what a program does, the command line every script takes, and how many
runs to make at once."""
import argparse
import os
import time

from lib.libraries import LIBRARIES, skip_absent

WAIT = 120.0  # seconds before a wait for an observable condition gives up
counts = {"passed": 0, "failed": 0}


def check(name, got, want):
    if got == want:
        counts["passed"] += 1
        print("ok   %s" % name)
        return True
    counts["failed"] += 1
    print("FAIL %s\n     want %r\n     got  %r" % (name, want, got))
    return False


def fail(name, text):
    """A failed check whose report is TEXT."""
    counts["failed"] += 1
    print("FAIL %s\n%s" % (name, text))


def faultless(name, said, show=True):
    """A check of one run among thousands, SAID listing what is wrong with
    it: a pass prints nothing, a failure prints SAID when SHOW."""
    if not said:
        counts["passed"] += 1
        return True
    counts["failed"] += 1
    if show:
        print("FAIL %s\n%s" % (name, "".join("     %s\n" % s for s in said)),
              end="")
    return False


def report():
    print("%(passed)d passed, %(failed)d failed" % counts)
    return 1 if counts["failed"] or not counts["passed"] else 0


def wait_for(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError("gave up waiting for " + what)
        time.sleep(0.01)


def options(*extra):
    """--library, --memcheck (run every program under valgrind's memcheck),
    and EXTRA: (name, keywords) pairs of the script's own.  A library that
    is not here ends the script as skipped."""
    parser = argparse.ArgumentParser()
    for name, keywords in extra:
        parser.add_argument(name, **keywords)
    parser.add_argument("--library", choices=LIBRARIES, required=True)
    parser.add_argument("--memcheck", action="store_true")
    opts = parser.parse_args()
    skip_absent(opts.library)
    return opts


def workers(waiting=False):
    """Runs to make at once: one for each processor this test may use (its
    CPU set, which taskset or a CI runner narrows), four when the runs
    mostly WAIT rather than compute."""
    return len(os.sched_getaffinity(0)) * (4 if waiting else 1)
