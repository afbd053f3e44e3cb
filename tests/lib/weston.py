# SPDX-License-Identifier: MIT
"""A Wayland compositor (weston) nested in a private Xvfb: its output is a
window at the X server's origin, so XTest input reaches it and the root
window shows what it composes.  The headless backend has no seat, and the
compatibility library crashes on a compositor without one."""
import os
import subprocess
import tempfile
import time

from lib.libraries import clean
from lib.xserver import Xvfb, grab, x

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
BACKGROUND = (0x60, 0x30, 0x20)
SOCKET = "wayland-test"
# What a compositor nested in Xvfb needs, and the input into it.
TOOLS = ("weston", "Xvfb", "xdotool", "xwd", "xwininfo")


class Weston:
    def __init__(self):
        self.server = Xvfb()
        self.display = self.server.display
        self.runtime = tempfile.TemporaryDirectory(prefix="sdltest-wayland-")
        os.chmod(self.runtime.name, 0o700)
        config = os.path.join(self.runtime.name, "weston.ini")
        with open(config, "w") as f:
            f.write(CONFIG)
        self.log = open(os.path.join(self.runtime.name, "weston.log"), "w+")
        env = clean(DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime.name)
        self.proc = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman",
             "--width=%d" % WIDTH, "--height=%d" % HEIGHT, "--socket=" + SOCKET,
             "--config=" + config], env=env, stdin=subprocess.DEVNULL,
            stdout=self.log, stderr=subprocess.STDOUT)
        socket = os.path.join(self.runtime.name, SOCKET)
        deadline = time.monotonic() + 30
        while not os.path.exists(socket) or not self.shows_desktop():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("weston did not start")
            time.sleep(0.05)
        # The output follows the X pointer only once it has entered the
        # window: from outside, as a user's pointer comes.
        x(self.display, "xdotool", "mousemove", str(WIDTH + 10),
          str(HEIGHT + 10), "sleep", "0.1", "mousemove", "1", "1")

    def shows_desktop(self):
        """Whether the output window shows the background colour yet."""
        try:
            rows = grab(self.display, (WIDTH - 2, HEIGHT - 2), 1, 1)
        except (subprocess.CalledProcessError, RuntimeError):
            return False
        return tuple(p[0] for p in rows[0]) == BACKGROUND

    def settings(self):
        """What a client's environment needs to reach the compositor."""
        return {"XDG_RUNTIME_DIR": self.runtime.name,
                "WAYLAND_DISPLAY": SOCKET, "SDL_VIDEODRIVER": "wayland"}

    def dropped(self):
        """Whether the compositor has dropped a client it could not write to."""
        self.log.flush()
        with open(self.log.name) as f:
            return "error in client communication" in f.read()

    def pointer_away(self, origin, size=(640, 480)):
        """Moves the pointer, which the output shows, off a surface of SIZE
        at ORIGIN, into the widest margin beside it."""
        ox, oy = origin
        px = 2 if ox > WIDTH - ox - size[0] else WIDTH - 3
        x(self.display, "xdotool", "mousemove", str(px), str(oy + size[1] // 2))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        self.server.stop()
        self.runtime.cleanup()


def find_surface(rows, first, last, size=(640, 480)):
    """The origin of a client surface of SIZE in the grabbed ROWS (the
    output), known by its top row of colour FIRST and its bottom row of
    colour LAST, both the surface's whole width; or None."""
    width, height = size
    for y in range(len(rows) - height + 1):
        x = run_of(rows[y], first, width)
        if x is not None and run_of(rows[y + height - 1], last, width, x) == x:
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
