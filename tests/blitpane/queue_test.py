#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Input queued while blitpane is held with SIGSTOP, made at once through
XTest (xpresses): ten thousand presses queued behind a key press, and a
thousand ahead of one, must all be stamped, in order, before the key press
ends the run; and a key press behind more pointer motion than the library's
queue holds must still end it."""
import random
import signal
import sys

from lib import blitpane_runs as runs
from lib import tally
from lib.build import PATHS
from lib.xserver import run_on, serving


def line_of(event, ox, oy):
    """The line of xpresses for EVENT: ("key",), or (what, x, y)."""
    if event[0] == "key":
        return "key"
    what, x, y = event
    return "%s %d %d" % (what, ox + x, oy + y)


def held_run(opts, name, display, events):
    """Runs blitpane, holds it while xpresses makes EVENTS (its lines, with
    places in the window), lets it go on."""
    with runs.on_screen(opts, display, []) as (run, (ox, oy)):
        lines = [line_of(event, ox, oy) for event in events]
        run.proc.send_signal(signal.SIGSTOP)
        # xpresses ends once the server has made every event.
        made = run_on(display, PATHS["xpresses"],
                      input="".join(line + "\n" for line in lines))
        tally.check(name + ": xpresses made every event", made,
                "%d\n" % len(lines))
        run.proc.send_signal(signal.SIGCONT)
        # Each stamp is a round trip to the server: slow on a busy machine.
        return run.finish(timeout=600)


def queued_name(places, behind):
    return "%d presses queued %s a key press" % (
        len(places), "behind" if behind else "ahead of")


def queued_presses(opts, display, places, behind):
    name = queued_name(places, behind)
    presses = [("press", px, py) for px, py in places]
    status, out, err, lines = held_run(
        opts, name, display,
        [("key",)] + presses if behind else presses + [("key",)])
    stamps = [l for l in lines if l.startswith("SDL_UpdateRects")]
    want = [runs.stamp_line(px, py) for px, py in places]
    lost = len(want) - len(stamps)
    first_wrong = next((i for i, (a, b) in enumerate(zip(stamps, want))
                        if a != b), None)
    tally.check("%s: %d stamped" % (name, len(stamps)),
                (status, out, err, lost, first_wrong, lines[-2:]),
                (0, "", "", 0, None, runs.normal_end(opts.library)))


def motions_name(motions):
    return "a key press behind %d pointer motions" % len(motions)


def motions_before_key(opts, display, motions):
    name = motions_name(motions)
    status, out, err, lines = held_run(opts, name, display,
                                       motions + [("key",)])
    tally.check(name + " ends it", (status, out, err, lines[-2:]),
                (0, "", "", runs.normal_end(opts.library)))


AHEAD = 1000   # presses queued ahead of the key press


TOOLS = ("Xvfb", "xwininfo")


def main():
    opts = tally.options(("--presses", dict(type=int, default=10000)))
    rng = random.Random(10000)
    places = [(rng.randrange(640), rng.randrange(480))
              for _ in range(opts.presses)]
    motions = [("move", rng.randrange(640), rng.randrange(480))
               for _ in range(1000)]
    # More presses ahead of the key press than the library's queue holds.
    tally.run(opts, [
        tally.Row(queued_name(places, True), queued_presses, (places, True),
                  needs=TOOLS),
        tally.Row(queued_name(places[:AHEAD], False), queued_presses,
                  (places[:AHEAD], False), needs=TOOLS),
        tally.Row(motions_name(motions), motions_before_key, (motions,),
                  needs=TOOLS)], lambda opts, rows: serving())
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
