# SPDX-License-Identifier: MIT
"""trackdeck's command lines for random_lines.py and fuzz.py: the words
they are drawn from, how one is run on the virtual drives, and what
trackdeck can print, with the checks every run of it must pass: an exit
status of 0, 1 or 2, and only lines from these lists, ending as that
status says."""
import re
import subprocess

from lib.build import PATHS
from lib.lines import pattern
from lib.drives import Drives
from trackdeck.cases import HARDWARE
from trackdeck.texts import (COMMANDS, DELAYED, DRIVE, DRIVES, EJECT, INIT,
                             NO_CD, NO_DRIVES, OPEN, PAUSE, PLAY, POSITION,
                             RESUME, STATUS, STATUS_WORDS, STOP, TRACK,
                             TRACK_KINDS, TRACKS, USAGE, WRITE_FAILED)


def alternatives(words):
    return "(%s)" % "|".join(map(re.escape, words))


NUMBER = r"-?\d+"
STATUS_LINE = pattern(STATUS, NUMBER, alternatives(STATUS_WORDS))
POSITION_LINE = pattern(POSITION, r"\d+", NUMBER, NUMBER)
STDOUT = [
    pattern(NO_DRIVES),
    pattern(DRIVES),
    pattern(DRIVE, r"\d+", r".*"),
    STATUS_LINE,
    POSITION_LINE,
    pattern(TRACKS, NUMBER),
    pattern(TRACK, r"\d+", r"\d+", NUMBER, NUMBER, NUMBER,
            alternatives(TRACK_KINDS)),
    pattern(DELAYED),
]
USAGE_LINES = (USAGE % "%s").splitlines()
INIT_LINE = pattern(INIT)
OPEN_LINE = pattern(OPEN, NUMBER)
WRITE_LINE = pattern(WRITE_FAILED)
# Its line for a closed standard descriptor cannot show: every run here
# starts with all three open.
STDERR = [INIT_LINE, OPEN_LINE, pattern(NO_CD),
          pattern(PLAY, NUMBER, NUMBER, NUMBER, NUMBER),
          pattern(PAUSE), pattern(RESUME), pattern(STOP), pattern(EJECT),
          WRITE_LINE, pattern(USAGE_LINES[0], r".*")] + [
    pattern(line) for line in USAGE_LINES[1:]]
# The compatibility library's own hint when it is given no folder of tracks.
LIBRARY_STDERR = [re.compile(r"INFO: .*\Z")]


def faults(stdout, stderr, status):
    """What is wrong with one run's output, as a list of sentences."""
    said = []
    if status not in (0, 1, 2):
        said.append("exit status %d" % status)
    out = stdout.split("\n")
    err = stderr.split("\n")
    if out[-1] != "" or err[-1] != "":
        said.append("a line without its newline")
    out, err = out[:-1], err[:-1]
    for line in out:
        if not any(p.match(line) for p in STDOUT):
            said.append("standard output line %r is none trackdeck prints" % line)
    for line in err:
        if not any(p.match(line) for p in STDERR + LIBRARY_STDERR):
            said.append("standard error line %r is none trackdeck prints" % line)
    ours = [l for l in err if not any(p.match(l) for p in LIBRARY_STDERR)]
    lost = any(WRITE_LINE.match(l) for l in ours)
    if status == 0 and not lost and not (out and (
            out[-1] + "\n" == NO_DRIVES or STATUS_LINE.match(out[-1])
            or POSITION_LINE.match(out[-1]))):
        said.append("status 0 without the closing report")
    if status == 1 and not lost and not (ours and (
            ours[-1] == USAGE_LINES[-1] or INIT_LINE.match(ours[-1]))):
        said.append("status 1 without the usage text or a failed start")
    if status == 2 and not (ours and OPEN_LINE.match(ours[-1 - lost])):
        said.append("status 2 without a failed open")
    if ours.count(USAGE_LINES[1]) > 1:
        said.append("the usage text twice")
    return said


WORDS = COMMANDS
NEAR = ["-LIST", "-lis", "--list", "list", "-list ", "-", "--", "-play\t", "-Sleep", "-ejec"]
NUMBERS = ["0", "1", "2", "3", "4", "5", "7", "15", "16", "98", "99", "100", "4445",
           "2147483647", "2147483648", "4294967296", "99999999999999999999",
           "007", "5x", "1e3", "0x10", "3.5", "-1", "+1", " 1", "1 "]
# How often a drawn word is one of WORDS, else one of NUMBERS; and what a
# long junk word repeats.
CUTS = (0.55, 0.80)
REPEATED = "0123456789-x"
CALLS = ["SDL_Init", "SDL_CDOpen", "SDL_CDStatus", "SDL_CDPlayTracks", "SDL_CDPause",
         "SDL_CDResume", "SDL_CDStop", "SDL_CDEject"]
IOCTLS = ["CDROMSUBCHNL", "CDROMREADTOCHDR", "CDROMREADTOCENTRY", "CDROMPLAYMSF",
          "CDROMPAUSE", "CDROMRESUME", "CDROMSTOP", "CDROMEJECT"]
ERRNOS = ["EIO", "EINVAL", "ENOMEDIUM", "EBUSY", "ENXIO"]
# Three drives on the classic library (a disc, an empty tray, a disc from
# track 3), one disc on the compatibility library.
FUZZ_HARDWARE = {"classic": "three", "compat": "disc"}


def command_line(rng, word):
    """A digit-led word after -sleep is cut down to a few milliseconds, so
    that a run waits only a little; everything else is left as drawn."""
    words = [word(rng) for _ in range(rng.choice([0, 1, 2, 3, 4, 6, 8, 12, 20]))]
    if words and rng.random() < 0.3:
        words.insert(0, rng.choice(["0", "1", "2", "3", "2x", "16", "2147483648"]))
    for i in range(1, len(words)):
        if words[i - 1] == "-sleep" and words[i][:1].isdigit():
            digits = len(words[i]) - len(words[i].lstrip("0123456789"))
            words[i] = str(rng.randrange(0, 6)) + words[i][digits:]
    return words


def fault(rng, library):
    kind = rng.random()
    if kind < 0.6:
        return None
    if kind < 0.85 or library == "compat":
        return "sdlfault:" + ",".join(rng.sample(CALLS, rng.randrange(1, 3)))
    return "fakecd:%s=%s" % (rng.choice(IOCTLS), rng.choice(ERRNOS))


def hardware(rng, library):
    if library == "classic":
        return rng.choice(["disc", "disc", "empty", "three", "none", "tracks99",
                           "locked"])
    return rng.choice(["disc", "disc", "empty", "none", "tracks99"])


def draw(rng, library, word):
    """One run: its words, its drives and the failure injected, if any."""
    return command_line(rng, word), hardware(rng, library), fault(rng, library)


def check_run(command, env):
    try:
        got = subprocess.run(command, env=env, capture_output=True,
                             stdin=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired:
        return ["no end within 60 seconds"]
    return faults(got.stdout.decode(errors="replace"),
                  got.stderr.decode(errors="replace"), got.returncode)


class Runner:
    """Runs of trackdeck on one library, its drives made in WORK."""

    def __init__(self, args, work):
        self.args = args
        self.drives = Drives(args.library, HARDWARE, work)

    def prepare(self, words, hw, flt):
        """The run, ready to start: the drives are made here, in order."""
        command = [PATHS["trackdeck"].encode()] + [
            w.encode("utf-8", errors="surrogateescape") for w in words]
        env = self.drives.environment(hw, flt)[0]
        return lambda: check_run(command, env)

    def fuzz_hardware(self):
        return FUZZ_HARDWARE[self.args.library]

    def fuzz_environment(self):
        env = self.drives.environment(self.fuzz_hardware())[0]
        # afl-fuzz hands the preload to the target only.
        if "LD_PRELOAD" in env:
            env["AFL_PRELOAD"] = env.pop("LD_PRELOAD")
        return env
