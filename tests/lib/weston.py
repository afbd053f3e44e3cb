# SPDX-License-Identifier: MIT
"""weston nested in a private Xvfb (lib.nested).  The headless backend has
no seat, and the compatibility library crashes on a compositor without one."""
from lib import nested
from lib.nested import Nested

# A plain background and no panel, so that a client's surface is found by
# its own pixels; no screen lock or blanking during a long run.
CONFIG = """[core]
idle-time=0
[shell]
background-color=0xff603020
panel-position=none
locking=false
"""
WIDTH, HEIGHT = 800, 600
# What a compositor nested in Xvfb needs, and the input into it.
TOOLS = ("weston",) + nested.TOOLS
BACKGROUND = (0x60, 0x30, 0x20)
SOCKET = "wayland-test"


class Weston(Nested):
    def __init__(self):
        super().__init__(
            ["weston", "--backend=x11-backend.so", "--use-pixman",
             "--width=%d" % WIDTH, "--height=%d" % HEIGHT, "--socket=" + SOCKET,
             "--config={runtime}/weston.ini"], (WIDTH, HEIGHT),
            files={"weston.ini": CONFIG})

    def ready(self):
        """Whether the output window shows the background colour yet."""
        return nested.pixel_is(self.display, (WIDTH - 2, HEIGHT - 2),
                               BACKGROUND)


def find_surface(rows, first, last, size=(640, 480)):
    """The origin of a client surface of SIZE in the grabbed ROWS (the
    output), known by its top row of colour FIRST and its bottom row of
    colour LAST, both the surface's whole width; or None."""
    width, height = size
    # From the bottom row: the top row's colour may be the desktop's too.
    for y in range(len(rows) - height + 1):
        x = run_of(rows[y + height - 1], last, width)
        if x is not None and run_of(rows[y], first, width, x) == x:
            return x, y
    return None


def run_of(row, colour, width, start=0):
    """Where the first run of WIDTH pixels of COLOUR from START is in ROW."""
    planes = [bytes(p) for p in row]
    want = [bytes([c]) * width for c in colour]
    x = planes[0].find(want[0], start)
    while x != -1:
        if all(p[x:x + width] == w for p, w in zip(planes[1:], want[1:])):
            return x
        x = planes[0].find(want[0], x + 1)
    return None
