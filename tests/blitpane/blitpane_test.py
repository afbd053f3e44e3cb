#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of blitpane against the real library.

  headless: the headless video driver with the sdlfault call recorder and
            fault injector; the option scan and every failure path.
  screen:   a private Xvfb, real input through XTest (xdotool), the screen
            read back with xwd and checked pixel by pixel.

With --memcheck every run is made under valgrind's memcheck and must also
leave no memcheck error and none of the program's own surfaces behind; left
out then are the runs that measure time, use a name of their own for the
program, hold it at its first wait or limit its descriptors, and the checks
of what it is built and started with (its links, its writes, the library's
environment), which memcheck changes nothing of.
"""
import array
import contextlib
import dataclasses
import errno
import os
import re
import signal
import subprocess
import sys
import time

from blitpane.texts import (ALLOCATE, CONVERT, INIT, LOCK, MODE,
                            NO_DISPLAY, USAGE, WAKEUP)
from lib import proc, tally
from lib.blitpane_runs import (BACKDROP_UP, HEADLESS, PRESSES, one_bit,
                               Picture, check_ended, emulated, finish_or_hang,
                               normal_end, on_screen, picture_making,
                               picture_ready, press, rests, screen_matches,
                               stamp_line, started)
from lib.build import PATHS, architecture, byte_order
from lib.calls import ERROR, SCRATCH, asked
from lib.libraries import by_version, environment, over_sdl3
from lib.tally import check, wait_for
from lib.writes import stderr_writes
from lib.xserver import (client, find_window, grab, key_press, listed,
                         managed_origin, pointer_reaches, query, run_on,
                         serving, window_manager, window_name)

HWPALETTE, HWSURFACE, FULLSCREEN = 0x20000000, 0x00000001, 0x80000000

def gray_palette():
    return "SDL_SetColors screen 0 256 " + " ".join(
        "%02x%02x%02x" % (v, v, v) for v in range(255, -1, -1))


def backdrop_start(depth, flags):
    """The calls up to the backdrop; the gray palette only when 8 bits per
    pixel were asked for, whatever the screen got."""
    lines = ["SDL_Init 0x20",
             "SDL_SetVideoMode 640 480 %d 0x%08x" % (depth, flags)]
    if depth == 8:
        lines.append(gray_palette())
    return lines + ["SDL_LockSurface screen", "SDL_UnlockSurface screen",
                    "SDL_UpdateRect screen 0 0 0 0"]


def normal_start(depth, flags, library):
    """The calls up to the event loop: the picture's palette and its copy
    where the library made it one byte per pixel, and one bit."""
    return backdrop_start(depth, flags) + picture_making(library)


@dataclasses.dataclass
class Case:
    """One headless run: ARGS, the calls FAIL names made to fail, word 0
    ARGV0 (when not the program's path) and SETTINGS in its environment;
    WANT, what must happen, or a function of the library that gives it;
    LIBRARY, the one library it is for; WHEN, why it cannot run here (see
    tally.Row); NOFILE, the most descriptors it may open; MEMCHECK_OFF, why
    memcheck leaves it out, if it does.  WANT is (RUNS, depth, flags) for a run that must reach the
    event loop with that mode, or (ENDS, status, stderr, calls) for one
    that ends before it (stderr None: the usage line)."""
    args: list
    want: object
    fail: str = None
    argv0: str = None
    settings: dict = dataclasses.field(default_factory=lambda: HEADLESS)
    note: str = ""
    library: str = None
    when: object = None
    nofile: int = None
    memcheck_off: str = None


RUNS, ENDS = "runs", "ends"


def usage_end():
    return (ENDS, 1, None, ["SDL_Init 0x20", "SDL_Quit"])


def mode_fail(depth, text, made=False):
    """The end when the mode cannot be set; MADE: the call reached the
    library, which refused it."""
    return (ENDS, 2, MODE % (depth, text),
            ["SDL_Init 0x20",
             "SDL_SetVideoMode 640 480 %d 0x00000000%s" % (
                 depth, "" if made else " -> FAIL"),
             "SDL_Quit"])


# The library's own words for a depth it cannot set and a driver it lacks,
# by the first version of each library that says them; the compatibility
# library says the classic one's words on depth from 1.2.78 (the first
# version seen doing so; 1.2.68 does not).
BAD_DEPTH = {"classic": [((1, 2, 0), "Invalid bits per pixel (range is {8...32})")],
             "compat": [((1, 2, 50), "Unsupported bits-per-pixel"),
                        ((1, 2, 78), "Invalid bits per pixel (range is {8...32})")]}
NO_DRIVER = {"classic": [((1, 2, 0), "No available video device")],
             "compat": [((1, 2, 50), "nosuch not available")]}
NO_VIDEO = "No available video device"


def no_display_end(library):
    """With no display to reach, the compatibility library over SDL 2 falls
    back to a driver that shows nothing, which is a failure unless that
    driver was asked for; over SDL 3 there is no such fallback and the
    library does not start."""
    if over_sdl3(library):
        return (ENDS, 1, INIT % NO_VIDEO, ["SDL_Init 0x20"])
    return (ENDS, 1, NO_DISPLAY % "offscreen", ["SDL_Init 0x20", "SDL_Quit"])


# The failed calls return -2, as a library may that says only "negative".
NEGATIVE = dict(HEADLESS, SDLFAULT_RESULT="-2")


def no_fallback(opts):
    return over_sdl3(opts.library) and "the library over SDL 3 has no fallback"


HEADLESS_CASES = [
    Case([], (RUNS, 0, 0)),
    Case(["-bpp", "8"], (RUNS, 8, 0)),
    Case(["-bpp", "8", "-bpp", "16"], (RUNS, 8, 0)),
    Case(["-bpp", "16", "-bpp", "8"], (RUNS, 16, 0)),
    Case(["-bpp", "-hw"], (RUNS, 0, 0)),
    Case(["-bpp", "-bpp"], (RUNS, 0, 0)),
    Case(["-bpp", "264"], (RUNS, 8, 0)),
    Case(["-bpp", "abc"], (RUNS, 0, 0)),
    Case(["-bpp", "16bit"], (RUNS, 16, 0)),
    Case(["-hw"], (RUNS, 0, HWSURFACE)),
    Case(["-warp"], (RUNS, 0, HWPALETTE)),
    Case(["-fullscreen"], (RUNS, 0, FULLSCREEN)),
    Case(["-warp", "-hw", "-fullscreen"],
         (RUNS, 0, HWPALETTE | HWSURFACE | FULLSCREEN)),
    Case(["-fullscreen", "-hw", "-warp", "-hw", "-fullscreen"],
         (RUNS, 0, HWPALETTE | HWSURFACE | FULLSCREEN)),
    Case(["-hw", "-bpp", "8", "-warp"], (RUNS, 8, HWPALETTE | HWSURFACE)),
    Case(["16"], (RUNS, 16, 0), argv0="-bpp"),
    Case(["-hw"], (RUNS, 0, 0), argv0="-bpp"),
    # Its dummy driver gives 15-bit rows fewer bytes than their pixels
    # (and overruns its own buffer setting such a mode).
    Case(["-bpp", "15"], (RUNS, 15, 0), library="classic",
         memcheck_off="the library overruns its own buffer"),
    Case(["-bpp"], usage_end()),
    Case(["-hw", "-bpp"], usage_end()),
    Case(["8", "-bpp"], usage_end()),
    Case(["-bpp", "-bpp", "8"], usage_end()),
    Case(["-HW"], usage_end()),
    Case(["-bpp=8"], usage_end()),
    Case([""], usage_end()),
    Case(["-hw", "x", "-warp"], usage_end()),
    Case(["-HW"], usage_end(), argv0="blit pane"),
    Case(["-HW"], (ENDS, 1, INIT % ERROR, ["SDL_Init 0x20 -> FAIL"]),
         fail="SDL_Init"),
    Case(["-bpp", "300"], mode_fail(44, ERROR), fail="SDL_SetVideoMode"),
    Case([], mode_fail(0, ERROR), fail="SDL_SetVideoMode"),
    Case(["-bpp", "-8"], lambda library: mode_fail(
        248, by_version(library, BAD_DEPTH[library]), made=True)),
    Case(["-bpp", "8"],
         (ENDS, 2, LOCK % ERROR,
          ["SDL_Init 0x20", "SDL_SetVideoMode 640 480 8 0x00000000",
           gray_palette(), "SDL_LockSurface screen -> FAIL", "SDL_Quit"]),
         fail="SDL_LockSurface"),
    # A failure is any negative number, not -1 alone.
    Case(["-HW"], (ENDS, 1, INIT % ERROR, ["SDL_Init 0x20 -> FAIL"]),
         fail="SDL_Init", settings=NEGATIVE, note=" with -2"),
    Case([], (ENDS, 2, LOCK % ERROR,
              ["SDL_Init 0x20", "SDL_SetVideoMode 640 480 0 0x00000000",
               "SDL_LockSurface screen -> FAIL", "SDL_Quit"]),
         fail="SDL_LockSurface", settings=NEGATIVE, note=" with -2"),
    Case(["-bpp", "32"],
         (ENDS, 1, ALLOCATE % ERROR,
          backdrop_start(32, 0) +
          ["SDL_CreateRGBSurface 0x0 32 32 1 0x0 0x0 0x0 0x0 -> FAIL",
           "SDL_Quit"]),
         fail="SDL_CreateRGBSurface"),
    # Only a one-bit picture is copied: a byte-per-pixel one has no copy
    # to fail.
    Case(["-bpp", "32"], lambda library: (RUNS, 32, 0) if not one_bit(library)
         else (ENDS, 1, CONVERT % ERROR,
               backdrop_start(32, 0) + picture_making(library)[:1] +
               ["SDL_DisplayFormat surf1 -> FAIL", "SDL_FreeSurface surf1",
                "SDL_Quit"]),
         fail="SDL_DisplayFormat"),
    Case(["-HW"], lambda library: (
        ENDS, 1, INIT % by_version(library, NO_DRIVER[library]),
        ["SDL_Init 0x20"]),
         settings={"SDL_VIDEODRIVER": "nosuch"},
         note=" with no such video driver"),
    Case(["-HW"], no_display_end, settings={}, note=" with no display",
         library="compat"),
    # An empty name asks for no driver: the library still falls back.
    Case(["-HW"], no_display_end, settings={"SDL_VIDEODRIVER": ""},
         note=" with no display and SDL_VIDEODRIVER empty",
         library="compat", when=no_fallback),
    Case([], (RUNS, 0, 0), settings={"SDL_VIDEODRIVER": "offscreen"},
         note=" on the offscreen driver asked for by name", library="compat"),
    # Room for the standard descriptors and one more: the interrupts' wakeup
    # pipe needs two.
    Case([], (ENDS, 1, WAKEUP % os.strerror(errno.EMFILE), []), nofile=4,
         note=" with 4 descriptors at most",
         memcheck_off="valgrind keeps descriptors of its own"),
]


# The surfaces the program makes, which must all be freed by the end.
MAKERS = {"SDL_CreateRGBSurface", "SDL_DisplayFormat"}


def finish(name, run, timeout=None):
    """The end of RUN; under memcheck, also a check that it left nothing."""
    result = run.finish(timeout)
    if run.memcheck:
        check(name + ": memcheck", run.leftovers(MAKERS), [])
    return result


def headless_row(case):
    """The row of CASE; under memcheck word 0 is valgrind's."""
    name = "headless %s%s%s%s" % (
        "[%s] " % case.argv0 if case.argv0 else "",
        " ".join(map(repr, case.args)) or "(none)",
        " failing " + case.fail if case.fail else "", case.note)
    return tally.Row(name, headless_case, (name, case), library=case.library,
                     when=case.when, memcheck_off=case.memcheck_off or (
                         case.argv0 and "it starts the program by a name of "
                         "its own"))


def headless_case(opts, name, case):
    want = case.want(opts.library) if callable(case.want) else case.want
    with started(opts, case.args, case.settings, argv0=case.argv0,
                 fail=case.fail, nofile=case.nofile) as run:
        # The headless driver delivers no input: a run that reaches the
        # event loop is ended with SIGTERM once the picture is made.
        if run.wait_line(picture_ready(opts.library)):
            run.proc.send_signal(signal.SIGTERM)
        if want[0] == RUNS:
            _, depth, flags = want
            want_result = (0, "", "", normal_start(depth, flags, opts.library)
                           + normal_end(opts.library))
        else:
            _, status, err, calls = want
            if err is None:
                err = USAGE % run.argv0
            want_result = (status, "", err, calls)
        status, out, err, lines = finish(name, run)
    # The ramp itself is checked on the screen, pixel by pixel.
    calls = [l for l in asked(lines)
             if not l.startswith(("SDL_PollEvent", "SDL_MapRGB"))]
    check(name, (status, out, err, calls), want_result)


# Lines that reach the standard error whole, each in one write, so that no
# other program's output lands inside them: the usage line, built from the
# flag table, and the failure lines of the library's start and of the mode,
# as the library fails them itself.
ONE_WRITE_CASES = [
    (["-HW"], HEADLESS, "", lambda library: USAGE % PATHS["blitpane"]),
    (["-HW"], {"SDL_VIDEODRIVER": "nosuch"}, " with no such video driver",
     lambda library: INIT % by_version(library, NO_DRIVER[library])),
    (["-bpp", "-8"], HEADLESS, "",
     lambda library: MODE % (248, by_version(library, BAD_DEPTH[library]))),
]


def one_write_rows():
    rows = []
    for args, settings, note, line in ONE_WRITE_CASES:
        name = "headless %s%s: its line in one write" % (" ".join(args), note)
        rows.append(tally.Row(name, one_write, (name, args, settings, line),
                              memcheck_off=tally.BUILT))
    return rows


def one_write(opts, name, args, settings, line):
    status, _, writes = stderr_writes([PATHS["blitpane"]] + args,
                                      environment(opts.library, **settings))
    check(name, writes, [line(opts.library)])


CLICKTHROUGH = "SDL_MOUSE_FOCUS_CLICKTHROUGH"


def click_through_rows(opts):
    """What the library finds of CLICKTHROUGH as it starts: the program's 1
    only over SDL 2 below the compatibility library, which drops the click
    that focuses the window without it; nothing on the classic library or
    over SDL 3; a user's own setting, 0 or 1, kept everywhere."""
    over_sdl2 = opts.library == "compat" and not over_sdl3(opts.library)
    rows = []
    for own in (None, "0", "1"):
        value = own or ("1" if over_sdl2 else None)
        name = "headless %s: %s as the library starts" % (
            "with the user's %s=%s" % (CLICKTHROUGH, own) if own else
            "with no %s of the user's" % CLICKTHROUGH,
            value and "set to " + value or "unset")
        rows.append(tally.Row(name, click_through, (name, own, value),
                              memcheck_off=tally.BUILT))
    return rows


def click_through(opts, name, own, value):
    settings = dict(HEADLESS, SDLFAULT_ENV=CLICKTHROUGH)
    if own is not None:
        settings[CLICKTHROUGH] = own
    with started(opts, ["-HW"], settings) as run:
        lines = run.finish()[3]
    check(name, [l for l in lines if l.startswith("env ")],
          ["env %s=%s" % (CLICKTHROUGH, value) if value else
           "env %s unset" % CLICKTHROUGH])


# The SDL 2 version the program reads under the compatibility library, on
# either side of the first of SDL 3's layer for SDL 2 (its patches number
# from 50), and what the library then finds of CLICKTHROUGH: the program's
# 1 below it, where the focusing click is dropped without it, and nothing
# from it on, where the 1 would make that click come twice.
LAYER_EDGE = [("2.30.49", "1"), ("2.30.50", None)]


def click_through_edge_rows():
    rows = []
    for said, value in LAYER_EDGE:
        name = "headless over SDL %s: %s %s as the library starts" % (
            said, CLICKTHROUGH, value and "set to " + value or "unset")
        rows.append(tally.Row(name, click_through_edge, (name, said, value),
                              library="compat", memcheck_off=tally.BUILT))
    return rows


def click_through_edge(opts, name, said, value):
    settings = dict(HEADLESS, SDLFAULT_ENV=CLICKTHROUGH,
                    SDLFAULT_SDL2VERSION=said)
    with started(opts, ["-HW"], settings) as run:
        lines = run.finish()[3]
    check(name, [l for l in lines if l.startswith(("SDL_GetVersion",
                                                      "env "))],
          ["SDL_GetVersion -> " + said,
           "env %s=%s" % (CLICKTHROUGH, value) if value else
           "env %s unset" % CLICKTHROUGH])


# The C and C++ runtimes, which a program may link against beside SDL; and
# the dynamic loader, which programs name too on ARM and RISC-V, for the
# symbols of the C runtime it holds there (ld-linux-aarch64.so.1, ...).
RUNTIMES = ("libc.so.", "libm.so.", "libstdc++.so.", "libgcc_s.so.",
            "ld-linux", "ld64.so.", "ld.so.")


LINKS = "headless: links against SDL 1.2 alone"


def links(opts):
    """It links against SDL 1.2 alone, with no Xlib of its own: it finds
    Xlib's calls in the Xlib the library has loaded."""
    section = subprocess.run(["readelf", "-d", PATHS["blitpane"]], check=True,
                             capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", section)
    check(LINKS, [n for n in needed if not n.startswith(RUNTIMES)],
          ["libSDL-1.2.so.0"])


# A 16-bit screen whose rows hold a byte less than its 640 pixels need, as a
# driver may give: 639 whole pixels to a row, an odd number.
SHORT_PITCH = 1278


SHORT_ROWS = "headless -bpp 16, rows of %d bytes: each painted to its end" % (
    SHORT_PITCH)


def short_rows(opts):
    """Every pixel of each short row, its last one too, is the row's gray
    of the ramp, as the library mapped it for the program."""
    name = SHORT_ROWS
    dump = os.path.join(SCRATCH.name, "screen-%d" % os.getpid())
    with started(opts, ["-bpp", "16"], dict(
            HEADLESS, SDLFAULT_PITCH=str(SHORT_PITCH),
            SDLFAULT_DUMP=dump)) as run:
        if run.wait_line(picture_ready(opts.library)):
            run.proc.send_signal(signal.SIGTERM)
        status = finish(name, run)[0]
        grays = [int(l.rpartition(" ")[2], 16) for l in run.lines()
                 if l.startswith("SDL_MapRGB")]
    try:
        with open(dump, "rb") as f:
            pixels = f.read()
    except FileNotFoundError:
        pixels = b""
    width = SHORT_PITCH // 2
    unpainted = []
    for y, gray in enumerate(grays):
        row = array.array("H", pixels[y * SHORT_PITCH:][:width * 2])
        if byte_order("blitpane") != sys.byteorder:
            row.byteswap()
        unpainted += ["%d,%d" % (xx, y) for xx, p in enumerate(row)
                      if p != gray]
    check(name, (status, len(grays), unpainted[:8]), (0, 480, []))


# The drivers that show nothing, asked for by name, and whether a library
# has each: no input to wait on, so the program waits on its interrupts
# alone, its long wait, once a drawing is shown (the compatibility library
# is polled again at once, 1 ms, just after one).
QUIET_DRIVERS = [("dummy", None), ("offscreen", "compat")]
QUIET_WAIT = ["pipe,none 250"]


def waits(lines):
    """The descriptors and timeout of each logged wait, the short ones
    right after a drawing left out."""
    asked = [l.split()[1:3] for l in lines if l.startswith("poll ")]
    return [" ".join(a) for a in asked if a[1] != "1"]


def quiet_wait_rows():
    rows = []
    for driver, library in QUIET_DRIVERS:
        name = "headless on the %s driver asked for by name: waits of 250 ms" \
            ", on the interrupts alone" % driver
        rows.append(tally.Row(name, quiet_waits, (name, driver),
                              library=library))
    return rows


def quiet_waits(opts, name, driver):
    with started(opts, [], {"SDL_VIDEODRIVER": driver,
                            "SDLFAULT_POLLS": "1"}) as run:
        try:
            wait_for(lambda: run.proc.poll() is not None or
                     waits(run.lines()), "a wait at rest", run.timeout)
        except TimeoutError:
            pass
        run.proc.send_signal(signal.SIGTERM)
        status, out, err, lines = finish(name, run)
    check(name, (status, sorted(set(waits(lines)))), (0, QUIET_WAIT))


def headless_rows(opts):
    return [headless_row(case) for case in HEADLESS_CASES] + [
        tally.Row(SHORT_ROWS, short_rows)] + quiet_wait_rows() + [
        tally.Row(LINKS, links, needs=("readelf",), memcheck_off=tally.BUILT)
    ] + click_through_rows(opts) + click_through_edge_rows() + \
        one_write_rows() + [
        tally.Row(AT_REST, headless_rest, memcheck_off=tally.TIMED)] + [
        tally.Row(name, hang_up, (name, ignored), memcheck_off=tally.BUILT)
        for name, ignored in HANG_UPS]


AT_REST = "headless: sleeps at rest"


def headless_rest(opts):
    """With no display connection to wait on, it still sleeps at rest."""
    with started(opts, [], HEADLESS) as run:
        if run.wait_line(picture_ready(opts.library)):
            rests("headless", run)
            run.proc.send_signal(signal.SIGTERM)
        status = run.finish()[:3]
    check(AT_REST + ", and SIGTERM ends it", status, (0, "", ""))


# SIGHUP, the terminal gone, is a quit request; one ignored from the start
# (nohup) stays ignored, and SIGTERM then ends the run.
HANG_UPS = [("headless: SIGHUP", ()),
            ("headless: SIGHUP, ignored,", (signal.SIGHUP,))]


def hang_up(opts, name, ignored):
    with started(opts, [], HEADLESS, ignored=ignored) as run:
        if run.wait_line(picture_ready(opts.library)):
            run.proc.send_signal(signal.SIGHUP)
            if ignored:
                time.sleep(0.5)
                check(name + " leaves it running", run.proc.poll(), None)
                run.proc.send_signal(signal.SIGTERM)
        ended = run.finish()
    check_ended(name + " ends it as a quit request" if not ignored else
                name + " then SIGTERM ends it", ended, opts.library)


# ---- the screen ----


def blit_fault(opts, depth):
    """Why the library cannot show the picture at DEPTH right on this
    architecture, or None."""
    if opts.library == "classic" and depth == 16 and \
            architecture("blitpane") == "ppc64el":
        # Right with SDL_ALTIVEC_BLIT_FEATURES=0, its plain blit.
        return ("the classic library's AltiVec blit from 16 to 32 bits "
                "gives wrong colours on little-endian POWER")
    return None


def depth_name(depth):
    return "screen -bpp %d" % depth if depth else "screen (no -bpp)"


def depth_run(opts, display, depth, gray):
    tag = depth_name(depth)
    with on_screen(opts, display,
                   ["-bpp", str(depth)] if depth else []) as (run, origin):
        fault = blit_fault(opts, depth)
        want = Picture(gray)

        def matches(name):
            if fault:
                tally.skipped(name, fault)
            else:
                screen_matches(name, display, origin, want, depth,
                               run.memcheck or emulated(run))

        matches(tag + ": ramp")
        for n, place in enumerate(PRESSES, 1):
            press(run, display, origin, place, PRESSES[:n].count(place))
            want.stamp(*place)
        matches(tag + ": stamps at centre, edges and corners")
        # Press at one place, move and release at another: one stamp only.
        ox, oy = origin
        run_on(display, "xdotool", "mousemove", str(ox + 100), str(oy + 380),
               "mousedown", "3", "mousemove", str(ox + 500), str(oy + 100),
               "mousemove", str(ox + 560), str(oy + 120), "mouseup", "3")
        want.stamp(100, 380)
        # Input is taken in order: once a later press is stamped, the motion
        # and the release before it have been handled.
        run_on(display, "xdotool", "click", "1")
        want.stamp(560, 120)
        run.wait_line(stamp_line(560, 120))
        matches(tag + ": motion and release draw nothing")
        key_press(display)
        status, out, err, lines = finish(tag, run)
    updates = [l for l in lines if l.startswith("SDL_UpdateRect")]
    check(tag + ": updates", updates,
          [BACKDROP_UP] + [stamp_line(px, py)
                           for px, py in PRESSES + [(100, 380), (560, 120)]])
    check(tag + ": a key press ends it", (status, out, err, lines[-1]),
          (0, "", "", "SDL_Quit"))


QUEUED = "screen: presses queued behind a key press"


def queued_run(opts, display):
    """Presses queued behind a key press are still stamped."""
    tag = QUEUED
    with on_screen(opts, display, []) as (run, (ox, oy)):
        run.proc.send_signal(signal.SIGSTOP)
        run_on(display, "xdotool", "mousemove", str(ox + 200), str(oy + 200),
               "key", "a", "click", "1",
               "mousemove", str(ox + 0), str(oy + 479),
               "click", "2", "mousemove", str(ox + 7), str(oy + 9))
        # The server has made all those events once the pointer stands at
        # the last place.
        pointer_reaches(display, (ox + 7, oy + 9), "the queued input")
        run.proc.send_signal(signal.SIGCONT)
        status, out, err, lines = run.finish()
    # The presses are stamped as the library reads the input in, the one
    # behind the key press too.
    check(tag, (status, out, err,
                [l for l in lines if l.startswith("SDL_UpdateRect")],
                lines[-2:]),
          (0, "", "", [BACKDROP_UP, stamp_line(200, 200), stamp_line(0, 479)],
           normal_end(opts.library)))


def ignored_name(sig):
    return "screen: %s, ignored," % signal.Signals(sig).name


def ignored_interrupt(opts, display, sig):
    """Ctrl-C or SIGTERM ignored from the start (nohup, a shell's background
    job) stays ignored: the signal leaves it running, and a key ends it."""
    name = ignored_name(sig)
    with on_screen(opts, display, [], ignored=(sig,)) as (run, origin):
        run.proc.send_signal(sig)
        time.sleep(0.5)
        check(name + " leaves it running", run.proc.poll(), None)
        key_press(display)
        ended = finish_or_hang(run)
    check_ended(name + " then a key ends it", ended, opts.library)


DESKTOP = "screen: on a desktop"


def desktop_run(opts, display):
    """Named, asleep at rest, whole again once uncovered, ended by Ctrl-C."""
    tag = DESKTOP
    with on_screen(opts, display, []) as (run, origin):
        check(tag + ": the window is named", window_name(display),
              '"blitpane"')
        # Also long enough after the window took the focus for the
        # compatibility library not to take a press as a focusing click.
        rests(tag, run)
        want = Picture(lambda v: v)
        for place in ((320, 240), (0, 0)):
            press(run, display, origin, place)
            want.stamp(*place)
        ox, oy = origin
        cover = client(display, "xclock", "-geometry",
                       "700x540+%d+%d" % (ox - 30, oy - 30))
        try:
            wait_for(lambda: "xclock" in run_on(display, "xwininfo", "-root",
                                          "-children"), "the covering window")
            time.sleep(0.2)
        finally:
            cover.kill()
            cover.wait()
        screen_matches(tag + ": uncovered, it shows the ramp and stamps",
                       display, origin, want, 0)
        run.proc.send_signal(signal.SIGINT)
        ended = run.finish()
    check_ended(tag + ": Ctrl-C ends it", ended, opts.library)


AFTER_PRESS = 0.5   # seconds watched after a stamp
# At most this many wake-ups in them: the press's own events and a timeout
# or two.  Polling every millisecond for 100 ms after a drawing, which only
# the compatibility library needs, makes some 50 to 100.
AFTER_PRESS_WAKEUPS = 20


AT_ONCE = "screen: after a stamp, the classic library rests at once"


def no_waits_after_drawing(opts, display):
    """The classic library shows a drawing at once: after a stamp the
    program goes back to its long wait."""
    tag = AT_ONCE
    with on_screen(opts, display, []) as (run, origin):
        time.sleep(0.5)
        before = proc.usage(run.proc.pid)[1]
        press(run, display, origin, (50, 50))
        time.sleep(AFTER_PRESS)
        woken = proc.usage(run.proc.pid)[1] - before
        key_press(display)
        status = run.finish()[0]
    check(tag, (status, woken <= AFTER_PRESS_WAKEUPS or
                "%d wake-ups in %.1f s" % (woken, AFTER_PRESS)), (0, True))


# Where the library reads the input made as the window appears: at the
# first poll, or while the picture is being made, before it exists (the
# press then waits in the queue for it).
EARLY_READS = [(None, ""),
               ("SDL_CreateRGBSurface", ", read in before the picture exists")]
EARLY = "screen: a press and a key press as the window appears"


def early_input(opts, display, tag, pump):
    """Input that arrives as the window appears, before the picture is made,
    still counts: the press is stamped and the key press ends the run."""
    settings = {"DISPLAY": display}
    if pump:
        settings["SDLFAULT_PUMP"] = pump
    with started(opts, [], settings, stop="SDL_SetVideoMode") as run:
        wait_for(lambda: run.proc.poll() is not None or run.stopped(),
                 "the stop after the mode is set")
        origin = find_window(display)
        ox, oy = origin
        run_on(display, "xdotool", "mousemove", str(ox + 200), str(oy + 100),
               "click", "1", "key", "a", "mousemove", str(ox + 3), str(oy + 4))
        pointer_reaches(display, (ox + 3, oy + 4), "the input")
        run.proc.send_signal(signal.SIGCONT)
        status, out, err, lines = finish_or_hang(run)
    # Read in early, the press is left in the queue (1), not dropped.
    given = [l for l in lines if l.startswith("filter 5 200 100 ")]
    kept = not pump or given == ["filter 5 200 100 -> 1"] or given or \
        "the press not read in %s" % pump
    check(tag, (status, out, err, kept,
                [l for l in lines if l.startswith("SDL_UpdateRect")]),
          (0, "", "", True, [BACKDROP_UP, stamp_line(200, 100)]))


def waited_for(lines, before):
    """What the program's last wait ahead of the logged line BEFORE ended
    for: the kinds of the descriptors that were ready, [] when it ran out
    its time."""
    if before not in lines:
        return "no line %r" % before
    waits = [l for l in lines[:lines.index(before)] if l.startswith("poll ")]
    if not waits:
        return "no wait"
    result = waits[-1].partition(" -> ")[2].split()
    return result[1].split(",") if len(result) > 1 else []


@contextlib.contextmanager
def held_at_first_wait(opts, display, stop="poll"):
    """A run on DISPLAY, its waits logged, held as its first wait starts
    (or where STOP says, see sdlfault)."""
    with started(opts, [], {"DISPLAY": display, "SDLFAULT_POLLS": "1"},
                 stop=stop) as run:
        wait_for(lambda: run.proc.poll() is not None or run.stopped(),
                 "the stop at " + stop)
        yield run


def press_held(display, place):
    """A press at PLACE in the window, made while the program is held;
    returns once the server has sent it."""
    ox, oy = find_window(display)
    px, py = place
    run_on(display, "xdotool", "mousemove", str(ox + px), str(oy + py),
           "click", "1", "mousemove", str(ox + px + 1), str(oy + py))
    # The server has sent the press once the pointer stands there.
    pointer_reaches(display, (ox + px + 1, oy + py), "the press")


# On X11 a press ends the wait because the display connection is readable
# (or Xlib holds the event), not at the wait's timeout, which would stamp it
# late; and an interrupt ends it because the handler's wakeup pipe is
# readable.  The run is held as its first wait starts and the press, or the
# signal, is there when it goes on.
WOKEN_BY_PRESS = "screen: the wait ahead of a stamp"
WOKEN_BY_INTERRUPT = "screen: the wait ahead of the end of an interrupt"
HELD_IN_XLIB = "screen: a press Xlib has read in already"


def woken_by_press(opts, display, tag):
    with held_at_first_wait(opts, display) as run:
        press_held(display, (100, 100))
        run.proc.send_signal(signal.SIGCONT)
        run.wait_line(stamp_line(100, 100))
        key_press(display)
        status, out, err, lines = finish_or_hang(run)
    ready = waited_for(lines, stamp_line(100, 100))
    check(tag + " ends as the display connection is readable",
          (status, "socket" in ready or ready), (0, True))


def not_waiting_on_held(opts, display, tag):
    """A press that Xlib has read off the connection, as the library's own
    calls may, leaves the connection unreadable: the program must find it
    in Xlib's queue and not wait, or the stamp comes at the wait's end."""
    stamp = stamp_line(100, 100)
    with held_at_first_wait(opts, display, stop="rested") as run:
        press_held(display, (100, 100))
        run.proc.send_signal(signal.SIGCONT)
        run.wait_line(stamp)
        key_press(display)
        status, out, err, lines = finish_or_hang(run)
    read = [l for l in lines if l.startswith("XEventsQueued")]
    queued = read[:1] != ["XEventsQueued -> 0"] and len(read) == 1 and \
        read[0].split()[-1].isdigit() or read
    waits = "no stamp"
    if queued is True and stamp in lines:
        waits = [l for l in lines[lines.index(read[0]):lines.index(stamp)]
                 if l.startswith("poll ")]
    check(tag + ": queued in Xlib, stamped with no wait",
          (status, queued, waits), (0, True, []))


def woken_by_interrupt(opts, display, tag):
    with held_at_first_wait(opts, display) as run:
        # Taken as it goes on, before the wait.
        run.proc.send_signal(signal.SIGINT)
        run.proc.send_signal(signal.SIGCONT)
        status, out, err, lines = finish_or_hang(run)
    ready = waited_for(lines, normal_end(opts.library)[0])
    check(tag + " ends as the wakeup pipe is readable",
          (status, "pipe" in ready or ready), (0, True))


# Started without standard descriptors: the display connection must not
# take their place, or the failure line would be written into it.
CLOSED_CASES = [
    (["-bogus"], (2,), 1),
    (["-bpp", "300"], (0, 1, 2), 2),
]


def closed_name(args, closed):
    return "screen: %s without descriptors %s" % (
        " ".join(args), ",".join(map(str, closed)))


def closed_streams(opts, display, args, closed, status):
    with started(opts, args, {"DISPLAY": display}, closed=closed) as run:
        got = run.finish()[:3]
    check(closed_name(args, closed), got, (status, "", ""))


# An 8-bit display, which the compatibility library cannot show a screen on:
# with -bpp 8 the gray palette, white at the top; at depth 0 none, and the
# ramp's values are entries of the palette in force (the library's own with
# -warp, else the display's colormap), whose entry 0, the top row, is black
# in both.
EIGHT_BIT_CASES = [(["-bpp", "8", "-warp"], True), (["-warp"], False),
                   ([], False)]
BLACK_ROW = (bytes(640),) * 3


def eight_bit_name(args):
    return "screen 8-bit display, %s" % (" ".join(args) or "no options")


def eight_bit_run(opts, display, args, gray):
    tag = eight_bit_name(args)
    with on_screen(opts, display, args) as (run, origin):
        if gray:
            want = Picture(lambda v: 255 - v)
            screen_matches(tag + ": the gray ramp", display, origin, want, 8)
            press(run, display, origin, (320, 240))
            want.stamp(320, 240)
            screen_matches(tag + ": a stamp", display, origin, want, 8)
        else:
            try:
                wait_for(lambda: grab(display, origin, 640, 1)[0] == BLACK_ROW,
                         "a black top row", timeout=30)
            except TimeoutError:
                pass
            check(tag + ": the top row black, not the gray palette's white",
                  grab(display, origin, 640, 1)[0] == BLACK_ROW, True)
        key_press(display)
        status, out, err, lines = run.finish()
    check(tag + ": palettes loaded, then a key ends it",
          ([l for l in asked(lines) if l.startswith("SDL_SetColors screen")],
           status), ([gray_palette()] if gray else [], 0))


def active_name(display):
    return query(display, "xdotool", "getactivewindow", "getwindowname").strip()


MANAGED = "screen with a window manager"
CLOSED_BY_NAME = MANAGED + ": closed by name"
FOCUSING_CLICK = MANAGED + ": the focusing click"


def closed_by_name(opts, display):
    """Under a window manager the window is listed by its name, and closing
    it there ends the program as a quit request."""
    with started(opts, [], {"DISPLAY": display}) as run:
        if run.wait_line(picture_ready(opts.library)):
            wait_for(lambda: re.search(r" blitpane$", listed(display), re.M),
                     "the window in the window manager's list")
            run_on(display, "wmctrl", "-c", "blitpane")
        ended = finish_or_hang(run)
    check_ended(CLOSED_BY_NAME, ended, opts.library)


def focusing_click(opts, display):
    """Under a window manager, the click that gives the window the focus
    back from another is stamped like any other."""
    tag = FOCUSING_CLICK
    other = None
    try:
        with started(opts, [], {"DISPLAY": display}) as run:
            if run.wait_line(picture_ready(opts.library)):
                wait_for(lambda: active_name(display) == "blitpane",
                         "the window in focus")
                origin = managed_origin(display, "blitpane")
                other = client(display, "xlogo", "-title", "other",
                               "-geometry", "100x100-0-0")
                wait_for(lambda: re.search(r" other$", listed(display), re.M),
                         "the other window in the window manager's list")
                run_on(display, "wmctrl", "-a", "other")
                wait_for(lambda: active_name(display) == "other",
                         "the other window in focus")
                press(run, display, origin, (320, 240))
                run_on(display, "wmctrl", "-c", "blitpane")
            status, out, err, lines = finish_or_hang(run)
    finally:
        if other:
            other.kill()
            other.wait()
    stamps = [l for l in lines if l.startswith("SDL_UpdateRect")]
    # The compatibility library over SDL 3 (Debian unstable) now and then
    # hands that press on twice, seen once in three runs: the library's
    # fault, a second stamp the same as the first, which looks the same.
    if over_sdl3(opts.library) and \
            stamps == [BACKDROP_UP] + [stamp_line(320, 240)] * 2:
        tag += ", handed on twice by SDL 3"
        stamps = stamps[:2]
    check(tag, (status, stamps), (0, [BACKDROP_UP, stamp_line(320, 240)]))


@contextlib.contextmanager
def managed(opts, rows):
    """A server of its own under a window manager, for the block."""
    with serving() as display, window_manager(display):
        yield display


SCREEN_TOOLS = ("Xvfb", "xdotool", "xwd", "xwininfo", "xclock")
# Why memcheck leaves out most screen rows: each row takes long under it.
LONG = "for its time"
HELD = "it holds the program at a stop, which memcheck's pace moves"
CLOSED = "valgrind takes the closed descriptors' numbers"


def screen_rows():
    """The rows on one private server; of them memcheck runs the depths 0,
    16 and 8 alone."""
    def row(name, function, args=(), **keywords):
        return tally.Row(name, function, args, needs=SCREEN_TOOLS, **keywords)

    return [row(depth_name(depth), depth_run, (depth, gray),
                memcheck_off=off)
            for depth, gray, off in DEPTHS] + [
        row(QUEUED, queued_run, memcheck_off=LONG),
        row(DESKTOP, desktop_run, memcheck_off=tally.TIMED)] + [
        row(ignored_name(sig), ignored_interrupt, (sig,), memcheck_off=LONG)
        for sig in (signal.SIGINT, signal.SIGTERM)] + [
        row(EARLY + note, early_input, (EARLY + note, pump),
            memcheck_off=HELD) for pump, note in EARLY_READS] + [
        row(WOKEN_BY_PRESS, woken_by_press, (WOKEN_BY_PRESS,),
            memcheck_off=HELD),
        row(WOKEN_BY_INTERRUPT, woken_by_interrupt, (WOKEN_BY_INTERRUPT,),
            memcheck_off=HELD),
        row(HELD_IN_XLIB, not_waiting_on_held, (HELD_IN_XLIB,),
            memcheck_off=HELD)] + [
        row(closed_name(args, closed), closed_streams, (args, closed, status),
            memcheck_off=CLOSED) for args, closed, status in CLOSED_CASES] + [
        row(AT_ONCE, no_waits_after_drawing, library="classic",
            memcheck_off=tally.TIMED)]


# The depths asked for, the gray of each ramp row's value, and why memcheck
# leaves the depth out; with -bpp 8 the reversed gray palette: top row
# white, bottom row (1, 1, 1).
DEPTHS = [(0, lambda v: v, None), (16, lambda v: v, None),
          (24, lambda v: v, LONG), (32, lambda v: v, LONG),
          (8, lambda v: 255 - v, None)]


def screen(opts):
    tally.run(opts, screen_rows(), lambda opts, rows: serving())
    tally.run(opts, [tally.Row(eight_bit_name(args), eight_bit_run,
                               (args, gray), needs=SCREEN_TOOLS,
                               library="classic", memcheck_off=LONG)
                     for args, gray in EIGHT_BIT_CASES],
              lambda opts, rows: serving(depth=8))
    tally.run(opts, [tally.Row(name, function, needs=SCREEN_TOOLS + (
        "openbox", "wmctrl", "xlogo"), memcheck_off=LONG)
        for name, function in ((CLOSED_BY_NAME, closed_by_name),
                               (FOCUSING_CLICK, focusing_click))], managed)


def main():
    opts = tally.options(("mode", dict(choices=["headless", "screen"])))
    if opts.mode == "headless":
        tally.run(opts, headless_rows(opts))
    else:
        screen(opts)
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
