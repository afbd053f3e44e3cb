# SPDX-License-Identifier: MIT
"""What blitpane prints, each text once: its usage line and its complaints,
all on the standard error; and the option words, as its usage line names
them."""
import re

USAGE = "Usage: %s [-bpp N] [-warp] [-hw] [-fullscreen]\n"
WORDS = re.findall(r"\[(-\w+)", USAGE)
INIT = "Couldn't initialize SDL: %s\n"
NO_DISPLAY = "Couldn't open a display: the %s driver shows nothing\n"
MODE = "Couldn't set 640x480x%d video mode: %s\n"
LOCK = "Couldn't lock the display surface: %s\n"
ALLOCATE = "Couldn't allocate bitmap: %s\n"
CONVERT = "Couldn't convert bitmap: %s\n"
WAKEUP = "Couldn't create the wakeup pipe: %s\n"
# Each line with the exit status it ends the run with.
LINES = [(USAGE, 1), (INIT, 1), (NO_DISPLAY, 1), (MODE, 2), (LOCK, 2),
         (ALLOCATE, 1), (CONVERT, 1), (WAKEUP, 1)]
