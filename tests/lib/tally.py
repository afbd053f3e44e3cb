# SPDX-License-Identifier: MIT
"""The checks of one test script, their tally and its closing line; its
rows, each a scenario, and the one runner of them: the rows --only
chooses, the ones left out here and why, a row's failure that ends it;
waits for what a program does, the command line every script takes, and
how many runs to make at once."""
import argparse
import contextlib
import dataclasses
import os
import re
import threading
import time
from concurrent.futures import ThreadPoolExecutor

from lib.libraries import LIBRARIES, skip_absent
from lib.skip import SKIPPED, missing, need

WAIT = 120.0  # seconds before a wait for an observable condition gives up
counts = {"passed": 0, "failed": 0, "skipped": 0}
only = None   # the pattern of --only: the rows chosen, all when None
listing = False  # --list: the rows' names are printed, none is run
# Rows run at once count under the lock, and each keeps its lines until
# its turn comes (see run).
lock = threading.Lock()
held = threading.local()


def tallied(kind, text):
    """Counts one check of KIND and prints TEXT, its report."""
    with lock:
        counts[kind] += 1
    say(text)


def say(text):
    """Prints the line(s) TEXT of a row, in the row's turn."""
    lines = getattr(held, "lines", None)
    if lines is None:
        print(text)
    else:
        lines.append(text)


def check(name, got, want):
    if got == want:
        tallied("passed", "ok   %s" % name)
        return True
    tallied("failed", "FAIL %s\n     want %r\n     got  %r" % (name, want, got))
    return False


def fail(name, text):
    """A failed check whose report is TEXT."""
    tallied("failed", "FAIL %s\n%s" % (name, text))


def faultless(name, said, show=True):
    """A check of one run among thousands, SAID listing what is wrong with
    it: a pass prints nothing, a failure prints SAID when SHOW."""
    if not said:
        with lock:
            counts["passed"] += 1
        return True
    if show:
        fail(name, "\n".join("     %s" % s for s in said))
    else:
        with lock:
            counts["failed"] += 1
    return False


def skipped(name, reason):
    """A row left out here, for REASON."""
    tallied("skipped", "skip %s (%s)" % (name, reason))


class Failed(Exception):
    """What ends a row as a failure, before its checks are made: the text
    says what went wrong."""


class GaveUp(Failed, TimeoutError):
    """A wait for what a program does that gave up."""


class Unavailable(Exception):
    """What a suite's setting raises when it cannot be made here: the text
    says why, and its rows are left out."""


@contextlib.contextmanager
def row(name):
    """The block of the row NAME: a wait in it that gives up, or another
    Failed, is a failure of the row, and the script goes on past it."""
    try:
        yield
    except Failed as e:
        fail(name, "     %s" % e)


# Why memcheck leaves a row out, for the rows of one kind.
TIMED = "it times the program at full speed"
BUILT = "it checks how the program is built and started, which memcheck " \
    "changes nothing of"


@dataclasses.dataclass
class Row:
    """A scenario: NAME, which each of its checks' names starts with; RUN,
    its function, given the options, what the suite's setting made (see
    run) and ARGS; NEEDS, the programs it runs; LIBRARY, the one library it
    is for; WHEN, a function of the options that says why the row cannot
    run here (a display, root), or None; MEMCHECK_OFF, why memcheck leaves
    it out, if it does."""
    name: str
    run: object
    args: tuple = ()
    needs: tuple = ()
    library: str = None
    when: object = None
    memcheck_off: str = None

    def left_out(self, opts):
        """Why the row does not run with OPTS, or None."""
        if self.library and opts.library != self.library:
            return "for the %s library alone" % self.library
        if self.memcheck_off and opts.memcheck:
            return "left out under memcheck: " + self.memcheck_off
        return (self.when and self.when(opts)) or missing(*self.needs)


def chosen(name):
    """Whether the row NAME is to run: every row, or those whose name has a
    match of --only's pattern."""
    return only is None or only.search(name) is not None


def run(opts, table, setting=None, workers=1):
    """Runs the rows of TABLE that --only chooses, each a row whose Failed
    fails it alone; one left out prints a skip line that says why.  SETTING,
    a context manager function of the options and the rows that run, makes
    what they share (a server), once, when one runs; its value is each
    row's second argument.  WORKERS rows run at once, their lines printed
    in the table's order.  With --list the rows' names are printed
    instead, with the reason of each that would be left out."""
    going = []
    for r in table:
        if not chosen(r.name):
            continue
        why = r.left_out(opts)
        if listing:
            print(r.name + (" (skip: %s)" % why if why else ""))
        elif why:
            skipped(r.name, why)
        else:
            going.append(r)
    if not going:
        return
    with contextlib.ExitStack() as stack:
        made = []
        if setting:
            try:
                made.append(stack.enter_context(setting(opts, going)))
            except Failed as e:
                for r in going:
                    fail(r.name, "     %s" % e)
                return
            except Unavailable as e:
                for r in going:
                    skipped(r.name, str(e))
                return
        if workers == 1:
            for r in going:
                with row(r.name):
                    r.run(opts, *made, *r.args)
            return
        with ThreadPoolExecutor(max_workers=workers) as pool:
            for lines in pool.map(lambda r: kept(r, opts, made), going):
                for text in lines:
                    print(text)


def kept(r, opts, made):
    """Runs the row R beside others, and returns the lines it printed."""
    held.lines = []
    try:
        with row(r.name):
            r.run(opts, *made, *r.args)
        return held.lines
    finally:
        held.lines = None


def report():
    """The closing line, and the script's status: a failure, else a pass,
    else a skip when every row was left out (a pattern that matches no row
    fails)."""
    if listing:
        return 0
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


def options(*extra, library=True):
    """--library (unless LIBRARY is false), --memcheck (run every program
    under valgrind's memcheck), --only PATTERN (run only the rows whose
    name has a match of the regular expression PATTERN; a row's checks are
    printed under its name), --list (print the names of the rows the run
    would make, and run none), and EXTRA: (name, keywords) pairs of the
    script's own.  A library that is not here ends the script as skipped,
    and so does --memcheck without valgrind."""
    global only, listing
    parser = argparse.ArgumentParser()
    for name, keywords in extra:
        parser.add_argument(name, **keywords)
    parser.add_argument("--library", choices=LIBRARIES, required=library)
    parser.add_argument("--memcheck", action="store_true")
    parser.add_argument("--only", metavar="PATTERN", type=re.compile)
    parser.add_argument("--list", action="store_true")
    opts = parser.parse_args()
    if library:
        skip_absent(opts.library)
    if opts.memcheck:
        need("valgrind")
    only, listing = opts.only, opts.list
    return opts


def workers(waiting=False):
    """Runs to make at once: one for each processor this test may use (its
    CPU set, which taskset or a CI runner narrows), four when the runs
    mostly WAIT rather than compute."""
    return len(os.sched_getaffinity(0)) * (4 if waiting else 1)
