#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of blitpane against the real library.

  headless: the headless video driver with the sdlfault call recorder and
            fault injector; the option scan and every failure path.
  screen:   a private Xvfb, real input through XTest (xdotool), the screen
            read back with xwd and checked pixel by pixel.

With --memcheck every run is made under valgrind's memcheck and must also
leave no memcheck error and none of the program's own surfaces behind; the
runs that measure time or use a name of their own for the program are left
out then.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from blitpane.texts import (ALLOCATE, CONVERT, INIT, LOCK, MODE,
                            NO_DISPLAY, USAGE)
from lib import tally
from lib.blitpane_runs import (BACKDROP_UP, HEADLESS, NORMAL_END, PICTURE_READY,
                               PRESSES, Picture, clipped, emulated,
                               finish_or_hang, rests, screen_matches, start,
                               start_on_screen)
from lib.build import architecture
from lib.calls import ERROR, asked
from lib.libraries import by_version, over_sdl3
from lib.tally import check, wait_for
from lib.xserver import Xvfb, client, find_window, window_name, x

HWPALETTE, HWSURFACE, FULLSCREEN = 0x20000000, 0x00000001, 0x80000000

def gray_palette():
    return "SDL_SetColors screen 0 256 " + " ".join(
        "%02x%02x%02x" % (v, v, v) for v in range(255, -1, -1))


def normal_start(depth, flags, bits):
    """The calls up to the event loop, on a screen of BITS bits per pixel."""
    lines = ["SDL_Init 0x20",
             "SDL_SetVideoMode 640 480 %d 0x%08x" % (depth, flags)]
    if depth == 8 or bits == 8:
        lines.append(gray_palette())
    lines.append("SDL_LockSurface screen")
    return lines + [
        "SDL_UnlockSurface screen",
        "SDL_UpdateRect screen 0 0 0 0",
        "SDL_CreateRGBSurface 0x0 32 32 1 0x0 0x0 0x0 0x0",
        "SDL_SetColors surf1 0 2 ffffff 000000",
        "SDL_DisplayFormat surf1",
        "SDL_FreeSurface surf1"]


# Headless cases: arguments, calls made to fail, word 0 (when not the
# program's path) -> what must happen.  "runs" cases must reach the event
# loop with the given depth and flags; the others end with a status, a
# stderr text and the calls as logged.
RUNS, ENDS = "runs", "ends"


def usage_end():
    return (ENDS, 1, None, ["SDL_Init 0x20", "SDL_Quit"])


def mode_fail(depth, text):
    return (ENDS, 2, MODE % (depth, text),
            ["SDL_Init 0x20",
             "SDL_SetVideoMode 640 480 %d 0x00000000 -> FAIL" % depth,
             "SDL_Quit"])


HEADLESS_CASES = [
    ([], None, None, (RUNS, 0, 0)),
    (["-bpp", "8"], None, None, (RUNS, 8, 0)),
    (["-bpp", "8", "-bpp", "16"], None, None, (RUNS, 8, 0)),
    (["-bpp", "16", "-bpp", "8"], None, None, (RUNS, 16, 0)),
    (["-bpp", "-hw"], None, None, (RUNS, 0, 0)),
    (["-bpp", "-bpp"], None, None, (RUNS, 0, 0)),
    (["-bpp", "264"], None, None, (RUNS, 8, 0)),
    (["-bpp", "abc"], None, None, (RUNS, 0, 0)),
    (["-bpp", "16bit"], None, None, (RUNS, 16, 0)),
    (["-hw"], None, None, (RUNS, 0, HWSURFACE)),
    (["-warp"], None, None, (RUNS, 0, HWPALETTE)),
    (["-fullscreen"], None, None, (RUNS, 0, FULLSCREEN)),
    (["-warp", "-hw", "-fullscreen"], None, None,
     (RUNS, 0, HWPALETTE | HWSURFACE | FULLSCREEN)),
    (["-fullscreen", "-hw", "-warp", "-hw", "-fullscreen"], None, None,
     (RUNS, 0, HWPALETTE | HWSURFACE | FULLSCREEN)),
    (["-hw", "-bpp", "8", "-warp"], None, None, (RUNS, 8, HWPALETTE | HWSURFACE)),
    (["16"], None, "-bpp", (RUNS, 16, 0)),
    (["-hw"], None, "-bpp", (RUNS, 0, 0)),
    (["-bpp"], None, None, usage_end()),
    (["-hw", "-bpp"], None, None, usage_end()),
    (["8", "-bpp"], None, None, usage_end()),
    (["-bpp", "-bpp", "8"], None, None, usage_end()),
    (["-HW"], None, None, usage_end()),
    (["-bpp=8"], None, None, usage_end()),
    ([""], None, None, usage_end()),
    (["-hw", "x", "-warp"], None, None, usage_end()),
    (["-HW"], None, "blit pane", usage_end()),
    (["-HW"], "SDL_Init", None,
     (ENDS, 1, INIT % ERROR,
      ["SDL_Init 0x20 -> FAIL"])),
    (["-bpp", "300"], "SDL_SetVideoMode", None, mode_fail(44, ERROR)),
    ([], "SDL_SetVideoMode", None, mode_fail(0, ERROR)),
    (["-bpp", "8"], "SDL_LockSurface", None,
     (ENDS, 2, LOCK % ERROR,
      ["SDL_Init 0x20", "SDL_SetVideoMode 640 480 8 0x00000000",
       gray_palette(), "SDL_LockSurface screen -> FAIL", "SDL_Quit"])),
    (["-bpp", "32"], "SDL_CreateRGBSurface", None,
     (ENDS, 1, ALLOCATE % ERROR,
      normal_start(32, 0, 32)[:5] +
      ["SDL_CreateRGBSurface 0x0 32 32 1 0x0 0x0 0x0 0x0 -> FAIL",
       "SDL_Quit"])),
    (["-bpp", "32"], "SDL_DisplayFormat", None,
     (ENDS, 1, CONVERT % ERROR,
      normal_start(32, 0, 32)[:-2] +
      ["SDL_DisplayFormat surf1 -> FAIL", "SDL_FreeSurface surf1",
       "SDL_Quit"])),
]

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


def screen_bits(lines):
    """The bits per pixel of the screen the library gave, from the log."""
    for line in lines:
        m = re.match(r"SDL_SetVideoMode .* -> screen 640x480x(\d+) ", line)
        if m:
            return int(m.group(1))
    return None


# The surfaces the program makes, which must all be freed by the end.
MAKERS = {"SDL_CreateRGBSurface", "SDL_DisplayFormat", "SDL_ConvertSurface"}


def finish(name, run, timeout=None):
    """The end of RUN; under memcheck, also a check that it left nothing."""
    result = run.finish(timeout)
    if run.memcheck:
        check(name + ": memcheck", run.leftovers(MAKERS), [])
    return result


def headless_case(opts, args, fail, argv0, want, settings=HEADLESS, note=""):
    name = "headless %s%s%s%s" % (
        "[%s] " % argv0 if argv0 else "", " ".join(map(repr, args)) or "(none)",
        " failing " + fail if fail else "", note)
    if argv0 and opts.memcheck:
        return
    run = start(opts, args, settings, argv0=argv0, fail=fail)
    try:
        if want[0] == RUNS:
            # The headless driver delivers no input: end the run with
            # SIGTERM once the picture is made and the event loop has begun.
            if run.wait_line(PICTURE_READY):
                run.proc.send_signal(signal.SIGTERM)
            _, depth, flags = want
            want_result = (0, "", "", normal_start(depth, flags,
                                                   screen_bits(run.lines()))
                           + NORMAL_END)
        else:
            _, status, err, calls = want
            if err is None:
                err = USAGE % run.argv0
            want_result = (status, "", err, calls)
        status, out, err, lines = finish(name, run)
    finally:
        run.kill()
    # The ramp itself is checked on the screen, pixel by pixel.
    calls = [l for l in asked(lines)
             if not l.startswith(("SDL_PollEvent", "SDL_MapRGB"))]
    check(name, (status, out, err, calls), want_result)


def headless(opts):
    for args, fail, argv0, want in HEADLESS_CASES:
        headless_case(opts, args, fail, argv0, want)
    headless_case(opts, ["-bpp", "-8"], None, None,
                  (ENDS, 2, MODE % (248, by_version(opts.library, BAD_DEPTH[opts.library])),
                   ["SDL_Init 0x20", "SDL_SetVideoMode 640 480 248 0x00000000",
                    "SDL_Quit"]))
    headless_case(opts, ["-HW"], None, None,
                  (ENDS, 1, INIT % by_version(opts.library, NO_DRIVER[opts.library]),
                   ["SDL_Init 0x20"]),
                  settings={"SDL_VIDEODRIVER": "nosuch"},
                  note=" with no such video driver")
    if opts.library == "classic" and not opts.memcheck:
        # Its dummy driver gives 15-bit rows fewer bytes than their pixels
        # (and overruns its own buffer setting such a mode).
        headless_case(opts, ["-bpp", "15"], None, None, (RUNS, 15, 0))
    if not opts.memcheck:
        headless_rest(opts)
        hang_up(opts)
    if opts.library == "compat":
        no_display(opts)


def headless_rest(opts):
    """With no display connection to wait on, it still sleeps at rest."""
    run = start(opts, [], HEADLESS)
    try:
        if run.wait_line(PICTURE_READY):
            rests("headless", run)
            run.proc.send_signal(signal.SIGTERM)
        status = run.finish()[:3]
    finally:
        run.kill()
    check("headless: SIGTERM ends it", status, (0, "", ""))


def hang_up(opts):
    """SIGHUP, the terminal gone, is a quit request; one ignored from the
    start (nohup) stays ignored, and SIGTERM then ends the run."""
    for ignored in ((), (signal.SIGHUP,)):
        name = "headless: SIGHUP%s" % (", ignored," if ignored else "")
        run = start(opts, [], HEADLESS, ignored=ignored)
        try:
            if run.wait_line(PICTURE_READY):
                run.proc.send_signal(signal.SIGHUP)
                if ignored:
                    time.sleep(0.5)
                    check(name + " leaves it running", run.proc.poll(), None)
                    run.proc.send_signal(signal.SIGTERM)
            status, out, err, lines = run.finish()
        finally:
            run.kill()
        check(name + " ends it as a quit request" if not ignored else
              name + " then SIGTERM ends it", (status, out, err, lines[-2:]),
              (0, "", "", NORMAL_END))


def no_display(opts):
    """With no display to reach, the library falls back to a driver that
    shows nothing; unless that driver was asked for, that is a failure.
    Over SDL 3 there is no such fallback: the library does not start."""
    fallback = (ENDS, 1, NO_DISPLAY % "offscreen",
                ["SDL_Init 0x20", "SDL_Quit"])
    sdl3 = over_sdl3(opts.library)
    want = ((ENDS, 1, INIT % NO_VIDEO, ["SDL_Init 0x20"]) if sdl3
            else fallback)
    with tempfile.TemporaryDirectory() as runtime:
        headless_case(opts, ["-HW"], None, None, want,
                      settings={"XDG_RUNTIME_DIR": runtime},
                      note=" with no display")
        if not sdl3:
            # An empty name asks for no driver: the library still falls back.
            headless_case(opts, ["-HW"], None, None, fallback,
                          settings={"XDG_RUNTIME_DIR": runtime,
                                    "SDL_VIDEODRIVER": ""},
                          note=" with no display and SDL_VIDEODRIVER empty")
        headless_case(opts, [], None, None, (RUNS, 0, 0),
                      settings={"XDG_RUNTIME_DIR": runtime,
                                "SDL_VIDEODRIVER": "offscreen"},
                      note=" on the offscreen driver asked for by name")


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


def depth_run(opts, display, depth, gray):
    tag = "screen -bpp %d" % depth if depth else "screen (no -bpp)"
    run, origin = start_on_screen(opts, display,
                                  ["-bpp", str(depth)] if depth else [])
    fault = blit_fault(opts, depth)
    want = Picture(gray)

    def matches(name):
        if fault:
            print("skip %s: %s" % (name, fault))
        else:
            screen_matches(name, display, origin, want, depth,
                           run.memcheck or emulated(run))

    try:
        matches(tag + ": ramp")
        ox, oy = origin
        for n, (px, py) in enumerate(PRESSES, 1):
            x(display, "xdotool", "mousemove", str(ox + px), str(oy + py),
              "click", "1")
            want.stamp(px, py)
            run.wait_line("SDL_UpdateRects screen 1 " + clipped(px, py),
                          PRESSES[:n].count((px, py)))
        matches(tag + ": stamps at centre, edges and corners")
        # Press at one place, move and release at another: one stamp only.
        x(display, "xdotool", "mousemove", str(ox + 100), str(oy + 380),
          "mousedown", "3", "mousemove", str(ox + 500), str(oy + 100),
          "mousemove", str(ox + 560), str(oy + 120), "mouseup", "3")
        want.stamp(100, 380)
        # Input is taken in order: once a later press is stamped, the motion
        # and the release before it have been handled.
        x(display, "xdotool", "click", "1")
        want.stamp(560, 120)
        run.wait_line("SDL_UpdateRects screen 1 " + clipped(560, 120))
        matches(tag + ": motion and release draw nothing")
        x(display, "xdotool", "key", "a")
        status, out, err, lines = finish(tag, run)
    finally:
        run.kill()
    updates = [l for l in lines if l.startswith("SDL_UpdateRect")]
    check(tag + ": updates", updates,
          ["SDL_UpdateRect screen 0 0 0 0"] +
          ["SDL_UpdateRects screen 1 " + clipped(px, py)
           for px, py in PRESSES + [(100, 380), (560, 120)]])
    check(tag + ": a key press ends it", (status, out, err, lines[-1]),
          (0, "", "", "SDL_Quit"))


def queued_run(opts, display):
    """Presses queued behind a key press are still stamped."""
    tag = "screen: presses queued behind a key press"
    run, origin = start_on_screen(opts, display, [])
    try:
        ox, oy = origin
        run.proc.send_signal(signal.SIGSTOP)
        x(display, "xdotool", "mousemove", str(ox + 200), str(oy + 200),
          "key", "a", "click", "1", "mousemove", str(ox + 0), str(oy + 479),
          "click", "2", "mousemove", str(ox + 7), str(oy + 9))
        # The server has made all those events once the pointer stands at
        # the last place.
        wait_for(lambda: x(display, "xdotool", "getmouselocation").startswith(
            "x:%d y:%d " % (ox + 7, oy + 9)), "the queued input")
        run.proc.send_signal(signal.SIGCONT)
        status, out, err, lines = run.finish()
    finally:
        run.kill()
    # The presses are stamped as the library reads the input in, the one
    # behind the key press too.
    check(tag, (status, out, err,
                [l for l in lines if l.startswith("SDL_UpdateRect")],
                lines[-2:]),
          (0, "", "", [BACKDROP_UP,
                       "SDL_UpdateRects screen 1 " + clipped(200, 200),
                       "SDL_UpdateRects screen 1 " + clipped(0, 479)],
           NORMAL_END))


def ignored_interrupts(opts, display):
    """Ctrl-C or SIGTERM ignored from the start (nohup, a shell's background
    job) stays ignored: the signal leaves it running, and a key ends it."""
    for sig in (signal.SIGINT, signal.SIGTERM):
        name = "screen: %s, ignored," % signal.Signals(sig).name
        run, origin = start_on_screen(opts, display, [], ignored=(sig,))
        try:
            run.proc.send_signal(sig)
            time.sleep(0.5)
            check(name + " leaves it running", run.proc.poll(), None)
            x(display, "xdotool", "key", "a")
            status, out, err, lines = finish_or_hang(run)
        finally:
            run.kill()
        check(name + " then a key ends it", (status, out, err, lines[-2:]),
              (0, "", "", NORMAL_END))


def desktop_run(opts, display):
    """Named, asleep at rest, whole again once uncovered, ended by Ctrl-C."""
    tag = "screen: on a desktop"
    run, origin = start_on_screen(opts, display, [])
    try:
        check(tag + ": the window is named", window_name(display),
              '"blitpane"')
        # Also long enough after the window took the focus for the
        # compatibility library not to take a press as a focusing click.
        rests(tag, run)
        ox, oy = origin
        want = Picture(lambda v: v)
        for px, py in ((320, 240), (0, 0)):
            x(display, "xdotool", "mousemove", str(ox + px), str(oy + py),
              "click", "1")
            want.stamp(px, py)
            run.wait_line("SDL_UpdateRects screen 1 " + clipped(px, py))
        cover = client(display, "xclock", "-geometry",
                       "700x540+%d+%d" % (ox - 30, oy - 30))
        try:
            wait_for(lambda: "xclock" in x(display, "xwininfo", "-root",
                                          "-children"), "the covering window")
            time.sleep(0.2)
        finally:
            cover.kill()
            cover.wait()
        screen_matches(tag + ": uncovered, it shows the ramp and stamps",
                       display, origin, want, 0)
        run.proc.send_signal(signal.SIGINT)
        status, out, err, lines = run.finish()
    finally:
        run.kill()
    check(tag + ": Ctrl-C ends it", (status, out, err, lines[-2:]),
          (0, "", "", ["SDL_FreeSurface surf2", "SDL_Quit"]))


def wakeups(pid):
    """The times the program's threads have blocked and been woken so far."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                total += sum(int(l.split()[1]) for l in f
                             if l.startswith("voluntary_ctxt_switches:"))
        except FileNotFoundError:
            pass    # the thread just ended
    return total


AFTER_PRESS = 0.5   # seconds watched after a stamp
# At most this many wake-ups in them: the press's own events and a timeout
# or two.  Polling every millisecond for 100 ms after a drawing, which only
# the compatibility library needs, makes some 50 to 100.
AFTER_PRESS_WAKEUPS = 20


def no_waits_after_drawing(opts, display):
    """The classic library shows a drawing at once: after a stamp the
    program goes back to its long wait."""
    tag = "screen: after a stamp, the classic library rests at once"
    run, origin = start_on_screen(opts, display, [])
    try:
        time.sleep(0.5)
        ox, oy = origin
        before = wakeups(run.proc.pid)
        x(display, "xdotool", "mousemove", str(ox + 50), str(oy + 50),
          "click", "1")
        run.wait_line("SDL_UpdateRects screen 1 " + clipped(50, 50))
        time.sleep(AFTER_PRESS)
        woken = wakeups(run.proc.pid) - before
        x(display, "xdotool", "key", "a")
        status = run.finish()[0]
    finally:
        run.kill()
    check(tag, (status, woken <= AFTER_PRESS_WAKEUPS or
                "%d wake-ups in %.1f s" % (woken, AFTER_PRESS)), (0, True))


def early_input_run(opts, display):
    """Input that arrives as the window appears, before the picture is made,
    still counts: the press is stamped and the key press ends the run."""
    tag = "screen: a press and a key press as the window appears"
    run = start(opts, [], {"DISPLAY": display}, stop="SDL_SetVideoMode")
    try:
        wait_for(lambda: run.proc.poll() is not None or run.stopped(),
                 "the stop after the mode is set")
        origin = find_window(display)
        ox, oy = origin
        x(display, "xdotool", "mousemove", str(ox + 200), str(oy + 100),
          "click", "1", "key", "a", "mousemove", str(ox + 3), str(oy + 4))
        wait_for(lambda: x(display, "xdotool", "getmouselocation").startswith(
            "x:%d y:%d " % (ox + 3, oy + 4)), "the input")
        run.proc.send_signal(signal.SIGCONT)
        status, out, err, lines = finish_or_hang(run)
    finally:
        run.kill()
    check(tag, (status, out, err,
                [l for l in lines if l.startswith("SDL_UpdateRect")]),
          (0, "", "", [BACKDROP_UP,
                       "SDL_UpdateRects screen 1 " + clipped(200, 100)]))


# Started without standard descriptors: the display connection must not
# take their place, or the failure line would be written into it.
CLOSED_CASES = [
    (["-bogus"], (2,), 1),
    (["-bpp", "300"], (0, 1, 2), 2),
]


def closed_streams(opts, display):
    for args, closed, status in CLOSED_CASES:
        run = start(opts, args, {"DISPLAY": display}, closed=closed)
        try:
            got = run.finish()[:3]
        finally:
            run.kill()
        check("screen: %s without descriptors %s" % (
            " ".join(args), ",".join(map(str, closed))), got, (status, "", ""))


def eight_bit_screen(opts):
    """An 8-bit display with a palette of its own (-warp, no -bpp) shows the
    gray ramp, white at the top; the compatibility library cannot render on
    such a display at all."""
    server = Xvfb(depth=8)
    try:
        run, origin = start_on_screen(opts, server.display, ["-warp"])
        try:
            want = Picture(lambda v: 255 - v)
            screen_matches("screen 8-bit display, -warp: ramp",
                           server.display, origin, want, 8)
            ox, oy = origin
            x(server.display, "xdotool", "mousemove", str(ox + 320),
              str(oy + 240), "click", "1")
            want.stamp(320, 240)
            run.wait_line("SDL_UpdateRects screen 1 " + clipped(320, 240))
            screen_matches("screen 8-bit display, -warp: a stamp",
                           server.display, origin, want, 8)
            x(server.display, "xdotool", "key", "a")
            status = run.finish()[0]
        finally:
            run.kill()
        check("screen 8-bit display, -warp: a stamp, then the end", status, 0)
    finally:
        server.stop()


def listed(display):
    """The window manager's list of the windows it manages."""
    return subprocess.run(["wmctrl", "-l"], capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display)).stdout


def manages(display):
    """Whether the window manager manages a window mapped now.  One mapped
    while it starts up can go unmanaged for good, so each try is a new one."""
    probe = client(display, "xclock")
    try:
        wait_for(lambda: re.search(r" xclock$", listed(display), re.M),
                 "xclock under the window manager", timeout=3)
        return True
    except TimeoutError:
        return False
    finally:
        probe.kill()
        probe.wait()


def managed_origin(display, name):
    """Where the managed window NAME shows its inside, on the root window."""
    found = x(display, "xdotool", "search", "--onlyvisible", "--name",
              "^%s$" % name).split()
    info = x(display, "xwininfo", "-id", found[0])
    return tuple(int(re.search(r"Absolute upper-left %s: +(-?\d+)" % axis,
                               info).group(1)) for axis in "XY")


def active_name(display):
    return subprocess.run(["xdotool", "getactivewindow", "getwindowname"],
                          capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display)).stdout.strip()


def focusing_click(opts, display):
    """Under a window manager, the click that gives the window the focus
    back from another is stamped like any other."""
    tag = "screen with a window manager: the focusing click"
    run = start(opts, [], {"DISPLAY": display})
    other = None
    try:
        if run.wait_line(PICTURE_READY):
            wait_for(lambda: active_name(display) == "blitpane",
                     "the window in focus")
            ox, oy = managed_origin(display, "blitpane")
            other = client(display, "xlogo", "-title", "other", "-geometry",
                           "100x100-0-0")
            wait_for(lambda: re.search(r" other$", listed(display), re.M),
                     "the other window in the window manager's list")
            x(display, "wmctrl", "-a", "other")
            wait_for(lambda: active_name(display) == "other",
                     "the other window in focus")
            x(display, "xdotool", "mousemove", str(ox + 320), str(oy + 240),
              "click", "1")
            run.wait_line("SDL_UpdateRects screen 1 " + clipped(320, 240))
            x(display, "wmctrl", "-c", "blitpane")
        status, out, err, lines = finish_or_hang(run)
    finally:
        run.kill()
        if other:
            other.kill()
            other.wait()
    check(tag, (status, [l for l in lines if l.startswith("SDL_UpdateRect")]),
          (0, [BACKDROP_UP, "SDL_UpdateRects screen 1 " + clipped(320, 240)]))


def window_manager_run(opts):
    """Under a window manager the window is listed by its name, and closing
    it there ends the program as a quit request."""
    tag = "screen with a window manager"
    server = Xvfb()
    manager = client(server.display, "openbox")
    try:
        # The manager answers before it manages windows, and the library
        # waits for ever for a window it does not map.
        wait_for(lambda: manages(server.display), "the window manager")
        run = start(opts, [], {"DISPLAY": server.display})
        try:
            if run.wait_line(PICTURE_READY):
                wait_for(lambda: re.search(r" blitpane$",
                                           listed(server.display), re.M),
                         "the window in the window manager's list")
                x(server.display, "wmctrl", "-c", "blitpane")
            status, out, err, lines = finish_or_hang(run)
        finally:
            run.kill()
        check(tag + ": closed by name", (status, out, err, lines[-2:]),
              (0, "", "", NORMAL_END))
        focusing_click(opts, server.display)
    finally:
        manager.kill()
        manager.wait()
        server.stop()


def screen(opts):
    server = Xvfb()
    try:
        for depth in (0, 16) if opts.memcheck else (0, 16, 24, 32):
            depth_run(opts, server.display, depth, lambda v: v)
        # The reversed gray palette: top row white, bottom row (1, 1, 1).
        depth_run(opts, server.display, 8, lambda v: 255 - v)
        if opts.memcheck:
            return
        queued_run(opts, server.display)
        desktop_run(opts, server.display)
        ignored_interrupts(opts, server.display)
        early_input_run(opts, server.display)
        closed_streams(opts, server.display)
        if opts.library == "classic":
            no_waits_after_drawing(opts, server.display)
    finally:
        server.stop()
    if opts.library == "classic":
        eight_bit_screen(opts)
    window_manager_run(opts)


def main():
    opts = tally.options(("mode", dict(choices=["headless", "screen"])))
    {"headless": headless, "screen": screen}[opts.mode](opts)
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
