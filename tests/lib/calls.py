# SPDX-License-Identifier: MIT
"""The call recorder and fault injector (testtools/sdlfault): the settings
of a run under it, its log, and a program started under it."""
import itertools
import os
import subprocess
import tempfile

from lib import launch, memcheck, proc
from lib.build import PATHS
from lib.libraries import environment
from lib.tally import WAIT, GaveUp, wait_for

ERROR = "forced by test"  # the error text of every call made to fail
# Logs and memcheck reports of the runs; removed when the script ends.
SCRATCH = tempfile.TemporaryDirectory(prefix="sdltest-")
NUMBERS = itertools.count(1)


def recorder(log, fail=None, stop=None):
    """Settings that record the calls on LOG, make the calls FAIL names fail
    and stop the program after the call STOP names."""
    settings = {"SDLFAULT_LOG": log, "SDLFAULT_ERROR": ERROR}
    if fail:
        settings["SDLFAULT_FAIL"] = fail
    if stop:
        settings["SDLFAULT_STOP"] = stop
    return settings


def read_log(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def asked(lines):
    """The calls as the program made them: results dropped, failures kept."""
    out = []
    for line in lines:
        call, arrow, result = line.partition(" -> ")
        out.append(line if result == "FAIL" else call)
    return out


class Run:
    """One program started under the call recorder on a library, with
    SETTINGS added to its environment; under memcheck when MEMCHECK is set.
    CLOSED: the standard descriptors it starts without; IGNORED: the signals
    it starts with ignored, as nohup leaves SIGHUP; NOFILE: the most
    descriptors it may have open, as ulimit -n sets it; ACCOUNT: the user
    and group it runs as, in subprocess's keywords (lib.nested.user)."""

    def __init__(self, program, library, args, settings=None, argv0=None,
                 fail=None, stop=None, closed=(), ignored=(), nofile=None,
                 memcheck_run=False, account=None):
        number = next(NUMBERS)
        self.log = os.path.join(SCRATCH.name, "calls-%d.log" % number)
        self.xml = os.path.join(SCRATCH.name, "memcheck-%d.xml" % number)
        self.program = PATHS[program]
        self.memcheck = memcheck_run
        env = environment(library, [PATHS["sdlfault"]], **(settings or {}),
                          **recorder(self.log, fail, stop))
        self.argv0 = argv0 or self.program
        command, program = [self.argv0] + args, self.program
        if memcheck_run:
            command = memcheck.command(self.xml) + [self.program] + args
            program = None
        command, env = launch.command(command, env, program, closed=closed,
                                      ignored=ignored, nofile=nofile)
        self.proc = subprocess.Popen(
            command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, **(account or {}))
        self.timeout = WAIT * (memcheck.SLOWER if memcheck_run else 1)

    def lines(self):
        return read_log(self.log)

    def wait_line(self, line, count=1, timeout=None):
        """Waits until LINE (a call as asked) is logged COUNT times, or the
        program has ended; returns whether it is running.  A give-up, after
        TIMEOUT or the run's own, says whether the program was stuck or
        starved."""
        try:
            wait_for(lambda: self.proc.poll() is not None
                     or asked(self.lines()).count(line) >= count, line,
                     timeout or self.timeout)
        except GaveUp as e:
            raise GaveUp("%s: %s" % (e, proc.doing(self.proc.pid))) from None
        return self.proc.poll() is None

    def stopped(self):
        """Whether the program has stopped itself (SIGSTOP)."""
        return proc.stopped(self.proc.pid)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()

    def finish(self, timeout=None):
        """Waits for the end: the status, the two outputs and the calls."""
        try:
            out, err = self.proc.communicate(timeout=timeout or self.timeout)
        except subprocess.TimeoutExpired as e:
            raise GaveUp("gave up waiting for the end of %s after %g s" % (
                os.path.basename(self.program), e.timeout)) from None
        return self.proc.returncode, out.decode(), err.decode(), self.lines()

    def leftovers(self, makers):
        """Under memcheck: its errors, and the blocks still held that the
        program got from MAKERS (see memcheck.problems)."""
        if not self.memcheck:
            return []
        return memcheck.problems(self.xml, self.program, makers)
