#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""blitpane on the compositors of the desktops people use, on the
compatibility library's native Wayland driver: each nested in a private
Xvfb (lib.desktops), run with the program as an unprivileged user, input by
XTest, the display read back from the X root window.

MODE names the compositor and how the window is shown:
  sway-tiled       sway's default: the window fills its tile, and the
                   library scales its 640x480 screen into it;
  sway-floating    at its own size;
  sway-fullscreen  -fullscreen, scaled into the whole output;
  cage-d           cage -d, the kiosk: the window fills the output;
  cage-d-fullscreen  cage -d and -fullscreen;
  cage             cage without -d;
  mutter           GNOME's: the table with the window appearing away from
                   the pointer, for mutters 43 and 48 send the pointer's
                   entry at a stale place and the first press lands there
                   (a row of its own expects that);
  mutter-fullscreen  -fullscreen, which mutter 43 crashes on and mutter 48
                   shows nothing of in some starts (expected);
  kwin             KDE's.

Each mode runs the screen table (the ramp, stamps at the centre, edges and
corners, a key press, a close from the compositor where it has one, the
motion storm).  Where a window is scaled, STARTS starts each show the whole
ramp as the library scales it and stamp a press at any point under the
pointer: what is shown and where a press lands agree.

Where the library fails and the program cannot help it, the mode expects
the fault, named with the SDL 2 version it was seen on (FAULTS).
"""
import contextlib
import dataclasses
import functools
import re
import signal
import sys
import time

from lib import blitpane_runs as runs
from lib import calls, desktops, nested, proc, scaled, tally
from lib.build import PATHS
from lib.libraries import found
from lib.tally import check, wait_for
from lib.xserver import grab, key_press, run_on

STARTS = 10
START_PRESSES = [(320, 240), (0, 0), (639, 479), (5, 474)]
SHOW_WAIT = 30.0    # generous: the ramp shows well within a second
STALE_SECONDS = 1.0     # an unscaled first frame shown longer is the fault's
SDL2_2_26_5 = (2, 26, 5)
SDL2_2_32_4 = (2, 32, 4)
SDL2_2_32_74 = (2, 32, 74)
# The mutters that send the pointer's entry at a stale place.
STALE_ENTRY_MUTTERS = (43, 48)


def out_of_step(viewport, place):
    """Where SDL 2 2.26.5, full screen on sway or cage -d, stamps a press
    at PLACE in some starts.  The compositor gives the output's size only
    after the first frame, and the library tells the program nothing of
    it; then the picture is shown at the screen's own size while presses
    are mapped for the screen scaled to the output, or the reverse."""
    ratio = desktops.OUTPUT[0] / scaled.SIZE[0]
    return [tuple(int(p / ratio) for p in place),
            tuple(min(int(p * ratio), n - 1)
                  for p, n in zip(place, scaled.SIZE))]


@dataclasses.dataclass
class Fault:
    """What a library or a compositor does wrong on a mode: ROWS, the rows
    the mode runs instead of its own, if any (see Mode); MISPLACED, a
    function of the viewport and a press's place that gives where the
    press may be stamped instead of under the pointer; STUCK, whether the
    library, in some starts, never returns from setting the mode (see
    on_desktop)."""
    rows: tuple = None
    misplaced: object = None
    stuck: bool = False


fault = Fault()    # this run's, from FAULTS
ACCOUNT = {}     # the program's: the compositor's user's, if it reaches it
FAULT_NAME = "SDL 2 %d.%d.%d's fault" % SDL2_2_26_5
WAIT_SECONDS = 5    # how long a mode is not set, where it never is
# Where the library is stuck in some starts: the seconds a start may take
# to set the mode before it is taken for stuck (the slowest of hundreds
# took 0.7 s at a load of 50), and the starts made before the row fails.
STUCK_SECONDS = 30
STUCK_STARTS = 3


@contextlib.contextmanager
def on_desktop(opts, compositor, args, pointer=(1, 1), **extra):
    """blitpane on COMPOSITOR with ARGS and EXTRA settings, started with
    the X pointer at POINTER, once it has painted the ramp.  Where the
    library is stuck in some starts (the fault's STUCK), a start stuck so
    is ended by SIGTERM, which must end it, and made again."""
    settings = compositor.program_settings(**extra)
    for _ in range(STUCK_STARTS if fault.stuck else 1):
        if hasattr(compositor, "forget"):
            compositor.forget()
        # Away from where the window appears, by default: mutter 43 sends
        # the pointer's entry at a stale place then, and the first press
        # lands there.
        run_on(compositor.display, "xdotool", "mousemove", *map(str, pointer))
        with runs.started(opts, args, settings, account=ACCOUNT) as run:
            if fault.stuck and stuck(run):
                continue
            if not run.wait_line(runs.BACKDROP_UP):
                raise runs.ended_early(run)
            yield run
            return
    raise tally.Failed("the library never returned from setting the mode, "
                       "in %d starts" % STUCK_STARTS)


def stuck(run):
    """Whether the library is stuck in setting RUN's mode: asleep, the mode
    not set in STUCK_SECONDS.  Then SIGTERM must end it: as a quit request
    where the signal wakes the library and it returns, else by the signal,
    the program giving up on the library; a line says so."""
    try:
        run.wait_line(runs.BACKDROP_UP, timeout=STUCK_SECONDS)
        return False
    except tally.GaveUp:
        pass
    if proc.state(run.proc.pid) != "S" or mode_set(run):
        return False
    doing = proc.doing(run.proc.pid)
    run.proc.send_signal(signal.SIGTERM)
    try:
        status = run.finish(timeout=STUCK_SECONDS)[0]
    except tally.GaveUp:
        raise tally.Failed("stuck in setting the mode (%s), the program did "
                           "not end at SIGTERM" % doing) from None
    if status not in (0, -signal.SIGTERM):
        raise tally.Failed("stuck in setting the mode (%s), the program "
                           "ended at SIGTERM with status %d" % (doing, status))
    tally.say("     (a start stuck in setting the mode, %s: SIGTERM ended "
              "it with status %d, and it was made again)" % (doing, status))
    return True


def mode_set(run):
    """Whether RUN's library has returned from setting the mode."""
    return any(line.startswith("SDL_SetVideoMode")
               for line in calls.asked(run.lines()))


def showing(compositor, run, places=()):
    """Waits until the display shows the ramp with stamps at PLACES as the
    library scales it into the window; returns (viewport, differences
    left), (None, None) when no window was found.  Where the library's
    known fault may leave the first frame unscaled, that frame at the
    window's origin is taken too, once it has stayed STALE_SECONDS."""
    last = [None, None]
    stale = [None]

    def matches():
        if run.proc.poll() is not None:
            return "ended"
        window = compositor.window()
        if window is None:
            return None
        rows = grab(compositor.display, (0, 0), *desktops.OUTPUT)
        viewport = scaled.Viewport(window)
        want, limits = expected(tuple(places), window[2:] == scaled.SIZE)
        last[:] = viewport, scaled.differences(rows, viewport, want, limits)
        if last[1][0] == 0 or not fault.misplaced or \
                window[2:] == scaled.SIZE:
            return last[1][0] == 0
        unscaled = scaled.Viewport(window[:2] + scaled.SIZE)
        want, limits = expected(tuple(places), True)
        if scaled.differences(rows, unscaled, want, limits)[0]:
            stale[0] = None
            return False
        stale[0] = stale[0] or time.monotonic()
        if time.monotonic() - stale[0] < STALE_SECONDS:
            return False
        last[:] = unscaled, (0, [])
        return True

    try:
        wait_for(matches, "the picture on the display", SHOW_WAIT)
    except TimeoutError:
        pass
    return last


@functools.lru_cache(maxsize=None)
def expected(places, exact):
    """The ramp with stamps at PLACES, and the bounds of what the display
    may show of it: exactly that, or within the library's filtering when
    the window is scaled."""
    want = runs.Picture(lambda v: v)
    for place in places:
        want.stamp(*place)
    return want, scaled.bounds(want, spread=not exact)


def said_of(bad):
    if bad is None:
        return "no window found"
    count, first = bad
    return "%d pixels differ%s" % (count, "".join(
        "\n     at %d,%d %s, want %s" % d for d in first))


def check_shown(name, compositor, run, places=()):
    viewport, bad = showing(compositor, run, places)
    check(name, said_of(bad), "0 pixels differ")
    return viewport


def stamps(run):
    return [line for line in calls.asked(run.lines())
            if line.startswith("SDL_UpdateRects")]


def stamped_at(line):
    """The press a stamp's update rectangle was made for."""
    x0, y0, w, h = map(int, line.split()[-1].split(","))
    return (x0 + 16 if x0 > 0 else w - 16, y0 + 16 if y0 > 0 else h - 16)


def press_shown(compositor, run, viewport, place):
    """Clicks the display pixel that shows PLACE of the screen; returns the
    point the program stamped, and whether it lies under the pointer, or
    where the library's known fault puts it."""
    before = len(stamps(run))
    pixel = viewport.on_display(place)
    run_on(compositor.display, "xdotool", "mousemove", *map(str, pixel),
           "click", "1")
    try:
        wait_for(lambda: run.proc.poll() is not None or
                 len(stamps(run)) > before, "a stamp", SHOW_WAIT)
    except TimeoutError:
        pass
    if len(stamps(run)) <= before:
        return None, False
    got = stamped_at(stamps(run)[before])
    columns, rows = viewport.under(pixel)
    if got[0] in columns and got[1] in rows:
        return got, True
    if fault.misplaced and any(near(got, p)
                               for p in fault.misplaced(viewport, place)):
        return got, "fault"
    return got, False


def near(got, want):
    return all(abs(g - w) <= 1 for g, w in zip(got, want))


def presses(compositor, run, viewport, places):
    """Presses at each of PLACES, then the pointer off the window: the
    points stamped, the presses not stamped under the pointer, and the
    verdicts of them all (see press)."""
    stamped, misses, verdicts = [], [], set()
    for place in places:
        got, under = press_shown(compositor, run, viewport, place)
        verdicts.add(under)
        if not under:
            misses.append("%s stamped at %s" % (place, got))
        if got:
            stamped.append(got)
    compositor.pointer_away((viewport.x, viewport.y),
                            (viewport.width, viewport.height))
    return stamped, misses, verdicts


def key(compositor, viewport):
    key_press(compositor.display, viewport.on_display((320, 240)))


def table(opts, compositor, mode, args):
    with on_desktop(opts, compositor, args) as run:
        viewport = check_shown(mode + ": the ramp", compositor, run)
        if viewport is None:
            return
        places, misses, verdicts = presses(compositor, run, viewport,
                                           runs.PRESSES)
        check(mode + ": presses at centre, edges and corners stamped under "
              "the pointer" + faulted(verdicts), misses, [])
        check_shown(mode + ": the stamps on the ramp", compositor, run,
                    places)
        key(compositor, viewport)
        status, out, err, lines = runs.finish_or_hang(run)
    check(mode + ": a key press ends it", (status, out, lines[-2:]),
          (0, "", runs.normal_end(opts.library)))


def close(opts, compositor, name, args):
    """The compositor's own close (sway's kill) is a quit request."""
    with on_desktop(opts, compositor, args) as run:
        showing(compositor, run)
        compositor.close()
        status, out, err, lines = runs.finish_or_hang(run)
    check(name + ", it ends",
          (status, out, lines[-2:]),
          (0, "", runs.normal_end(opts.library)))


def storm(opts, compositor, name, args):
    """A fast mouse over the resting window: the compositor must not drop
    the program, which then still stamps a press and ends at a key."""
    with on_desktop(opts, compositor, args) as run:
        viewport, bad = showing(compositor, run)
        if viewport is None:
            check(name + ": the window", said_of(bad), "0 pixels differ")
            return
        nested.storm(compositor, viewport.on_display((100, 100)))
        got, under = press_shown(compositor, run, viewport, (320, 240))
        key(compositor, viewport)
        status, out, err, lines = runs.finish_or_hang(run)
    # mutter 43, starved by the storm on a busy machine, has been seen to
    # take the program for hung though it answered every ping at once, and
    # to keep the press from it.
    hung = got is None and compositor.thought_hung()
    check(name + ": not dropped, a press stamped under the pointer, a key "
          "ends it" +
          (", but for mutter's fault: it took the program for hung and "
           "kept the press" if hung else ""),
          (compositor.dropped(), "under the pointer" if under or hung
           else got, status), (False, "under the pointer", 0))


def one_start(opts, compositor, args):
    """What is wrong with one start: the whole ramp shown as the library
    scales it, a press at each of START_PRESSES stamped under the pointer
    and shown there, the end at a key."""
    with on_desktop(opts, compositor, args) as run:
        viewport, bad = showing(compositor, run)
        if bad is None or bad[0]:
            return ["the ramp: " + said_of(bad)], set()
        places, wrong, verdicts = presses(compositor, run, viewport,
                                          START_PRESSES)
        viewport, bad = showing(compositor, run, places)
        if bad is None or bad[0]:
            wrong.append("the stamps: " + said_of(bad))
        key(compositor, viewport)
        status = runs.finish_or_hang(run)[0]
        if status != 0:
            wrong.append("ended with %r" % (status,))
    return wrong, verdicts


def starts(opts, compositor, name, args):
    good = 0
    faults = 0
    for n in range(1, STARTS + 1):
        start = "%s, start %d of %d" % (name, n, STARTS)
        with tally.row(start):
            wrong, verdicts = one_start(opts, compositor, args)
            if wrong:
                tally.fail(start, "".join("     %s\n" % w for w in wrong))
                continue
            good += 1
            faults += "fault" in verdicts
    check(name + ", in every start" + (
        " but those with " + FAULT_NAME if fault.misplaced else ""),
          "%d of %d" % (good, STARTS), "%d of %d" % (STARTS, STARTS))
    if fault.misplaced:
        print("     (%d of them with the fault)" % faults)


def faulted(verdicts):
    return " or where " + FAULT_NAME + " puts them" if "fault" in verdicts \
        else ""


def no_role(opts, compositor, name, args):
    """cage without -d answers the library's request for decorations drawn
    by the compositor with client-side ones.  SDL 2 2.26.5 then destroys
    its window's toplevel and draws on a surface with no role: nothing is
    shown, and no input reaches the program.  Seen in the protocol log."""
    with on_desktop(opts, compositor, args, WAYLAND_DEBUG="client") as run:
        # The backdrop is attached at the loop's first poll, before the end.
        run.proc.send_signal(signal.SIGTERM)
        status, out, err, lines = runs.finish_or_hang(run)
    told = re.search(r"zxdg_toplevel_decoration_v1@\d+\.configure\(1\)", err)
    rest = err[told.end():] if told else ""
    gone = re.search(r"-> xdg_toplevel@\d+\.destroy\(\)", rest)
    after = rest[gone.end():] if gone else ""
    check(name + ", the library destroys its toplevel and draws on a "
          "surface with no role; an interrupt still ends it",
          (bool(told), bool(gone), "get_toplevel(" in after,
           "attach(wl_buffer@" in after, status), (True, True, False, True, 0))


def waits(opts, compositor, name, args):
    """cage without -d answers the library's request for decorations drawn
    by the compositor with client-side ones.  SDL 2 2.32.4 then makes its
    window anew with libdecor's decorations and waits inside
    SDL_SetVideoMode for ever: nothing is shown.  An interrupt still ends
    the program, by the signal, for the library never gives it back."""
    with runs.started(opts, args, compositor.program_settings(),
                      account=ACCOUNT) as run:
        time.sleep(WAIT_SECONDS)
        set_mode = mode_set(run)
        run.proc.send_signal(signal.SIGTERM)
        status = runs.finish_or_hang(run)[0]
    check(name + ", the library never returns from setting the mode; an "
          "interrupt still ends it", (set_mode, status),
          (False, -signal.SIGTERM))


def under_pointer(opts, compositor, name, args):
    """A window that appears under the pointer, pressed there before any
    motion, then again after a motion of a pixel.  mutter 43 sends the
    pointer's entry at a stale place and no motion before the press: the
    first press is stamped away from the pointer.  The motion mends it.
    mutter 48 does the same, by fewer pixels."""
    with on_desktop(opts, compositor, args,
                    tuple(n // 2 for n in desktops.OUTPUT)) as run:
        # The pointer is drawn over the ramp: the window is known by its
        # first and last rows alone.
        window = wait_for(lambda: run.proc.poll() is not None or
                          compositor.window(), "the window", SHOW_WAIT)
        if window is True:
            raise runs.ended_early(run)
        viewport = scaled.Viewport(window)
        verdicts = []
        for click in (["click", "1"],
                      ["mousemove_relative", "--", "1", "0", "click", "1"]):
            before = len(stamps(run))
            run_on(compositor.display, "xdotool", *click)
            wait_for(lambda: run.proc.poll() is not None or
                     len(stamps(run)) > before, "a stamp", SHOW_WAIT)
            pixel = [int(n) for n in re.findall(r"\d+", run_on(
                compositor.display, "xdotool", "getmouselocation"))[:2]]
            got = stamped_at(stamps(run)[before])
            columns, rows = viewport.under(pixel)
            verdicts.append(got[0] in columns and got[1] in rows)
        key(compositor, viewport)
        status = runs.finish_or_hang(run)[0]
    if stale_entry():
        check(name + " has its first press stamped away from it, the next "
              "under it", (verdicts, status), ([False, True], 0))
        return
    check(name + " has its presses stamped under it", (verdicts, status),
          ([True, True], 0))


def stale_entry():
    return not desktops.missing("mutter") and \
        desktops.Mutter.version()[0] in STALE_ENTRY_MUTTERS


def under_pointer_name(mode):
    return "%s: %sa window that appears under the pointer" % (
        mode, "mutter %d.%d's fault: " % desktops.Mutter.version()
        if stale_entry() else "")


FULLSCREEN_STARTS = 3
POINTER_PIXELS = 24 * 24


def crash(opts, shared, name, args):
    """mutter 43 crashes (SIGSEGV, which dbus-run-session reports as 139)
    as the window asks for full screen, in most starts; the program, its
    display gone, then ends as at a quit request, and where mutter lives
    it ends at a key.  Each start on a mutter of its own."""
    shared.stop()
    crashes, ends = 0, []
    for n in range(FULLSCREEN_STARTS):
        compositor = MODES[opts.mode].make()
        try:
            with on_desktop(opts, compositor, args) as run:
                try:
                    wait_for(lambda: compositor.proc.poll() is not None,
                             "mutter's end", WAIT_SECONDS)
                except TimeoutError:
                    key(compositor, scaled.Viewport(compositor.window()))
                ends.append(runs.finish_or_hang(run)[0])
            crashes += compositor.proc.poll() == 139
        finally:
            compositor.stop()
    check(name + "; the program then ends, as at a key where it lives",
          ends, [0] * FULLSCREEN_STARTS)
    print("     (%d of %d starts with the crash)"
          % (crashes, FULLSCREEN_STARTS))


def unshown(opts, compositor, name, args):
    """mutter 48, nested, shows nothing of a window in full screen in some
    starts: the output stays black, though the library draws frames of the
    output's size after mutter's full-screen configure.  In the others the
    ramp is shown, scaled.  A key ends the program in each."""
    black, wrong, ends = 0, [], []
    for n in range(FULLSCREEN_STARTS):
        with on_desktop(opts, compositor, args) as run:
            viewport, bad = showing(compositor, run)
            rows = grab(compositor.display, (0, 0), *desktops.OUTPUT)
            lit = sum(len(r) - bytes(r).count(0) for r, _, _ in rows) > \
                desktops.OUTPUT[0] * desktops.OUTPUT[1] // 100
            # The pointer, which mutter draws on the output, may lie over
            # the ramp: as many pixels as it has may differ.
            if bad is not None and bad[0] <= POINTER_PIXELS:
                pass
            elif not lit:
                black += 1
            else:
                wrong.append("start %d: %s" % (n + 1, said_of(bad)))
            key(compositor, scaled.Viewport((0, 0) + desktops.OUTPUT))
            ends.append(runs.finish_or_hang(run)[0])
    check(name + "; a key ends it", (wrong, ends),
          ([], [0] * FULLSCREEN_STARTS))
    print("     (%d of %d starts with nothing shown)"
          % (black, FULLSCREEN_STARTS))


def mutter_fault(title):
    """The row's name on a mode, by mutter's version and TITLE."""
    return lambda mode: "%s: mutter %d.%d's fault: %s" % (
        (mode,) + desktops.Mutter.version() + (title,))


# Each kind of row: its function and its name on a mode.
TABLE = (table, lambda mode: mode)
CLOSE = (close, lambda mode: mode + ": closed by the compositor")
STORM = (storm, nested.storm_name)
STARTS_AGREE = (starts, lambda mode: mode + ": what is shown and where "
                "presses land agree")
UNDER_POINTER = (under_pointer, under_pointer_name)
NO_ROLE = (no_role, lambda mode: "%s: %s: told client-side decorations" % (
    mode, FAULT_NAME))
WAITS = (waits, lambda mode: "%s: SDL 2 %d.%d.%d's fault: told client-side "
         "decorations" % ((mode,) + SDL2_2_32_4))
CRASH = (crash, mutter_fault("it crashes on the full-screen request"))
UNSHOWN = (unshown, mutter_fault("a window in full screen shows the ramp or, "
                                 "in some starts, nothing"))


@dataclasses.dataclass
class Mode:
    """How a mode runs: the COMPOSITOR, as desktops.missing names it; the
    function that MAKEs it; the program's ARGS; the ROWS it runs, kinds of
    row; and the faults of MUTTER, by its major version, that run other
    rows."""
    compositor: str
    make: object
    args: list
    rows: tuple
    mutter: dict = dataclasses.field(default_factory=dict)


SWAY = (TABLE, CLOSE, STORM, STARTS_AGREE)
CAGE = (TABLE, STORM, STARTS_AGREE)
MODES = {
    "sway-tiled": Mode("sway", desktops.Sway, [], SWAY),
    "sway-floating": Mode("sway", lambda: desktops.Sway(floating=True), [],
                          (TABLE, CLOSE, STORM)),
    "sway-fullscreen": Mode("sway", desktops.Sway, ["-fullscreen"], SWAY),
    "cage-d": Mode("cage", lambda: desktops.Cage("-d"), [], CAGE),
    "cage": Mode("cage", desktops.Cage, [], CAGE),
    "cage-d-fullscreen": Mode("cage", lambda: desktops.Cage("-d"),
                              ["-fullscreen"], CAGE),
    # The window appears away from the pointer, for mutters 43 and 48 send
    # the pointer's entry at a stale place (a row of its own expects that).
    "mutter": Mode("mutter", desktops.Mutter, [],
                   (TABLE, STORM, UNDER_POINTER)),
    # What mutter does wrong with a window in full screen, by its version.
    "mutter-fullscreen": Mode("mutter", desktops.FullscreenMutter,
                              ["-fullscreen"], CAGE,
                              {43: Fault((CRASH,)), 48: Fault((UNSHOWN,))}),
    "kwin": Mode("kwin", desktops.Kwin, [], (TABLE, STORM)),
}
# What the library does wrong, by mode and SDL 2 version: where a press is
# stamped instead of under the pointer, and what it does with cage's
# decorations.
FAULTS = {
    ("sway-fullscreen", SDL2_2_26_5): Fault(misplaced=out_of_step),
    ("cage-d-fullscreen", SDL2_2_26_5): Fault(misplaced=out_of_step),
    ("cage", SDL2_2_26_5): Fault((NO_ROLE,)),
    ("cage", SDL2_2_32_4): Fault((WAITS,)),
    # Over SDL 3 (3.4.18) the same remade window waits inside
    # SDL_SetVideoMode for ever in some starts (3 in 100 at a load of 50,
    # fewer at rest): for a configure it has acknowledged, the compositor
    # idle, both sockets' queues empty.
    ("cage", SDL2_2_32_74): Fault(stuck=True),
}


def faults_of(name, mode, library):
    """The fault of mode NAME here: the library's, by SDL 2's version, or
    mutter's, by its own."""
    found_fault = FAULTS.get((name, found(library)[1][-1]))
    if found_fault:
        return found_fault
    if mode.mutter and not desktops.missing("mutter"):
        return mode.mutter.get(desktops.Mutter.version()[0], Fault())
    return Fault()


@contextlib.contextmanager
def compositing(opts, rows):
    """The mode's compositor, for the block."""
    try:
        compositor = MODES[opts.mode].make()
    except nested.NotStarted as e:
        # The compositor's own failure, as a release's version of it
        # without this nested mode: not the program's.
        raise tally.Unavailable(str(e))
    try:
        yield compositor
    finally:
        compositor.stop()


def main():
    global fault, ACCOUNT
    opts = tally.options(("mode", dict(choices=sorted(MODES))))
    mode = MODES[opts.mode]
    why = desktops.missing(mode.compositor)
    fault = Fault() if why else faults_of(opts.mode, mode, opts.library)
    # The program runs as the compositor's user where that user can reach
    # it, else as the tests' own (a tree in root's home): only the
    # compositor must not be root.  Its call logs are written as that user.
    if not why and not tally.listing and \
            nested.reaches(PATHS["blitpane"], PATHS["sdlfault"]):
        ACCOUNT = nested.user()
        nested.give(calls.SCRATCH.name)
    rows = []
    for function, name in fault.rows or mode.rows:
        rows.append(tally.Row(name(opts.mode), function,
                              (name(opts.mode), mode.args),
                              when=lambda opts: why))
    tally.run(opts, rows, compositing)
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
