#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""blitpane on native Wayland, on the compatibility library: a weston nested
in a private Xvfb, input by XTest into weston's window, the surface read
back from the X root window that shows weston's output.

  table:   the ramp, stamps at the centre, edges and corners, a key press;
           the compositor going away; the motion storm.  The standard
           error is the libraries' own here: newer ones write warnings of
           their decorations and drivers there.
  default: the library's default driver with a compositor given, where the
           compatibility library runs over SDL 3, which picks Wayland
           there; skipped elsewhere.
"""
import contextlib
import sys
import time

from lib import blitpane_runs as runs
from lib import nested, tally
from lib.libraries import over_sdl3
from lib.tally import check, wait_for
from lib.weston import HEIGHT, TOOLS, WIDTH, Weston
from lib.xserver import find_window, grab, key_press

GTK_GONE = "Error reading events from display"  # GDK's message


def surface(compositor):
    rows = grab(compositor.display, (0, 0), WIDTH, HEIGHT)
    return runs.find_ramp(rows)


def on_weston(opts, compositor, driver=True):
    """blitpane on the compositor, once it has drawn the ramp; DRIVER:
    Wayland asked for by name, else an X display is given beside it."""
    settings = compositor.program_settings()
    if not driver:
        del settings["SDL_VIDEODRIVER"]
        settings["DISPLAY"] = compositor.display
    return runs.drawn(opts, [], settings)


def shown(run, compositor):
    """The origin of the surface once the ramp shows on the compositor."""
    origin = wait_for(lambda: run.proc.poll() is not None and "ended"
                      or surface(compositor), "the ramp on weston")
    if origin == "ended":
        raise runs.ended_early(run)
    # Long enough after the surface took the focus for every press to count.
    time.sleep(0.2)
    return origin


@contextlib.contextmanager
def on_compositor(opts, compositor):
    """blitpane on the compositor, its ramp shown: the block gets the run
    and the surface's origin."""
    with on_weston(opts, compositor) as run:
        yield run, shown(run, compositor)


def check_screen(name, compositor, origin, want):
    compositor.pointer_away(origin)
    return runs.screen_matches(name, compositor.display, origin, want, 0)


def table(opts, compositor):
    tag = "wayland"
    with on_compositor(opts, compositor) as (run, origin):
        want = runs.Picture(lambda v: v)
        check_screen(tag + ": ramp", compositor, origin, want)
        for n, place in enumerate(runs.PRESSES, 1):
            runs.press(run, compositor.display, origin, place,
                       runs.PRESSES[:n].count(place))
            want.stamp(*place)
        check_screen(tag + ": stamps at centre, edges and corners",
                     compositor, origin, want)
        key_press(compositor.display, (origin[0] + 320, origin[1] + 240))
        status, out, err, lines = run.finish()
    check(tag + ": a key press ends it", (status, out, lines[-2:]),
          (0, "", runs.normal_end(opts.library)))


GONE = "wayland: the compositor going away"


def compositor_gone(opts, compositor):
    """The compositor closing the session is a quit request."""
    with on_compositor(opts, compositor) as (run, _):
        compositor.proc.terminate()
        status, out, err, lines = runs.finish_or_hang(run)
    # Where libdecor draws the decorations with its GTK plugin (Debian 13),
    # GTK reads the connection too, and ends the process itself on the
    # broken pipe, inside the library's event pump.
    if GTK_GONE in err:
        check("wayland: the compositor going away ends it, inside GTK",
              (status, out, lines[-1:]), (1, "", ["SDL_PollEvent -> 1"]))
        return
    check("wayland: the compositor going away ends it",
          (status, out, lines[-1:]), (0, "", ["SDL_Quit"]))


STORM = nested.storm_name("wayland")


def storm(opts, compositor):
    """Pointer motion at a fast mouse's rate over the resting surface: the
    compositor must not drop blitpane, which then still stamps a press and
    ends at a key press."""
    tag = STORM
    with on_compositor(opts, compositor) as (run, origin):
        ox, oy = origin
        nested.storm(compositor, (ox + 100, oy + 100))
        runs.press(run, compositor.display, origin, (320, 240))
        key_press(compositor.display)
        status, out, err, lines = runs.finish_or_hang(run)
    check(tag + ": not dropped, a press stamped, a key ends it",
          (compositor.dropped(), status, out,
           [l for l in lines if l.startswith("SDL_UpdateRect")][-1:]),
          (False, 0, "", [runs.stamp_line(320, 240)]))


DEFAULT = "wayland, the default driver"


def default_driver(opts, compositor):
    """With a compositor and an X display both given, the library picks its
    driver; over SDL 3 that is Wayland, and the ramp and a stamp show there."""
    tag = DEFAULT
    with on_weston(opts, compositor, driver=False) as run:
        origin = shown(run, compositor)
        check(tag + ": no X window", find_window(compositor.display), None)
        runs.press(run, compositor.display, origin, (320, 240))
        want = runs.Picture(lambda v: v)
        want.stamp(320, 240)
        check_screen(tag + ": ramp and a stamp", compositor, origin, want)
        key_press(compositor.display, (origin[0] + 320, origin[1] + 240))
        status = run.finish()[0]
    check(tag + ": a key press ends it", status, 0)


def below_sdl3(opts):
    return not over_sdl3(opts.library) and \
        "the compatibility library is not over SDL 3"


@contextlib.contextmanager
def weston(opts, rows):
    """A weston of its own for the block."""
    compositor = Weston()
    try:
        yield compositor
    finally:
        compositor.stop()


# The rows of each mode, by the weston they share: the compositor going
# away ends its own.
MODES = {
    "table": [[tally.Row("wayland", table, needs=TOOLS),
               tally.Row(STORM, storm, needs=TOOLS)],
              [tally.Row(GONE, compositor_gone, needs=TOOLS)]],
    "default": [[tally.Row(DEFAULT, default_driver, needs=TOOLS,
                           when=below_sdl3)]],
}


def main():
    opts = tally.options(("mode", dict(choices=sorted(MODES))))
    for rows in MODES[opts.mode]:
        tally.run(opts, rows, weston)
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
