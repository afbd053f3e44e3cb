# SPDX-License-Identifier: MIT
"""The checks of one test script, their tally and its closing line, the
rows it leaves out and the ones --only chooses, a row's failure that ends
it, waits for what a program does, the command line every script takes,
and how many runs to make at once."""
import argparse
import contextlib
import functools
import os
import re
import time

from lib.libraries import LIBRARIES, skip_absent
from lib.skip import SKIPPED, missing, need

WAIT = 120.0  # seconds before a wait for an observable condition gives up
counts = {"passed": 0, "failed": 0, "skipped": 0}
only = None   # the pattern of --only: the rows chosen, all when None
entered = None  # the row chosen last, which a give-up in it fails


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


def skipped(name, reason):
    """A row left out here, for REASON."""
    counts["skipped"] += 1
    print("skip %s (%s)" % (name, reason))


def lacks(name, *tools):
    """Whether the row NAME is left out for want of one of TOOLS; says so."""
    why = missing(*tools)
    if why:
        skipped(name, why)
    return why is not None


class Failed(Exception):
    """What ends a row as a failure, before its checks are made: the text
    says what went wrong."""


class GaveUp(Failed, TimeoutError):
    """A wait for what a program does that gave up."""


@contextlib.contextmanager
def row(name):
    """The block of the row NAME: a wait in it that gives up, or another
    Failed, is a failure of the row, and the script goes on past it."""
    try:
        yield
    except Failed as e:
        fail(name, "     %s" % e)


def rows(function):
    """A function that runs rows chosen by name (see chosen): a Failed in
    it is a failure of the row it chose last, and the script goes on past
    the function."""
    @functools.wraps(function)
    def run(*args, **keywords):
        global entered
        entered = None
        try:
            return function(*args, **keywords)
        except Failed as e:
            fail(entered or function.__name__, "     %s" % e)
    return run


def chosen(*names):
    """Whether a row of one of NAMES is to run: every row, or the rows whose
    name --only's pattern is found in.  The first of them is the row
    entered."""
    global entered
    picked = [name for name in names if only is None or only.search(name)]
    if picked:
        entered = picked[0]
    return bool(picked)


def report():
    """The closing line, and the script's status: a failure, else a pass,
    else a skip when every row was left out (a pattern that matches no row
    fails)."""
    if only and not any(counts.values()):
        print("FAIL no row's name has a match of --only %r" % only.pattern)
    print("%(passed)d passed, %(failed)d failed, %(skipped)d skipped" % counts)
    if counts["failed"]:
        return 1
    if counts["passed"]:
        return 0
    return SKIPPED if counts["skipped"] else 1


def wait_for(condition, what, timeout=WAIT):
    """CONDITION's first true value; GaveUp, naming WHAT, after TIMEOUT."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise GaveUp("gave up waiting for %s after %g s" % (what, timeout))
        time.sleep(0.01)


def options(*extra):
    """--library, --memcheck (run every program under valgrind's memcheck),
    --only PATTERN (run only the rows whose name has a match of the regular
    expression PATTERN; a row's checks are printed under its name), and
    EXTRA: (name, keywords) pairs of the script's own.  A
    library that is not here ends the script as skipped, and so does
    --memcheck without valgrind."""
    global only
    parser = argparse.ArgumentParser()
    for name, keywords in extra:
        parser.add_argument(name, **keywords)
    parser.add_argument("--library", choices=LIBRARIES, required=True)
    parser.add_argument("--memcheck", action="store_true")
    parser.add_argument("--only", metavar="PATTERN", type=re.compile)
    opts = parser.parse_args()
    skip_absent(opts.library)
    if opts.memcheck:
        need("valgrind")
    only = opts.only
    return opts


def workers(waiting=False):
    """Runs to make at once: one for each processor this test may use (its
    CPU set, which taskset or a CI runner narrows), four when the runs
    mostly WAIT rather than compute."""
    return len(os.sched_getaffinity(0)) * (4 if waiting else 1)
