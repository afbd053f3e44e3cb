# SPDX-License-Identifier: MIT
"""A program in a terminal of its own: a pseudo-terminal of a set size that
is its controlling terminal, written to as a user types and clicks, its
output read as it comes and timed.  For blitpane's text driver, in the
suite and the benchmarks, and for bash's completion."""
import fcntl
import os
import select
import struct
import subprocess
import termios
import threading
import time

from lib import launch

SIZE = (80, 25)    # columns and lines
# The terminal type for a program that reads clicks: its terminfo gives
# the mouse reports click() makes, as tmux and screen send them.
TERM = "screen"


def click(column, line):
    """What a terminal sends for a click of the first button at the 0-based
    cell: the press and the release, as X10 mouse reports."""
    report = lambda button: bytes([0x1b, 0x5b, 0x4d, 32 + button,
                                   33 + column, 33 + line])
    return report(0) + report(3)


class Terminal:
    """ARGV started with ENV (and in the folder CWD) as the one program of a
    terminal of SIZE, with the signals IGNORED ignored; its standard error
    goes to STDERR, else to the terminal too."""

    def __init__(self, argv, env, size=SIZE, cwd=None, stderr=None,
                 ignored=()):
        master, slave = os.openpty()
        columns, lines = size
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", lines, columns, 0, 0))
        argv, env = launch.command(argv, env, terminal=True, ignored=ignored)
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave,
                                     stderr=slave if stderr is None else stderr,
                                     env=env, cwd=cwd)
        os.close(slave)
        self.master = master
        self.output = b""
        self.last = None    # when output last came, by time.perf_counter
        self.closing = threading.Event()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        while not self.closing.is_set():
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return    # no one has the terminal open any more
            if not data:
                return
            self.last = time.perf_counter()
            self.output += data

    def send(self, data):
        """Types DATA (bytes or text) into the terminal."""
        os.write(self.master, data.encode() if isinstance(data, str) else data)

    def output_after(self, since, limit):
        """Waits for output that comes after SINCE, LIMIT seconds at most;
        returns when it came, or None."""
        while self.last is None or self.last < since:
            if time.perf_counter() - since > limit:
                return None
            time.sleep(0.0002)
        return self.last

    def settle(self, quiet=0.3, limit=10):
        """Waits until the program has written something, then nothing for
        QUIET seconds; returns whether it did within LIMIT seconds."""
        end = time.perf_counter() + limit
        while self.last is None or time.perf_counter() - self.last < quiet:
            if time.perf_counter() > end or self.proc.poll() is not None:
                return False
            time.sleep(0.01)
        return True

    def hang_up(self):
        """Closes the terminal, as a user closes its window: the program
        gets SIGHUP, and its side of the terminal reads as ended."""
        self.closing.set()
        self.reader.join()
        if self.master is not None:
            os.close(self.master)
            self.master = None

    def close(self, timeout=10):
        """Waits TIMEOUT seconds at most for the program to end, kills it
        if it has not, and closes the terminal; returns its status."""
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.hang_up()
        return self.proc.returncode
