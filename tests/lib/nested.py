# SPDX-License-Identifier: MIT
"""A Wayland compositor nested in a private Xvfb: its output is a window at
the X server's origin, so XTest input reaches it and the root window shows
what it composes.  It runs, with its clients, as the tests' own user, or as
nobody when the tests run as root: some compositors (sway) refuse root."""
import glob
import os
import pwd
import signal
import subprocess
import tempfile
import time

from lib import proc
from lib.build import PATHS
from lib.libraries import clean
from lib.skip import missing as missing_tool
from lib.xserver import Xvfb, grab, run_on

# What every compositor nested in Xvfb needs, and the input into it.
TOOLS = ("Xvfb", "xdotool", "xwd", "xwininfo")

START_SECONDS = 30


def user():
    """The keywords that make a subprocess run as the compositors' user."""
    if os.getuid() != 0:
        return {}
    nobody = pwd.getpwnam("nobody")
    return {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}


def reaches(*paths):
    """Whether the compositors' user may run, or read, every one of PATHS:
    not where the tests' tree lies in root's own home."""
    return all(subprocess.run(["test", "-r", p], **user()).returncode == 0
               for p in paths)


def give(path):
    """Makes PATH the compositors' user's own."""
    keywords = user()
    if keywords:
        os.chown(path, keywords["user"], keywords["group"])


def missing(*tools):
    """Why one of TOOLS, or the account to run them as, is not here, or
    None."""
    why = missing_tool(*tools, *TOOLS)
    if why:
        return why
    try:
        user()
    except KeyError:
        return "no account named nobody to run the compositor as"
    return None


class NotStarted(RuntimeError):
    """The compositor ended, or did not answer, as it started."""


class Nested:
    """COMMAND run in an Xvfb of SCREEN, with a runtime folder of its own
    (which {runtime} in COMMAND names) holding FILES (name: text), and
    SETTINGS added to its environment; started once its socket exists and
    ready() says so.  OUTPUT: the size of the output window."""

    def __init__(self, command, output, screen=(1024, 768), settings=None,
                 files=None):
        self.output = output
        self.server = Xvfb(size=screen)
        self.display = self.server.display
        self.runtime = tempfile.TemporaryDirectory(prefix="sdltest-wayland-")
        os.chmod(self.runtime.name, 0o700)
        give(self.runtime.name)
        for name, text in (files or {}).items():
            with open(self.path(name), "w") as f:
                f.write(text)
        self.log = open(os.path.join(self.runtime.name, "compositor.log"), "w+")
        env = clean(DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime.name,
                    HOME=self.runtime.name, **(settings or {}))
        self.proc = subprocess.Popen(
            [w.replace("{runtime}", self.runtime.name) for w in command],
            env=env, stdin=subprocess.DEVNULL, stdout=self.log,
            stderr=subprocess.STDOUT, start_new_session=True, **user())
        deadline = time.monotonic() + START_SECONDS
        while self.socket() is None or not self.ready():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                said = self.said().strip().splitlines()
                self.stop()
                # Named by the compositor, not by the bus it runs under.
                name = [w for w in command
                        if w not in ("dbus-run-session", "--")][0]
                raise NotStarted("%s did not start%s" % (
                    os.path.basename(name), said and ": " + said[-1] or ""))
            time.sleep(0.05)
        # The output follows the X pointer only once it has entered the
        # window: from outside, as a user's pointer comes.
        width, height = output
        run_on(self.display, "xdotool", "mousemove", str(width + 10),
               str(height + 10), "sleep", "0.1", "mousemove", "1", "1")

    def path(self, name):
        return os.path.join(self.runtime.name, name)

    def socket(self):
        """The name of the compositor's Wayland socket, once it is there."""
        found = [os.path.basename(p) for p in glob.glob(self.path("wayland-*"))
                 if not p.endswith(".lock")]
        return found[0] if found else None

    def ready(self):
        return True

    def settings(self):
        """What a client's environment needs to reach the compositor."""
        return {"XDG_RUNTIME_DIR": self.runtime.name,
                "WAYLAND_DISPLAY": self.socket(), "SDL_VIDEODRIVER": "wayland"}

    def program_settings(self, **extra):
        """The program's environment on the compositor, with EXTRA."""
        # In the sanitizer build: what the Wayland side of the libraries
        # keeps at the end (libdecor, fontconfig, the drivers) is allocated
        # in frames the runtime cannot walk, so no suppression can name it.
        # The program's own frees are shown on X11 and by memcheck.
        return dict(self.settings(), ASAN_OPTIONS="detect_leaks=0", **extra)

    def said(self):
        """What the compositor has logged so far."""
        self.log.flush()
        with open(self.log.name, errors="replace") as f:
            return f.read()

    def dropped(self):
        """Whether the compositor has dropped a client it could not write to."""
        return "error in client communication" in self.said()

    def thought_hung(self):
        """Whether the compositor has taken a client for one that does not
        answer its pings; only mutter says so."""
        return False

    def pointer_away(self, origin, size=(640, 480)):
        """Moves the pointer, which the output shows, off a surface of SIZE
        at ORIGIN, into the widest margin beside it, or below it."""
        ox, oy = origin
        width, height = self.output
        if ox > 2 or ox + size[0] < width - 3:
            px = 2 if ox > width - ox - size[0] else width - 3
            py = oy + size[1] // 2
        else:
            px, py = width // 2, height - 3
        run_on(self.display, "xdotool", "mousemove", str(px), str(py))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        # What it started ends with it: cage's first client, a session bus.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()
        self.log.close()
        self.server.stop()
        self.runtime.cleanup()


def pixel_is(display, place, colour):
    """Whether the pixel at PLACE on DISPLAY has COLOUR yet."""
    try:
        rows = grab(display, place, 1, 1)
    except (subprocess.CalledProcessError, RuntimeError):
        return False
    return tuple(p[0] for p in rows[0]) == colour


STORM_RATE = 1000   # motions a second, as a fast mouse makes them
STORM_SECONDS = 10


def storm_name(where):
    """The name of the storm's row on WHERE: its rate and its length."""
    return "%s: %d motions a second for %d s" % (where, STORM_RATE,
                                                 STORM_SECONDS)


def storm(compositor, place):
    """Pointer motion at STORM_RATE a second for STORM_SECONDS, to and fro
    by a pixel at PLACE on COMPOSITOR's display, as a fast mouse makes it
    (testtools' xpresses); returns once the compositor has worked through
    it."""
    px, py = place
    moves = "".join("move %d %d\n" % (px + k % 2, py)
                    for k in range(STORM_RATE * STORM_SECONDS))
    run_on(compositor.display, PATHS["xpresses"],
           input="pace %d\n" % (1000000 // STORM_RATE) + moves)
    # On a busy machine it may still be reading the motion off the X server:
    # input sent now would reach the program at a place passed over.
    # The compositor is its session's processes: mutter and kwin run under
    # dbus-run-session.
    deadline = time.monotonic() + SETTLE_SECONDS
    while time.monotonic() < deadline and \
            proc.group_over(compositor.proc.pid, QUIET_SPAN) > QUIET_CPU:
        pass


SETTLE_SECONDS = 30
QUIET_SPAN, QUIET_CPU = 0.1, 0.01    # seconds: a span, and its CPU at rest
