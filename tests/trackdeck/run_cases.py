#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs trackdeck's case table against one SDL 1.2 library.

classic: the library we link against, with the fakecd emulator preloaded
         as its kernel; compat: the compatibility library, whose own virtual
         drive plays a folder of MP3 files (see lib/drives.py).
Every case compares standard output, standard error and exit status exactly.

With --root only the rows that need root run, skipped (status 77) where
no mount namespace can be made; without it every other row.

With --memcheck every row runs under valgrind's memcheck and must also leave
no memcheck error, no block the program allocated itself and no drive open:
no block left from SDL_CDOpen, whose record SDL_CDClose frees as it closes
the drive's descriptor.  Left out then: the rows that end by a signal, which
leaves the drive open as other tools leave their files (the interrupts and
the pipe with SIGPIPE at its default); the RealTime rows; and the closed
standard descriptors, whose numbers valgrind takes for files of its own
before the program starts.
"""
import os
import signal
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

from lib import memcheck, tally
from lib.build import PATHS
from lib.calls import NUMBERS, SCRATCH
from lib.drives import Drives
from trackdeck.cases import (CALLS, CASES, CLOSED, HARDWARE, INTERRUPTS,
                             WRITES, RealTime)

# Seconds a run may take; an interrupted run has as long to print what comes
# before its sleep, and then to end once signalled: generous, as only a fault
# comes near them (50,000 sleeps of 0 ms on the compatibility library, each a
# turn of the scheduler, took over a minute on two loaded cores).
GIVE_UP = 300
# Under memcheck every run is many times slower.
MEMCHECK_SLOWER = 5
# The library's queries, left out of the call logs.
QUERIES = ("SDL_CDNumDrives ", "SDL_CDStatus ")
# The drive record, which the program must hand back with SDL_CDClose.
MAKERS = {"SDL_CDOpen"}


def scratch(name):
    return os.path.join(SCRATCH.name, "%s-%d" % (name, next(NUMBERS)))


class Case:
    """One case: a run of trackdeck, and what it must give: (stdout,
    stderr, status), with a call log (calls, status), or with its standard
    output going to a sink that fails (stderr, status).  Under memcheck
    when MEMCHECK."""

    def __init__(self, drives, memcheck_run, words, hardware, fault, want,
                 log=None, sink=None, **settings):
        line = " ".join(words)
        if len(line) > 200:
            line = line[:200] + "... (%d words)" % len(words)
        self.label = "%s  [%s, %s%s]" % (line, hardware, fault or "no fault",
                                          ", output to " + sink if sink else "")
        self.log = log
        self.sink = sink
        self.env, drive0 = drives.environment(hardware, fault, log, **settings)
        self.program = PATHS["trackdeck"]
        self.command = [self.program] + words
        self.xml = None
        self.timeout = GIVE_UP
        if memcheck_run:
            self.xml = scratch("memcheck") + ".xml"
            self.command = memcheck.command(self.xml) + self.command
            self.timeout *= MEMCHECK_SLOWER
        fill = lambda text: text.replace("{cd0}", drive0).replace("{prog}", self.program)
        self.want = tuple(fill(w) if isinstance(w, str) else w for w in want)

    def outcome(self):
        if self.sink:
            return self.failed_write()
        got = subprocess.run(self.command, env=self.env, capture_output=True,
                             text=True, timeout=self.timeout)
        if self.log:
            with open(self.log) as f:
                calls = [line for line in f if not line.startswith(QUERIES)]
            return "".join(calls), got.returncode
        return got.stdout, got.stderr, got.returncode

    def failed_write(self):
        if self.sink == "full":
            with open("/dev/full", "w") as full:
                got = subprocess.run(self.command, env=self.env, stdout=full,
                                     stderr=subprocess.PIPE, text=True,
                                     timeout=self.timeout)
            return got.stderr, got.returncode
        reader, writer = os.pipe()
        os.close(reader)    # nobody will ever read: every write fails
        try:
            # Python ignores SIGPIPE; the child gets the default unless asked.
            got = subprocess.run(self.command, env=self.env, stdout=writer,
                                 stderr=subprocess.PIPE, text=True,
                                 timeout=self.timeout,
                                 restore_signals=self.sink == "nobody")
        finally:
            os.close(writer)
        return got.stderr, got.returncode

    def differences(self, have):
        labels = (("calls", "status") if self.log else ("stderr", "status") if self.sink
                  else ("stdout", "stderr", "status"))
        return "".join("  %s wanted:\n%s\n  %s got:\n%s\n" % (
            label, indent(w), label, indent(h))
            for label, w, h in zip(labels, self.want, have) if w != h)

    def leftovers(self):
        """Under memcheck: its errors and the blocks it kept (see
        memcheck.problems)."""
        return memcheck.problems(self.xml, self.program, MAKERS)


class Interrupted(Case):
    """A run signalled in its sleep, its standard output going to a file:
    (stdout, stderr, status)."""

    def __init__(self, drives, words, hardware, ignored, signals, *want):
        super().__init__(drives, False, words, hardware, None, want + ("",),
                         FAKECD_CLOCK="real")
        self.want = (self.want[0], "", self.want[1])
        self.label += " %s, ignoring %s" % ("+".join(signals), ignored or "nothing")
        if ignored:
            self.command = through_shell(self.env, 'trap "" %s; ' % ignored,
                                         "", self.command)
        self.signals = [getattr(signal, "SIG" + name) for name in signals]
        self.out = scratch("interrupted") + ".out"

    def printed(self):
        with open(self.out) as f:
            return f.read()

    def outcome(self):
        with open(self.out, "w") as out:
            proc = subprocess.Popen(self.command, env=self.env, stdout=out,
                                    stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                    text=True)
        # Waits until all that comes before the sleep is printed, and no
        # longer once the output has gone another way than the one wanted.
        give_up = time.monotonic() + GIVE_UP
        while (self.printed() != self.want[0]
               and self.want[0].startswith(self.printed())
               and proc.poll() is None and time.monotonic() < give_up):
            time.sleep(0.02)
        for sig in self.signals:
            if proc.poll() is None:
                proc.send_signal(sig)
        try:
            proc.wait(timeout=GIVE_UP)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        return self.printed(), proc.stderr.read(), proc.returncode


class Closed(Case):
    """A run with standard descriptors closed (REDIRECT, as a shell says it;
    'no /dev/null, ' first: with an empty /dev): (stdout, stderr, status)."""

    def __init__(self, drives, words, hardware, redirect, *want):
        audio = {}
        if drives.library == "compat":
            audio = dict(SDL_AUDIODRIVER="disk",
                         SDL_DISKAUDIOFILE=scratch("audio") + ".raw")
        super().__init__(drives, False, words, hardware, None, want, **audio)
        self.audio = audio.get("SDL_DISKAUDIOFILE")
        self.label += " " + redirect
        bare = redirect.replace("no /dev/null, ", "")
        before, prefix = "", []
        if bare != redirect:
            before = "mount -t tmpfs none /dev || exit; "
            prefix = ["unshare", "--mount"]
        self.command = prefix + through_shell(self.env, before, bare,
                                              self.command)

    def outcome(self):
        got = subprocess.run(self.command, env=self.env, capture_output=True,
                             text=True, timeout=self.timeout)
        stderr = "\n".join(l for l in got.stderr.split("\n")
                           if not l.startswith("CRITICAL: ")) if self.audio else got.stderr
        if self.audio and os.path.exists(self.audio):
            with open(self.audio, "rb") as f:
                sound = f.read()
            if b"Drive" in sound or b"Couldn't" in sound:
                stderr += "(trackdeck wrote into the audio file)\n"
        return got.stdout, stderr, got.returncode


def through_shell(env, before, redirect, command):
    """COMMAND run by a shell that does BEFORE, then execs it with REDIRECT.
    The test tools in ENV's LD_PRELOAD are loaded into the program alone,
    not into the shell and the tools before it: they may be another
    architecture's (make architectures)."""
    preload = env.pop("LD_PRELOAD", None)
    if preload:
        env["SDLTEST_PRELOAD"] = preload
        before += ("LD_PRELOAD=$SDLTEST_PRELOAD; export LD_PRELOAD; "
                   "unset SDLTEST_PRELOAD; ")
    return ["sh", "-c", before + 'exec "$@" ' + redirect, "sh"] + command


def indent(value):
    return "\n".join("    | " + line for line in str(value).split("\n"))


def needs_root(row):
    """Whether a row of CLOSED empties /dev, in a mount namespace of its own."""
    return "no /dev/null" in row[3]


def runs(opts, drives):
    """Every row of the table for the library, as runs: with --root only
    the rows that need root, else all others."""
    mine = lambda table: [row for row in table if row[0] in (opts.library, "both")
                          and not (opts.memcheck and isinstance(row, RealTime))]
    if opts.root:
        return [Closed(drives, *row[1:]) for row in mine(CLOSED) if needs_root(row)]
    under = opts.memcheck
    found = [Case(drives, under, words, hw, fault, want)
             for _, words, hw, fault, *want in mine(CASES)]
    found += [Case(drives, under, words, hw, fault,
                   ("".join(l + "\n" for l in calls), status), log=scratch("calls") + ".log")
              for _, words, hw, fault, calls, status in mine(CALLS)]
    found += [Case(drives, under, words, hw, fault, want, sink=sink)
              for _, words, hw, fault, sink, *want in mine(WRITES)
              if not (under and sink == "nobody")]
    if not under:
        found += [Interrupted(drives, *row[1:]) for row in mine(INTERRUPTS)]
        found += [Closed(drives, *row[1:]) for row in mine(CLOSED)
                  if not needs_root(row)]
    return found


def main():
    opts = tally.options(("--root", dict(action="store_true")))
    if opts.root and subprocess.run(["unshare", "--mount", "true"],
                                    stderr=subprocess.DEVNULL).returncode != 0:
        print("SKIP: the rows that empty /dev need root, for a mount namespace")
        return 77
    # The runs start with both signals at their default, even when this
    # runner was started ignoring them (a background job of a script).
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    table = runs(opts, Drives(opts.library, HARDWARE, SCRATCH.name))
    # The runs mostly wait (sleeps, the library's start and end), but not
    # under memcheck.
    workers = tally.workers(waiting=not opts.memcheck)
    with ThreadPoolExecutor(max_workers=workers) as pool:
        outcomes = list(pool.map(lambda run: run.outcome(), table))
    for run, have in zip(table, outcomes):
        if have == run.want:
            tally.check(run.label, have, run.want)
        else:
            tally.fail(run.label, run.differences(have))
        if opts.memcheck:
            tally.check(run.label + ": memcheck", run.leftovers(), [])
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
