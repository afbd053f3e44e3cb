#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Input queued while blitpane is held with SIGSTOP, made at once through
XTest (xpresses): ten thousand presses queued behind a key press must all
be stamped, in order, before the key press ends the run; and a key press
behind more pointer motion than the library's queue holds must still end
it."""
import os
import random
import subprocess
import signal
import sys

from lib import blitpane_runs as runs
from lib import tally
from lib.build import PATHS
from lib.xserver import Xvfb


def line_of(event, ox, oy):
    """The line of xpresses for EVENT: ("key",), or (what, x, y)."""
    if event[0] == "key":
        return "key"
    what, x, y = event
    return "%s %d %d" % (what, ox + x, oy + y)


def held_run(opts, display, events):
    """Runs blitpane, holds it while xpresses makes EVENTS (its lines, with
    places in the window), lets it go on."""
    with runs.on_screen(opts, display, []) as (run, (ox, oy)):
        lines = [line_of(event, ox, oy) for event in events]
        run.proc.send_signal(signal.SIGSTOP)
        # xpresses ends once the server has made every event.
        made = subprocess.run(
            [PATHS["xpresses"]], check=True, capture_output=True, text=True,
            env=dict(os.environ, DISPLAY=display),
            input="".join(line + "\n" for line in lines)).stdout
        tally.check("xpresses made every event", made, "%d\n" % len(lines))
        run.proc.send_signal(signal.SIGCONT)
        # Each stamp is a round trip to the server: slow on a busy machine.
        return run.finish(timeout=600)


def main():
    opts = tally.options(("--presses", dict(type=int, default=10000)))

    rng = random.Random(10000)
    places = [(rng.randrange(640), rng.randrange(480))
              for _ in range(opts.presses)]
    server = Xvfb()
    try:
        status, out, err, lines = held_run(
            opts, server.display, [("key",)] + [
                ("press", px, py) for px, py in places])
        stamps = [l for l in lines if l.startswith("SDL_UpdateRects")]
        want = [runs.stamp_line(px, py) for px, py in places]
        lost = len(want) - len(stamps)
        first_wrong = next((i for i, (a, b) in enumerate(zip(stamps, want))
                            if a != b), None)
        tally.check("%d presses queued behind a key press: %d stamped"
                    % (len(want), len(stamps)),
                    (status, out, err, lost, first_wrong, lines[-2:]),
                    (0, "", "", 0, None, runs.NORMAL_END))

        motions = [("move", rng.randrange(640), rng.randrange(480))
                   for _ in range(1000)]
        status, out, err, lines = held_run(opts, server.display,
                                           motions + [("key",)])
        tally.check("a key press behind 1000 pointer motions ends it",
                    (status, out, err, lines[-2:]),
                    (0, "", "", runs.NORMAL_END))
    finally:
        server.stop()
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
