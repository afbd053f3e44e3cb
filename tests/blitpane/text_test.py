#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""blitpane on the classic library's text driver (SDL_VIDEODRIVER=caca),
which draws the screen as characters in the terminal and reads its input
there: in a terminal of its own, a click sent as the terminal's mouse
sequence is stamped, and a key ends it."""
import os
import signal
import sys
import time

from lib import blitpane_runs as runs
from lib import proc, tally
from lib.build import PATHS
from lib.calls import SCRATCH, read_log, recorder
from lib.libraries import environment
from lib.tally import WAIT, check, wait_for
from lib.terminal import SIZE, TERM, Terminal, click


def text_env(log):
    return environment("classic", [PATHS["sdlfault"]], SDL_VIDEODRIVER="caca",
                       TERM=TERM, SDLFAULT_POLLS="1", **recorder(log))


# The longest wait on the terminal, in milliseconds: the text library may
# show the screen in a window of its own, whose clicks come over no
# descriptor the program knows, and it looks at them 50 times a second.
TEXT_WAIT_MS = 20


def longest_waits(lines):
    """The timeouts of the program's waits on its terminal."""
    return sorted({int(l.split()[2]) for l in lines
                   if l.startswith("poll ") and "tty" in l.split()[1]})


def up(terminal, log, line):
    """Waits until a call that starts with LINE is logged, or the program
    has ended."""
    wait_for(lambda: terminal.proc.poll() is not None or
             any(l.startswith(line) for l in read_log(log)), line)


TEXT = "text driver in a terminal"


def text_run(opts):
    tag = TEXT
    log = os.path.join(SCRATCH.name, "text.log")
    terminal = Terminal([PATHS["blitpane"]], text_env(log))
    try:
        up(terminal, log, runs.BACKDROP_UP)
        column, row = 15, 15
        terminal.send(click(column, row))
        columns, rows = SIZE
        place = (column * 640 // columns, row * 480 // rows)
        stamp = runs.stamp_line(*place)
        up(terminal, log, stamp)
        terminal.send("a")
        ended = terminal.close(timeout=WAIT)
    finally:
        terminal.close(timeout=0)
    lines = read_log(log)
    check(tag + ": a click stamped, a key ends it",
          ([l for l in lines if l.startswith("SDL_UpdateRect")], lines[-2:],
           ended),
          ([runs.BACKDROP_UP, stamp], runs.normal_end("classic"), 0))
    check(tag + ": it waits on the terminal %d ms at most" % TEXT_WAIT_MS,
          longest_waits(lines), [TEXT_WAIT_MS])


HANG_UP = "text driver, terminal gone, SIGHUP ignored"


def hang_up_run(opts):
    """The terminal goes away while SIGHUP is ignored (as under nohup with a
    terminal kept): its descriptor stays readable for ever, so blitpane must
    stop waiting on it and rest; SIGTERM then ends it."""
    tag = HANG_UP
    log = os.path.join(SCRATCH.name, "hangup.log")
    terminal = Terminal([PATHS["blitpane"]], text_env(log),
                        ignored=[signal.SIGHUP])
    try:
        # Its next sleep after the picture is made is in the event loop, on
        # the terminal: hung up before that, it would not wait on it at all.
        up(terminal, log, runs.picture_ready("classic"))
        slept = proc.usage(terminal.proc.pid)[1]
        wait_for(lambda: proc.usage(terminal.proc.pid)[1] > slept,
                 "the event loop")
        terminal.hang_up()
        time.sleep(0.5)
        runs.rests(tag, terminal)
        terminal.proc.send_signal(signal.SIGTERM)
        terminal.close(timeout=WAIT)
    finally:
        terminal.close(timeout=0)
    check(tag + ": SIGTERM ends it", read_log(log)[-2:],
          runs.normal_end("classic"))


def main():
    opts = tally.options()
    tally.run(opts, [tally.Row(TEXT, text_run, library="classic"),
                     tally.Row(HANG_UP, hang_up_run, library="classic")])
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
