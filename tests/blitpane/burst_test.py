#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A burst of presses at distinct places, made at once through XTest
(xpresses) while blitpane runs, then the screen read back: with no window
manager, and under one that grabs every click for its focus (openbox),
held while the presses are made.

Each press must be stamped where it was made, and the screen must show
the stamps.  Under openbox the compatibility library over SDL 2 2.26.5
(Debian 12) and 2.32.4 (Debian 13) hands on only some of the pointer's
motion, and a press at the last place it saw; over SDL 3 (Debian
unstable) it hands presses on a second time, most of them at the last
press's place.  There the row expects that fault (FAULTS), and a fault
fails the row on any other version."""
import random
import re
import signal
import sys

from lib import tally
from lib.blitpane_runs import (BACKDROP_UP, Picture, check_ended,
                               finish_or_hang, press, screen_matches, started)
from lib.build import PATHS
from lib.libraries import found
from lib.tally import check, wait_for
from lib.xserver import (key_press, managed_origin, run_on, serving,
                         window_manager)

BURST = 190          # presses, as the fault was first seen with
FIRST = (320, 240)   # a press stamped before the burst: the last place seen
STAMP = re.compile(r"SDL_UpdateRects screen 1 (\d+),(\d+),32,32$")


def burst_places(count):
    """COUNT distinct places, 8 pixels apart, whose stamps fit the screen
    whole: a stamp's update then names its place."""
    grid = [(px, py) for px in range(24, 620, 8) for py in range(24, 460, 8)
            if (px, py) != FIRST]
    return random.Random(count).sample(grid, count)


def stamped(lines):
    """The places of the stamps, in order; None for one whose place its
    update does not tell."""
    updates = [l for l in lines if l.startswith("SDL_UpdateRects")]
    return [(int(m.group(1)) + 16, int(m.group(2)) + 16)
            if (m := STAMP.match(l)) else None for l in updates]


def left_behind(pressed, got):
    """Every press handed on, some of them not where made, and each at a
    place pressed: the library's last seen, which may be a later press's."""
    return (len(got), got != pressed, set(got) <= set(pressed)) == \
        (len(pressed), True, True)


def twice(pressed, got):
    """Every press stamped where made, in order, and some handed on again,
    at a place pressed."""
    rest = iter(got)
    in_order = all(p in rest for p in pressed)
    return (in_order, len(got) > len(pressed), set(got) <= set(pressed)) == \
        (True, True, True)


def drawn(places):
    """The ramp with a stamp at each of PLACES, in order."""
    picture = Picture(lambda v: v)
    for place in places:
        if place:
            picture.stamp(*place)
    return picture


# What a library does wrong with a burst, by window manager and by the
# version of SDL 2 under the compatibility library (2.32.74: the layer over
# SDL 3): a check of the stamps' places, and what it holds.
LEFT_BEHIND = (left_behind, "some presses stamped at another press's "
               "place, the last the library saw")
FAULTS = {
    ("openbox", (2, 26, 5)): LEFT_BEHIND,
    ("openbox", (2, 32, 4)): LEFT_BEHIND,
    ("openbox", (2, 32, 74)): (twice, "every press stamped where made, "
                               "and some handed on again"),
}


def row_name(manager):
    return "%d presses at once, %s" % (
        BURST, "under " + manager if manager else "no window manager")


def burst(opts, display, manager=None, held=None):
    """The burst, under MANAGER (its name) if any, whose process HELD is
    stopped while the presses are made."""
    name = row_name(manager)
    places = burst_places(BURST)
    with started(opts, [], {"DISPLAY": display}) as run:
        run.wait_line(BACKDROP_UP)
        origin = wait_for(lambda: managed_origin(display, "blitpane"),
                          "the window")
        press(run, display, origin, FIRST)
        ox, oy = origin
        # Held, the manager answers each press's grab in turn as the server
        # queues them; answering late beside the burst, on a busy machine,
        # it has the server hand the window only some of the presses, at
        # other places, on every library.
        if held:
            held.send_signal(signal.SIGSTOP)
        made = run_on(display, PATHS["xpresses"],
                      input="".join("press %d %d\n" % (ox + px, oy + py)
                               for px, py in places))
        check(name + ": xpresses made every press", made, "%d\n" % BURST)
        if held:
            held.send_signal(signal.SIGCONT)
        pressed = [FIRST] + places
        sdl2 = found(opts.library)[1][-1]
        test, what = FAULTS.get((manager, sdl2), (None, None))
        holds = test or (lambda pressed, got: got == pressed)
        try:
            wait_for(lambda: holds(pressed, stamped(run.lines())),
                     "the stamps")
        except TimeoutError:
            pass
        got = stamped(run.lines())
        if test:
            check("%s: SDL 2 %d.%d.%d's fault: %s" % ((name,) + sdl2 + (what,)),
                  test(pressed, got), True)
            print("     (%d of the burst's %d places stamped; %d stamps for "
                  "%d presses)" % (len(set(places) & set(got)), BURST,
                                   len(got), len(pressed)))
        else:
            check(name + ": each stamped where pressed", got, pressed)
        # Presses handed on again may still come.
        screen_matches(name + ": the screen shows those stamps", display,
                       origin, lambda: drawn(stamped(run.lines())), 24)
        key_press(display)
        ended = finish_or_hang(run)
    check_ended(name + ": a key ends it", ended, opts.library)


def managed_burst(opts, display):
    """The burst under openbox, started on the rows' server."""
    with window_manager(display) as wm:
        burst(opts, display, "openbox", wm)


TOOLS = ("Xvfb", "xdotool", "xwd", "xwininfo")


def main():
    opts = tally.options()
    tally.run(opts, [
        tally.Row(row_name(None), burst, needs=TOOLS),
        tally.Row(row_name("openbox"), managed_burst,
                  needs=TOOLS + ("openbox", "wmctrl", "xclock"))],
        lambda opts, rows: serving())
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
