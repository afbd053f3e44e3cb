# SPDX-License-Identifier: MIT
"""Runs of blitpane under the call recorder, and what they must show: the
calls that mark its steps, the picture on the screen pixel by pixel, the
clipped stamps, its sleep at rest.  Shared by the blitpane suites and the
fuzz."""
import contextlib
import os

from lib import proc
from lib.calls import Run
from lib.libraries import by_version
from lib.tally import Failed, GaveUp, check, wait_for
from lib.weston import find_surface
from lib.xserver import find_window, grab, run_on

# The frame picture, drawn left to right: '#' is a set bit (black).
FRAME = """
................................
................................
...##..........##..........##...
..#..##.####.##..##.####.##..#..
.#.#........................#.#.
.#..########################..#.
..#.#.....#................#.#..
..#.#....###...............#.#..
....#....#..##.............#....
..#.#..###.................#....
..#.####..#................#....
....##.#...#...............#....
..#.##..#..................#.#..
..#.##..#..................#.#..
.#..#.................#....#..#.
.#..#........#...##..#.#...#..#.
..#.#.......#.#.#...#...#..#.#..
..#.#.......#.#....#..#..#.#.#..
....#...###..#....##.#.#.###....
..#.#.###...###....#.###.#.#....
..#.###......#.....#.#.#.#.#....
..#.#........#.............#....
....#.......#.#............#....
..#.#......................#.#..
..#.#......................#.#..
.#..########################..#.
.#.#........................#.#.
..#..##.####.##..##.####.##..#..
...##..........##..........##...
................................
................................
................................
""".split()


def ramp(y):
    return y * 255 // 480


def find_ramp(rows):
    """The origin of the ramp, unscaled, on the output grabbed in ROWS,
    known by its top and bottom rows; or None."""
    return find_surface(rows, (ramp(0),) * 3, (ramp(479),) * 3)



# The classic library makes the one-bit picture asked for, which the program
# converts to the screen's format (surf2), and so does the compatibility
# library from 1.2.68 (Debian 13) on; before it (1.2.60, Debian 12) that
# library makes it one byte per pixel (surf1), which the program gives its
# two colours and stamps as it is.
ONE_BIT_FROM = {"classic": [((1, 2, 0), True)],
                "compat": [((1, 2, 50), False), ((1, 2, 68), True)]}


def one_bit(library):
    """Whether LIBRARY makes the one-bit picture asked for."""
    return by_version(library, ONE_BIT_FROM[library])


def picture_making(library):
    """The program's calls that make the picture on LIBRARY, as asked."""
    made = ["SDL_CreateRGBSurface 0x0 32 32 1 0x0 0x0 0x0 0x0"]
    if one_bit(library):
        return made + ["SDL_DisplayFormat surf1", "SDL_FreeSurface surf1"]
    return made + ["SDL_SetColors surf1 0 2 ffffff 000000"]


def picture_ready(library):
    """The call after which the picture is made."""
    return picture_making(library)[-1]


def normal_end(library):
    """The last calls of a run that ends normally."""
    return ["SDL_FreeSurface surf%d" % (2 if one_bit(library) else 1),
            "SDL_Quit"]


def check_ended(name, ended, library):
    """Checks that a run ENDED (its finish's status, output, error and
    lines) as at a quit request: status 0, nothing printed, the library's
    last calls."""
    status, out, err, lines = ended
    return check(name, (status, out, err, lines[-2:]),
                 (0, "", "", normal_end(library)))


# The backdrop shown whole: the first update of every run on a screen.
BACKDROP_UP = "SDL_UpdateRect screen 0 0 0 0"


HEADLESS = {"SDL_VIDEODRIVER": "dummy"}


def start(opts, args, settings, **keywords):
    return Run("blitpane", opts.library, args, settings,
               memcheck_run=opts.memcheck, **keywords)


class Picture:
    """What the window must show: the ramp, then the stamps over it."""

    def __init__(self, gray):
        self.rows = [[bytearray([gray(ramp(y))]) * 640 for _ in range(3)]
                     for y in range(480)]

    def stamp(self, px, py):
        for j, line in enumerate(FRAME):
            y = py - 16 + j
            if not 0 <= y < 480:
                continue
            for i, bit in enumerate(line):
                xx = px - 16 + i
                if 0 <= xx < 640:
                    for plane in self.rows[y]:
                        plane[xx] = 0 if bit == "#" else 255


# A 16-bit screen shows 5, 6 and 5 significant bits of red, green and blue.
KEEP = {16: (bytes(v & 0xf8 for v in range(256)),
             bytes(v & 0xfc for v in range(256)),
             bytes(v & 0xf8 for v in range(256)))}


def differences(got, want, depth):
    keep = KEEP.get(depth)
    bad = []
    for y in range(480):
        planes = got[y]
        wanted = [bytes(p) for p in want.rows[y]]
        if keep:
            planes = [p.translate(t) for p, t in zip(planes, keep)]
            wanted = [p.translate(t) for p, t in zip(wanted, keep)]
        if list(planes) == wanted:
            continue
        for xx in range(640):
            g = tuple(p[xx] for p in planes)
            w = tuple(p[xx] for p in wanted)
            if g != w:
                bad.append((xx, y, g, w))
    return bad


def screen_matches(name, display, origin, want, depth, slow=False):
    """Waits for the window to show WANT, a Picture or a function that
    gives the one to look for each time; reports the first differences.
    SLOW: the program runs under memcheck or qemu-user, and shows it much
    later (the first drawing under emulation: Mesa compiling its shaders)."""
    bad = []

    def same():
        nonlocal bad
        bad = differences(grab(display, origin),
                          want() if callable(want) else want, depth)
        return not bad

    try:
        # The update has been asked for; the server shows it at once.
        wait_for(same, name, timeout=150 if slow else 30)
    except TimeoutError:
        pass
    return check(name, "%d pixels differ%s" % (
        len(bad), "".join("\n     at %d,%d %s, want %s" % d for d in bad[:8])),
        "0 pixels differ")


@contextlib.contextmanager
def started(opts, args, settings, **keywords):
    """blitpane started with ARGS and SETTINGS (see start); the run is
    killed, if it still runs, and reaped as the block ends."""
    run = start(opts, args, settings, **keywords)
    try:
        yield run
    finally:
        run.kill()
        run.proc.wait()
        run.proc.stdout.close()
        run.proc.stderr.close()


def ended_early(run):
    """The failure of a row whose program has ended before it could be
    looked at, with what it said."""
    return Failed("blitpane ended early: %r" % (run.finish(),))


@contextlib.contextmanager
def drawn(opts, args, settings, **keywords):
    """blitpane started (see started), once it has asked for the ramp to be
    shown; presses made from here on wait in the queue until the loop
    takes them."""
    with started(opts, args, settings, **keywords) as run:
        if not run.wait_line(BACKDROP_UP):
            raise ended_early(run)
        yield run


@contextlib.contextmanager
def on_screen(opts, display, args, **keywords):
    """blitpane started on DISPLAY, its window up and the ramp drawn: the
    block gets the run and the window's origin on the root window."""
    with drawn(opts, args, {"DISPLAY": display}, **keywords) as run:
        origin = wait_for(lambda: run.proc.poll() is None and find_window(display)
                          or run.proc.poll() is not None and "ended",
                          "the 640x480 window")
        if origin == "ended":
            raise ended_early(run)
        yield run, origin


# Centre, edges, corners; the centre twice: a second stamp changes nothing.
PRESSES = [(320, 240), (0, 240), (639, 240), (320, 0), (320, 479),
           (0, 0), (639, 0), (0, 479), (639, 479), (10, 100), (320, 240)]


def clipped(px, py):
    x0, y0 = max(px - 16, 0), max(py - 16, 0)
    x1, y1 = min(px + 16, 640), min(py + 16, 480)
    return "%d,%d,%d,%d" % (x0, y0, x1 - x0, y1 - y0)


def stamp_line(px, py):
    """The update of a stamp at (PX, PY), as the call recorder logs it."""
    return "SDL_UpdateRects screen 1 " + clipped(px, py)


def press(run, display, origin, place, times=1):
    """Clicks button 1 at PLACE in the window at ORIGIN on DISPLAY and waits
    until RUN has stamped there TIMES times in all."""
    (ox, oy), (px, py) = origin, place
    run_on(display, "xdotool", "mousemove", str(ox + px), str(oy + py),
           "click", "1")
    run.wait_line(stamp_line(px, py), times)


REST = 2.0       # seconds at rest over which the CPU time is read
REST_CPU = 0.2   # at most this much of it: a loop that never waits uses all
# Another processor's program, run through qemu-user, goes on translating
# its start-up for seconds after its first drawing: it is looked at over
# this many spans of REST, and rests once one of them is quiet.
EMULATED_SPANS = 10


def emulated(run):
    """Whether RUN's program runs through qemu-user, as the kernel's
    binfmt_misc hands another processor's programs to it."""
    exe = os.readlink("/proc/%d/exe" % run.proc.pid)
    return os.path.basename(exe).startswith("qemu-")


def rests(name, run):
    """Checks that the program (RUN.proc) sleeps while nothing happens."""
    for _ in range(EMULATED_SPANS if emulated(run) else 1):
        used, wall, _ = proc.over(run.proc.pid, REST)
        if used <= REST_CPU:
            break
    check(name + ": sleeps at rest", used <= REST_CPU and "waits" or
          "%.2f s of CPU in %.1f s" % (used, wall), "waits")


def finish_or_hang(run):
    try:
        return run.finish()
    except GaveUp:
        return "hangs", "", "", []
