# SPDX-License-Identifier: MIT
"""The compositors of the desktops people use, each nested in a private
Xvfb (lib.nested): sway, tiling or floating, cage, the kiosk, mutter,
GNOME's, and kwin, KDE's.  Each knows where a client's window is on its output, for the
library scales its screen into it."""
import glob
import json
import os
import shutil
import subprocess
import tempfile
import time

from lib import nested
from lib.blitpane_runs import find_ramp
from lib.nested import Nested
from lib.xserver import grab

OUTPUT = (1024, 768)    # wlroots' nested output
SCREEN = (1280, 1024)   # the X screen around it: the pointer enters from outside
WLROOTS = {"WLR_BACKENDS": "x11", "WLR_RENDERER": "pixman"}
# No bar, and a plain background, as weston's.
SWAY_CONFIG = """xwayland disable
output * bg #603020 solid_color
"""
FLOATING = """for_window [title=".*"] floating enable
"""


class Sway(Nested):
    """sway; FLOATING: its windows float, centred, at their own size."""

    def __init__(self, floating=False):
        super().__init__(["sway", "-c", "{runtime}/sway.config"], OUTPUT,
                         SCREEN, WLROOTS, {"sway.config": SWAY_CONFIG +
                                           (FLOATING if floating else "")})

    def ipc(self):
        found = glob.glob(self.path("sway-ipc.*.sock"))
        return found[0] if found else None

    def ready(self):
        return self.ipc() is not None and any(
            o.get("active") for o in self.message("-t", "get_outputs"))

    def message(self, *words):
        """swaymsg's answer to WORDS, read as JSON."""
        done = subprocess.run(["swaymsg", "-s", self.ipc(), "-r"] + list(words),
                              capture_output=True, text=True, **nested.user())
        return json.loads(done.stdout) if done.stdout.strip() else []

    def window(self, title="blitpane"):
        """The window of TITLE on the output: (x, y, width, height) of what
        the client draws, or None while there is none."""
        def find(node):
            if node.get("name") == title and node.get("pid"):
                r, w = node["rect"], node["window_rect"]
                return r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                got = find(child)
                if got:
                    return got
            return None
        return find(self.message("-t", "get_tree") or {})

    def close(self, title="blitpane"):
        """What a user's close binding does: the window asked to close."""
        self.message('[title="%s"]' % title, "kill")


class Filling(Nested):
    """A compositor that makes every window fill the output, but one that
    the library leaves at its own size, found by its pixels."""

    # A window left at its own size is taken as such once it has stayed
    # STEADY seconds: the first frame may show so before it is scaled.
    STEADY = 1.0
    seen = None
    kept = None

    def window(self, title="blitpane"):
        rows = grab(self.display, (0, 0), *OUTPUT)
        at = find_ramp(rows)
        if at is None:
            self.seen = None
            # Stamps cover the rows that a window at its own size is found
            # by: it stays until the output's last row is the ramp's.
            if self.kept and not filled(rows):
                return self.kept
            self.kept = None
            return (0, 0) + OUTPUT
        if self.seen is None or self.seen[0] != at:
            self.seen = at, time.monotonic()
        if time.monotonic() - self.seen[1] < self.STEADY:
            return (0, 0) + OUTPUT
        self.kept = at + (640, 480)
        return self.kept

    def forget(self):
        """The next window is found anew."""
        self.seen = self.kept = None


def filled(rows):
    """Whether the output's last row in ROWS is mostly the ramp's, white."""
    return sum(v >= 250 for v in rows[-1][0]) > len(rows[-1][0]) // 2


class Cage(Filling):
    """cage, the kiosk.  Its first client, which it waits for, is a sleep;
    the program runs beside it.  OPTIONS: cage's own (-d: no client-side
    decorations)."""

    def __init__(self, *options):
        super().__init__(["cage"] + list(options) + ["--", "sleep",
                                                      "infinity"],
                         OUTPUT, SCREEN, WLROOTS)


class Unscaled(Nested):
    """A compositor whose windows keep their size, and that tells nobody
    where they are: the window is found on the output by the ramp's first
    and last rows, once for each run."""

    found = None

    def window(self, title="blitpane"):
        if self.found is None:
            at = find_ramp(grab(self.display, (0, 0), *OUTPUT))
            self.found = at and at + (640, 480)
        return self.found

    def forget(self):
        """The next window is found anew."""
        self.found = None


class Mutter(Unscaled):
    """mutter nested, on its own session bus, drawing with software GL."""

    def __init__(self):
        super().__init__(["dbus-run-session", "--", "mutter", "--nested",
                          "--wayland", "--no-x11"], OUTPUT, SCREEN,
                         {"MUTTER_DEBUG_DUMMY_MODE_SPECS": "%dx%d" % OUTPUT,
                          "LIBGL_ALWAYS_SOFTWARE": "1",
                          "GSETTINGS_BACKEND": "memory"})

    def thought_hung(self):
        # The dialog that offers to kill such a client, which mutter nested
        # here cannot make.
        return "meta_close_dialog_show" in self.said()

    @staticmethod
    def version():
        """mutter's version, as a tuple: (43, 8)."""
        said = subprocess.run(["mutter", "--version"], capture_output=True,
                              text=True).stdout.split()
        return tuple(int(n) for n in said[1].split("."))


class FullscreenMutter(Filling, Mutter):
    """mutter, with a window that asks for full screen."""


class Kwin(Unscaled):
    """kwin nested, on its own session bus, drawing with QPainter.  Where
    its file capability (cap_sys_resource) lies outside the bounding set,
    as in a container, it cannot be started at all: a copy of it without
    the capability can."""

    def __init__(self):
        super().__init__(["dbus-run-session", "--", kwin_wayland(),
                          "--xwayland-display", "", "--socket", "wayland-0",
                          "--width", str(OUTPUT[0]), "--height",
                          str(OUTPUT[1])], OUTPUT, SCREEN,
                         {"KWIN_COMPOSE": "Q", "QT_QPA_PLATFORM": "offscreen"})


def kwin_wayland():
    """kwin_wayland, or a copy without its capability where it cannot be
    started."""
    program = shutil.which("kwin_wayland")
    try:
        subprocess.run([program, "--version"], capture_output=True,
                       **nested.user())
        return program
    except PermissionError:
        pass
    copy = os.path.join(COPIES.name, "kwin_wayland")
    if not os.path.exists(copy):
        os.chmod(COPIES.name, 0o755)
        shutil.copy(program, copy)
    return copy


# Copies of programs made for the tests, removed as the script ends.
COPIES = tempfile.TemporaryDirectory(prefix="sdltest-programs-")


def missing(compositor):
    """Why COMPOSITOR ('sway', 'cage', 'mutter') cannot be started here, or
    None."""
    tools = {"sway": ("sway", "swaymsg", "xdotool", "xwd"),
             "cage": ("cage", "xdotool", "xwd"),
             "mutter": ("mutter", "dbus-run-session", "xdotool", "xwd"),
             "kwin": ("kwin_wayland", "dbus-run-session", "xdotool", "xwd")
             }[compositor]
    return nested.missing(*tools)
