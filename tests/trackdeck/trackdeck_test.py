#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs trackdeck's case tables (cases.py) against one SDL 1.2 library.

classic: the library we link against, with the fakecd emulator preloaded
         as its kernel; compat: the compatibility library, whose own virtual
         drive plays a folder of MP3 files (see lib/drives.py).
Every case compares standard output, standard error and exit status exactly
(a call log and the status, for the rows of CALLS).

With --root only the rows that need root run, skipped where no mount
namespace can be made; without it every other row.  With --only PATTERN
only the rows whose name the regular expression PATTERN finds.

With --drive LEG --device PATH --hardware NAME... the rows that a real
drive shows (cases.py's drive marks for LEG, and for LEG, TRAY with
--tray TRAY) run one after another on the drive at PATH, which holds the
drive sets NAME (make drives).  Each starts from a stopped drive, and its
positions are held to the second a real drive keeps; with --left-out every
row that no real drive shows is a skip, saying why.

With --memcheck every row runs under valgrind's memcheck and must also leave
no memcheck error, no block the program allocated itself and no drive open:
no block left from SDL_CDOpen, whose record SDL_CDClose frees as it closes
the drive's descriptor.  Left out then: the rows that end by a signal, which
leaves the drive open as other tools leave their files (the interrupts and
the pipe with SIGPIPE at its default); the realtime rows; the closed
standard descriptors, whose numbers valgrind takes for files of its own
before the program starts; the rows read write by write, where valgrind
would write too; and the empty argument list, which would start valgrind
itself with none.  Each row left out says so.
"""
import os
import re
import signal
import subprocess
import sys
import time

from lib import launch, memcheck, tally
from lib.build import PATHS
from lib.calls import NUMBERS, SCRATCH
from lib.drives import Drives
from lib.proc import held as stopped_itself
from lib.skip import skip
from lib.writes import stderr_writes
from trackdeck.cases import (CALLS, CASES, CLOSED, HARDWARE, INTERRUPTS, LINES,
                             WRITES, left_out)
from trackdeck.texts import POSITION

# Seconds a run may take; an interrupted run has as long to print what comes
# before its sleep, and then to end once signalled: generous, as only a fault
# comes near them (50,000 sleeps of 0 ms on the compatibility library, each a
# turn of the scheduler, took over a minute on two loaded cores).
GIVE_UP = 300
# The library's queries, left out of the call logs.
QUERIES = ("SDL_CDNumDrives ", "SDL_CDStatus ")
# The drive record, which the program must hand back with SDL_CDClose.
MAKERS = {"SDL_CDOpen"}


def scratch(name):
    return os.path.join(SCRATCH.name, "%s-%d" % (name, next(NUMBERS)))


class RowRun:
    """A run of one row of the tables, with its standard output and error
    read; under memcheck when MEMCHECK_RUN.  SETTINGS: more of its
    environment."""

    def __init__(self, drives, row, memcheck_run=False, log=None, **settings):
        line = " ".join(row.words)
        if len(line) > 200:
            line = line[:200] + "... (%d words)" % len(row.words)
        self.label = "%s: %s  [%s, %s]" % (row.name, line, row.hardware,
                                           row.fault or "no fault")
        self.log = log
        preload = [PATHS["emptyargv"]] if row.empty_argv else []
        self.env, drive0 = drives.environment(row.hardware, row.fault, log,
                                              stop=row.held, preload=preload,
                                              **(row.env or {}), **settings)
        self.program = PATHS["trackdeck"]
        self.command = [self.program] + row.words
        self.xml = None
        self.timeout = GIVE_UP
        if memcheck_run:
            self.xml = scratch("memcheck") + ".xml"
            self.command = memcheck.command(self.xml) + self.command
            self.timeout *= memcheck.SLOWER
        fill = lambda text: text.replace("{cd0}", drive0).replace("{prog}", self.program)
        self.want = (fill(row.stdout), fill(row.stderr), row.status)

    def outcome(self):
        got = subprocess.run(self.command, env=self.env, capture_output=True,
                             text=True, timeout=self.timeout)
        return got.stdout, got.stderr, got.returncode

    def labels(self):
        return ("stdout", "stderr", "status")

    def differences(self, have):
        return "".join("  %s wanted:\n%s\n  %s got:\n%s\n" % (
            label, indent(w), label, indent(h))
            for label, w, h in zip(self.labels(), self.want, have) if w != h)

    def leftovers(self):
        """Under memcheck: its errors and the blocks it kept (see
        memcheck.problems)."""
        return memcheck.problems(self.xml, self.program, MAKERS)


class Logged(RowRun):
    """A run whose library calls are compared, with its status: (calls,
    status)."""

    def __init__(self, drives, row, memcheck_run):
        super().__init__(drives, row, memcheck_run, log=scratch("calls") + ".log")
        self.want = ("".join(line + "\n" for line in row.calls), row.status)

    def outcome(self):
        got = subprocess.run(self.command, env=self.env, capture_output=True,
                             text=True, timeout=self.timeout)
        with open(self.log) as f:
            calls = [line for line in f if not line.startswith(QUERIES)]
        return "".join(calls), got.returncode

    def labels(self):
        return ("calls", "status")


class Traced(RowRun):
    """A run whose standard error is read as the program wrote it: (stdout,
    the writes to it, status), against the lines wanted."""

    def __init__(self, drives, row):
        super().__init__(drives, row)
        self.want = (self.want[0], self.want[1].splitlines(keepends=True),
                     self.want[2])

    def outcome(self):
        status, out, writes = stderr_writes(self.command, self.env,
                                            timeout=self.timeout)
        return out, writes, status

    def labels(self):
        return ("stdout", "writes to the standard error", "status")


class Sunk(RowRun):
    """A run whose standard output goes to a sink that fails (see WRITES):
    (stdout, stderr, status), stdout being what the reader that comes back
    read, else ""."""

    def __init__(self, drives, row, memcheck_run):
        super().__init__(drives, row, memcheck_run)
        self.sink = row.sink
        self.label += ", output to " + row.sink

    def outcome(self):
        if self.sink == "reader back":
            return self.reader_back()
        if self.sink == "full":
            with open("/dev/full", "w") as full:
                got = subprocess.run(self.command, env=self.env, stdout=full,
                                     stderr=subprocess.PIPE, text=True,
                                     timeout=self.timeout)
            return "", got.stderr, got.returncode
        # SIGPIPE at its default, unless the row ignores it.
        command, env = launch.command(
            self.command, self.env, unread=True,
            ignored=[signal.SIGPIPE] if self.sink == "ignored" else [])
        got = subprocess.run(command, env=env, stderr=subprocess.PIPE,
                             text=True, timeout=self.timeout)
        return "", got.stderr, got.returncode

    def reader_back(self):
        fifo = scratch("fifo")
        os.mkfifo(fifo)
        first = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        writer = os.open(fifo, os.O_WRONLY)
        os.close(first)     # the reader has gone: every write fails
        errors = scratch("stderr")
        with open(errors, "w") as err:
            proc = subprocess.Popen(self.command, env=self.env, stdout=writer,
                                    stderr=err, stdin=subprocess.DEVNULL,
                                    restore_signals=False)
        os.close(writer)
        out = b""
        if held(proc):
            # The program holds the writing end: this open does not wait.
            with open(fifo, "rb") as reader:
                proc.send_signal(signal.SIGCONT)
                out = reader.read()
        finish(proc)
        with open(errors) as err:
            return out.decode(), err.read(), proc.returncode


def held(proc):
    """Waits until PROC has stopped itself (sdlfault's stop); False when it
    ends, or has not stopped within GIVE_UP, and then it is killed."""
    if stopped_itself(proc.pid, GIVE_UP):
        return True
    proc.kill()
    return False


def finish(proc):
    """Waits for PROC's end; kills it when it has not ended within GIVE_UP."""
    try:
        proc.wait(timeout=GIVE_UP)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Interrupted(RowRun):
    """A run signalled in its sleep, or where sdlfault holds it, its
    standard output going to a file: (stdout, stderr, status)."""

    def __init__(self, drives, row):
        super().__init__(drives, row, **({} if row.held else dict(FAKECD_CLOCK="real")))
        self.held = row.held
        self.label += " %s, %s" % ("+".join(row.signals), "held after " + row.held
                                   if row.held else "ignoring " + (row.ignored or "nothing"))
        self.command, self.env = launch.command(
            self.command, self.env,
            ignored=[getattr(signal, "SIG" + n) for n in row.ignored.split()])
        self.signals = [getattr(signal, "SIG" + name) for name in row.signals]
        self.out = scratch("interrupted") + ".out"

    def printed(self):
        with open(self.out) as f:
            return f.read()

    def outcome(self):
        with open(self.out, "w") as out:
            proc = subprocess.Popen(self.command, env=self.env, stdout=out,
                                    stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                    text=True)
        if self.held:
            if held(proc):
                for sig in self.signals:
                    proc.send_signal(sig)
                proc.send_signal(signal.SIGCONT)
        else:
            self.wait_printed(proc)
            for sig in self.signals:
                if proc.poll() is None:
                    proc.send_signal(sig)
        finish(proc)
        return self.printed(), proc.stderr.read(), proc.returncode

    def wait_printed(self, proc):
        """Waits until all that comes before the sleep is printed, and no
        longer once the output has gone another way than the one wanted."""
        give_up = time.monotonic() + GIVE_UP
        while (self.printed() != self.want[0]
               and self.want[0].startswith(self.printed())
               and proc.poll() is None and time.monotonic() < give_up):
            time.sleep(0.02)


# The shell's closings of the standard descriptors, as CLOSED writes them.
CLOSINGS = {"<&-": 0, ">&-": 1, "2>&-": 2}


class Closed(RowRun):
    """A run with standard descriptors closed (REDIRECT, as a shell says it;
    'no /dev/null, ' first: with an empty /dev): (stdout, stderr, status)."""

    def __init__(self, drives, row):
        audio = {}
        if drives.library == "compat":
            audio = dict(SDL_AUDIODRIVER="disk",
                         SDL_DISKAUDIOFILE=scratch("audio") + ".raw")
        super().__init__(drives, row, **audio)
        self.audio = audio.get("SDL_DISKAUDIOFILE")
        self.label += " " + row.redirect
        bare = row.redirect.replace("no /dev/null, ", "")
        before, prefix = [], []
        if bare != row.redirect:
            before = [["mount", "-t", "tmpfs", "none", "/dev"]]
            prefix = ["unshare", "--mount"]
        command, self.env = launch.command(
            self.command, self.env, before=before,
            closed=[CLOSINGS[word] for word in bare.split()])
        self.command = prefix + command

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


def indent(value):
    """VALUE shown indented; a list one item a line."""
    text = "\n".join(map(repr, value)) if isinstance(value, list) else str(value)
    return "\n".join("    | " + line for line in text.split("\n"))


def needs_root(row):
    """Whether a row empties /dev, in a mount namespace of its own."""
    return row.redirect is not None and "no /dev/null" in row.redirect


def memcheck_off(row):
    """Why memcheck leaves ROW out, or None."""
    if row.realtime:
        return "it moves with the real-time play"
    if row.signals or row.sink == "nobody":
        return "it ends by a signal, which leaves the drive open"
    if row.redirect:
        return "valgrind takes the closed descriptors' numbers"
    if row.whole_lines:
        return "valgrind's own lines would be among its writes"
    if row.empty_argv:
        return "the preload would start valgrind with no arguments"
    return None


def run_of(row, drives, memcheck_run):
    """The run of ROW, by the way it runs."""
    if row.whole_lines:
        return Traced(drives, row)
    if row.calls is not None:
        return Logged(drives, row, memcheck_run)
    if row.sink:
        return Sunk(drives, row, memcheck_run)
    if row.signals:
        return Interrupted(drives, row)
    if row.redirect:
        return Closed(drives, row)
    return RowRun(drives, row, memcheck_run)


def judged(opts, row, drives):
    """Runs ROW and checks what it gave; under memcheck, also what it
    left."""
    run = run_of(row, drives, opts.memcheck)
    try:
        have = run.outcome()
    except subprocess.TimeoutExpired as e:
        tally.fail(run.label, "     gave up waiting for its end after %g s"
                   % e.timeout)
        return
    if have == run.want:
        tally.check(run.label, have, run.want)
    else:
        tally.fail(run.label, run.differences(have))
    if opts.memcheck:
        tally.check(run.label + ": memcheck", run.leftovers(), [])


# A position line, its track and its minutes and seconds.
POSITION_LINE = re.compile(re.escape(POSITION).replace("%d", r"(\d+)")
                           .replace("%02d", r"(\d\d)"))
TABLES = (CASES, LINES, CALLS, WRITES, INTERRUPTS, CLOSED)


def seconds(line):
    """The track and the second of a position line, or None."""
    found = POSITION_LINE.fullmatch(line)
    return found and (found[1], int(found[2]) * 60 + int(found[3]))


def kept(have, want):
    """Whether HAVE is WANT to the second a real drive keeps: its clock is
    slower than the ideal one (CDEmu's made 72 frames a second, not 75),
    so each position may be one second low."""
    got, wanted = have[0].splitlines(True), want[0].splitlines(True)
    return have[1:] == want[1:] and len(got) == len(wanted) and all(
        g == w or (seconds(g) and seconds(w) and seconds(g)[0] == seconds(w)[0]
                   and 0 <= seconds(w)[1] - seconds(g)[1] <= 1)
        for g, w in zip(got, wanted))


def on_drive(opts):
    """The rows the real drive at --device shows, one after another; the
    ones with an eject last, as it may leave the tray open.  With
    --left-out, a skip line for each row no real drive shows."""
    if opts.library == "compat":
        skip("the compatibility library has no real drives: its drive is a"
             " folder of MP3 files")
    marks = {opts.drive} | ({opts.drive + ", " + opts.tray} if opts.tray else set())
    drives = Drives("classic", HARDWARE, SCRATCH.name, device=opts.device)
    mine = [row for table in TABLES for row in table
            if row.library in ("classic", "both")]
    shown = sorted((row for row in mine if row.hardware in opts.hardware
                    and marks & set(row.drive)),
                   key=lambda row: "-eject" in row.words)
    rows = [tally.Row(row.name, on_real_drive, (row, drives, marks))
            for row in shown]
    if opts.left_out:
        rows += [tally.Row(row.name, None, when=lambda opts, why=left_out(row):
                           "no real drive: " + why)
                 for row in mine if left_out(row)]
    tally.run(opts, rows)
    return tally.report()


def on_real_drive(opts, row, drives, marks):
    """Runs ROW on the real drive, which must give what the virtual one
    does, its positions to the second the drive keeps."""
    run = RowRun(drives, row)
    run.label += " on %s (%s)" % (opts.device, ", ".join(sorted(marks)))
    have = from_stopped(run)
    if not kept(have, run.want) and "-eject" not in row.words:
        # CDEmu once gave, right after a play began, the position of the
        # play before: a second try from a stopped drive is said (not
        # after an eject, which has changed the drive).
        tally.say("note %s: a second try, the first gave\n%s" % (
            run.label, run.differences(have)))
        have = from_stopped(run)
    if kept(have, run.want):
        tally.check(run.label, have, have)
    else:
        tally.fail(run.label, run.differences(have))


def from_stopped(run):
    """RUN's outcome on a real drive, which keeps its state from the run
    before: stopped first."""
    subprocess.run([run.program, "-stop"], env=run.env, capture_output=True,
                   timeout=run.timeout)
    return run.outcome()


def no_namespace():
    """Why the rows that empty /dev cannot run here, or None."""
    if subprocess.run(["unshare", "--mount", "true"],
                      stderr=subprocess.DEVNULL).returncode != 0:
        return "it empties /dev, which needs root for a mount namespace"
    return None


def main():
    opts = tally.options(("--root", dict(action="store_true")),
                         ("--drive", dict(metavar="LEG")),
                         ("--device", dict(metavar="PATH")),
                         ("--hardware", dict(metavar="NAME", action="append",
                                             default=[])),
                         ("--tray", dict(choices=("locked", "unlocked"))),
                         ("--left-out", dict(action="store_true")))
    if opts.drive:
        return on_drive(opts)
    drives = Drives(opts.library, HARDWARE, SCRATCH.name)
    rootless = opts.root and no_namespace()
    rows = [tally.Row(row.name, judged, (row, drives),
                      library=None if row.library == "both" else row.library,
                      when=lambda opts: rootless,
                      memcheck_off=memcheck_off(row))
            for table in TABLES for row in table if needs_root(row) == opts.root]
    # The runs mostly wait (sleeps, the library's start and end), but not
    # under memcheck.
    tally.run(opts, rows, workers=tally.workers(waiting=not opts.memcheck))
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
