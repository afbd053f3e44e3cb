# SPDX-License-Identifier: MIT
"""The two SDL 1.2 libraries a program runs on, and the environment of a run."""
import os

from lib.build import PATHS

LIBRARIES = ("classic", "compat")
# What a run must not inherit from the shell that started the tests.
INHERITED = ("SDL", "FAKECD_", "LD_PRELOAD", "LD_LIBRARY_PATH", "DISPLAY",
             "WAYLAND_DISPLAY")


def environment(library, preload=(), **settings):
    """A clean environment for a run on LIBRARY, with the tools in PRELOAD
    loaded first and SETTINGS added."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(INHERITED)}
    if library == "compat":
        env["LD_LIBRARY_PATH"] = PATHS["compat_dir"]
    if preload:
        env["LD_PRELOAD"] = ":".join(preload)
    env.update(settings)
    return env
