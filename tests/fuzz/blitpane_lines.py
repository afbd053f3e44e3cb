# SPDX-License-Identifier: MIT
"""blitpane's command lines for random_lines.py and fuzz.py: the words
they are drawn from, how one is run on the headless driver, and what
blitpane can print, with the checks every run of it must pass: an exit
status of 0, 1 or 2 and only lines it can print, ending as that status
says.  It prints nothing on the standard output.  A run that reaches the
event loop is ended with SIGTERM there and must end normally, with
status 0."""
import signal

from blitpane import texts
from lib import blitpane_runs as runs
from lib.calls import Run, asked
from lib.lines import pattern
from lib.libraries import environment
from lib.tally import GaveUp

# Each line with the status it ends with.
STDERR = [(pattern(text), status) for text, status in texts.LINES]


def faults(stdout, stderr, status):
    """What is wrong with one run's output, as a list of sentences."""
    said = []
    if status not in (0, 1, 2):
        said.append("exit status %d" % status)
    if stdout:
        said.append("standard output %r" % stdout[:200])
    lines = stderr.split("\n")
    if lines[-1] != "":
        said.append("a line without its newline")
    lines = lines[:-1]
    ends = []
    for line in lines:
        match = [s for p, s in STDERR if p.match(line)]
        if not match:
            said.append("standard error line %r is none blitpane prints"
                        % line[:200])
        ends += match
    if status == 0 and lines:
        said.append("status 0 after a complaint")
    if status in (1, 2) and (len(lines) != 1 or ends != [status]):
        said.append("status %d without one line that ends so" % status)
    return said


# The option words as the usage line names them: a new one is drawn too.
WORDS = texts.WORDS
NEAR = ["-HW", "-Hw", "-bp", "--bpp", "-bpp=8", "bpp", "-", "--", "-hw ",
        " -hw", "-warp\t", "-fullscreenx", "-full"]
NUMBERS = ["0", "1", "8", "15", "16", "24", "32", "7", "256", "264", "300",
           "-8", "-1", "65535", "2147483647", "2147483648", "4294967296",
           "99999999999999999999", "16bit", "0x10", "008", " 8", "8 ", "+8",
           "abc", "1e3"]
# How often a drawn word is one of WORDS (the usage line's), else one of
# NUMBERS; and what a long junk word repeats.
CUTS = (0.6, 0.82)
REPEATED = "0123456789-bhw"
CALLS = ["SDL_Init", "SDL_SetVideoMode", "SDL_LockSurface",
         "SDL_CreateRGBSurface", "SDL_DisplayFormat"]


def command_line(rng, word):
    return [word(rng) for _ in range(rng.choice([0, 1, 2, 3, 4, 5, 8, 12]))]


def fault(rng):
    if rng.random() < 0.75:
        return None
    return ",".join(rng.sample(CALLS, rng.randrange(1, 3)))


def draw(rng, library, word):
    """One run: its words, no hardware, and the calls made to fail."""
    return command_line(rng, word), None, fault(rng)


def one(opts, words, fail):
    """Runs one command line; returns what is wrong with it."""
    run = Run("blitpane", opts.library, words, runs.HEADLESS, fail=fail)
    try:
        if run.wait_line(runs.picture_ready(opts.library)):
            run.proc.send_signal(signal.SIGTERM)
        status, out, err, lines = run.finish()
    except GaveUp:
        return ["no end in time"]
    finally:
        run.kill()
    said = faults(out, err, status)
    made = asked(lines)
    looping = all(c in made for c in runs.picture_making(opts.library))
    if looping and (status, lines[-2:]) != (0, runs.normal_end(opts.library)):
        said.append("the event loop did not end normally on SIGTERM")
    return said


class Runner:
    """Runs of blitpane on one library's headless driver."""

    def __init__(self, args, work):
        self.args = args

    def prepare(self, words, hw, fail):
        return lambda: one(self.args, words, fail)

    def fuzz_hardware(self):
        return None

    def fuzz_environment(self):
        return environment(self.args.library, **runs.HEADLESS)
