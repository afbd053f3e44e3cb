#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""blitpane on the classic library's text driver (SDL_VIDEODRIVER=caca),
which draws the screen as characters in the terminal and reads its input
there: in a tmux of its own, a click sent as the terminal's mouse sequence
is stamped, and a key ends it."""
import os
import shutil
import signal
import subprocess
import sys
import time

from lib import blitpane_runs as runs
from lib import tally
from lib.build import PATHS
from lib.calls import SCRATCH, read_log, recorder
from lib.libraries import environment
from lib.tally import check, wait_for

SKIPPED = 77
COLUMNS, ROWS = 80, 25


def mouse(button, column, row):
    """The bytes a terminal sends for a mouse event at the 0-based CELL."""
    return ["1b", "5b", "4d"] + ["%02x" % (32 + v)
                                 for v in (button, column + 1, row + 1)]


class Terminal:
    """A tmux server of its own running one command in a COLUMNS x ROWS pane."""

    def __init__(self, env, command):
        self.socket = os.path.join(SCRATCH.name, "tmux")
        self.tmux(["-f", "/dev/null", "new-session", "-d", "-x", str(COLUMNS),
                   "-y", str(ROWS), command], env)

    def tmux(self, words, env=None):
        subprocess.run(["tmux", "-S", self.socket] + words, check=True,
                       env=env, stdin=subprocess.DEVNULL,
                       capture_output=True)

    def send(self, *keys):
        self.tmux(["send-keys"] + list(keys))

    def stop(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"],
                       capture_output=True)


def text_run():
    tag = "text driver in tmux"
    log = os.path.join(SCRATCH.name, "text.log")
    status = os.path.join(SCRATCH.name, "text.status")
    env = environment("classic", [PATHS["sdlfault"]], SDL_VIDEODRIVER="caca",
                      **recorder(log))
    terminal = Terminal(env, "%s; echo $? > %s" % (PATHS["blitpane"], status))
    try:
        wait_for(lambda: runs.BACKDROP_UP in read_log(log), "the ramp")
        column, row = 15, 15
        terminal.send("-H", *mouse(0, column, row) + mouse(3, column, row))
        place = (column * 640 // COLUMNS, row * 480 // ROWS)
        stamp = runs.stamp_line(*place)
        wait_for(lambda: stamp in read_log(log) or os.path.exists(status),
                 "the stamp")
        terminal.send("a")
        wait_for(lambda: os.path.exists(status) and
                 open(status).read().endswith("\n"), "the end")
        with open(status) as f:
            ended = f.read().strip()
    finally:
        terminal.stop()
    lines = read_log(log)
    check(tag + ": a click stamped, a key ends it",
          ([l for l in lines if l.startswith("SDL_UpdateRect")], lines[-2:],
           ended),
          ([runs.BACKDROP_UP, stamp], runs.NORMAL_END, "0"))


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rpartition(")")[2].split()
    return int(fields[11]) + int(fields[12])


def hang_up_run():
    """The terminal goes away while SIGHUP is ignored (as under nohup with a
    terminal kept): its descriptor stays readable for ever, so blitpane must
    stop waiting on it and rest; SIGTERM then ends it."""
    tag = "text driver, terminal gone, SIGHUP ignored"
    log = os.path.join(SCRATCH.name, "hangup.log")
    pidfile = os.path.join(SCRATCH.name, "hangup.pid")
    env = environment("classic", [PATHS["sdlfault"]], SDL_VIDEODRIVER="caca",
                      **recorder(log))
    terminal = Terminal(env, "trap '' HUP; echo $$ > %s; exec %s" % (
        pidfile, PATHS["blitpane"]))
    try:
        wait_for(lambda: runs.BACKDROP_UP in read_log(log), "the ramp")
        with open(pidfile) as f:
            pid = int(f.read())
    finally:
        terminal.stop()
    try:
        time.sleep(0.5)
        before = cpu_ticks(pid)
        time.sleep(runs.REST)
        used = (cpu_ticks(pid) - before) / os.sysconf("SC_CLK_TCK")
        check(tag + ": it rests", used <= runs.REST_CPU and "rests" or
              "%.2f s of CPU in %.1f s" % (used, runs.REST), "rests")
        os.kill(pid, signal.SIGTERM)
        wait_for(lambda: not os.path.exists("/proc/%d" % pid), "the end")
    finally:
        if os.path.exists("/proc/%d" % pid):
            os.kill(pid, signal.SIGKILL)
    check(tag + ": SIGTERM ends it", read_log(log)[-2:], runs.NORMAL_END)


def main():
    tally.options()
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed")
        return SKIPPED
    text_run()
    hang_up_run()
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
