# SPDX-License-Identifier: MIT
"""The SDL 1.2 libraries a program runs on, and the environment of a run.

Two legs: 'classic', the SDL 1.2 library itself (1.2.15), and 'compat', the
compatibility library over SDL 2 (1.2.50 and later).  Each is found by asking
the library the loader gives (testtools/probe): the classic leg is the system
library when it is the classic one; the compatibility leg is its folder
beside the classic library when there is one, else the system library when
it is the compatibility one.  A leg that is not here is None.

Run as a program (libraries.py LIBRARY COMMAND...) it runs COMMAND with
every "{libdir}" in it replaced by the leg's loader path, or ends as
skipped when the leg is not here.
"""
import functools
import os
import subprocess
import sys
import tempfile

from lib.build import PATHS
from lib.skip import skip

LIBRARIES = ("classic", "compat")
COMPAT_FROM = (1, 2, 50)    # the first version of the compatibility library


def inherited():
    """The prefixes of the variables a run must not inherit (see the file
    inherited, which the demos read too)."""
    with open(os.path.join(os.path.dirname(__file__), "inherited")) as f:
        return tuple(line.strip() for line in f
                     if line.strip() and not line.startswith("#"))


INHERITED = inherited()


def probe(libdir):
    """The versions (SDL 1.2's, and SDL 2's under it if any) that the
    library on the loader path LIBDIR ('' for the system's) reports."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    if libdir:
        env["LD_LIBRARY_PATH"] = libdir
    said = subprocess.run([PATHS["probe"]], env=env, capture_output=True,
                          text=True, check=True).stdout.split()
    return tuple(tuple(int(n) for n in v.split(".")) for v in said)


@functools.lru_cache(maxsize=None)
def found(library):
    """(loader path, versions) of LIBRARY's leg, or None when it is not here."""
    system = probe("")
    is_compat = lambda versions: versions[0] >= COMPAT_FROM
    if library == "classic":
        return None if is_compat(system) else ("", system)
    side = PATHS.get("compat_dir")
    if side and os.path.isdir(side) and is_compat(probe(side)):
        return side, probe(side)
    return ("", system) if is_compat(system) else None


def version(library):
    """The SDL 1.2 version of LIBRARY's leg, as a tuple: (1, 2, 68)."""
    return found(library)[1][0]


def over_sdl3(library):
    """Whether LIBRARY's SDL 2 is the layer over SDL 3, which numbers its
    patches from 50 on (2.30.50, 2.32.74); SDL 2 itself stays below 50."""
    versions = found(library)[1]
    return len(versions) > 1 and versions[1][2] >= 50


def by_version(library, table):
    """What TABLE, a list of (first version, value) in rising order, gives
    for LIBRARY's version: the value of the last row at or below it."""
    have = version(library)
    return [value for first, value in table if first <= have][-1]


def skip_absent(library):
    """Ends the test as skipped when LIBRARY's leg is not here."""
    if found(library) is None:
        skip("no %s SDL 1.2 library here" % library)


@functools.lru_cache(maxsize=None)
def runtime():
    """The test script's own runtime folder, removed as it ends."""
    folder = tempfile.TemporaryDirectory(prefix="sdltest-runtime-")
    os.chmod(folder.name, 0o700)
    return folder


def clean(**settings):
    """This script's environment without what a run must not inherit, with
    SETTINGS added: for the programs, and the tools that serve them."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(INHERITED)}
    env.update(settings)
    return env


def environment(library, preload=(), **settings):
    """A clean environment for a run on LIBRARY, with the tools in PRELOAD
    loaded first and SETTINGS added: its own runtime folder, no display and
    no sound server but those SETTINGS name."""
    env = clean(XDG_RUNTIME_DIR=runtime().name)
    libdir = found(library)[0]
    if libdir:
        env["LD_LIBRARY_PATH"] = libdir
    if preload:
        env["LD_PRELOAD"] = ":".join(preload)
    env.update(settings)
    return env


def main(library, command):
    skip_absent(library)
    libdir = found(library)[0]
    command = [word.replace("{libdir}", libdir) for word in command]
    os.execvp(command[0], command)


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in LIBRARIES:
        sys.exit("usage: libraries.py classic|compat COMMAND...")
    main(sys.argv[1], sys.argv[2:])
