# SPDX-License-Identifier: MIT
"""trackdeck's command lines for random_lines.py and fuzz.py: the words
they are drawn from, how one is run on the virtual drives, and what
trackdeck can print, with the checks every run of it must pass: an exit
status of 0, 1 or 2, and only lines from these lists, ending as that
status says."""
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                '..', 'trackdeck'))
from run_cases import Classic, Compat, clean_environment

STATUS_WORD = r'(error state|tray empty|stopped|playing|paused|unknown)'
NUMBER = r'-?\d+'
STDOUT = [re.compile(p + r'\Z') for p in (
    r'No CD-ROM devices detected',
    r'Drives available: \d+',
    r'Drive \d+:  ".*"',
    r'Drive %s status: %s' % (NUMBER, STATUS_WORD),
    r'Currently playing track \d+, %s:%s' % (NUMBER, NUMBER),
    r'Drive tracks: %s' % NUMBER,
    r'\tTrack \(index \d+\) \d+: %s:%s / %s \[(audio|data|unknown) track\]'
    % (NUMBER, NUMBER, NUMBER),
    r'Delayed \d+ milliseconds',
)]
USAGE_TAIL = [
    "Where 'command' is one of:",
    '\t-status', '\t-list',
    '\t-play [first_track] [first_frame] [num_tracks] [num_frames]',
    '\t-pause', '\t-resume', '\t-stop', '\t-eject', '\t-sleep <milliseconds>',
]
STDERR = [re.compile(p + r'\Z') for p in (
    r"Couldn't initialize SDL: .+",
    r"Couldn't open drive %s: .+" % NUMBER,
    r'No CD in drive!',
    r"Couldn't play tracks %s/%s for %s/%s: .+" % ((NUMBER,) * 4),
    r"Couldn't (pause|resume|stop|eject) CD: .+",
    r"Couldn't write the report: .+",
    r'Usage: .* \[drive#\] \[command\] \[command\] \.\.\.',
)] + [re.compile(re.escape(line) + r'\Z') for line in USAGE_TAIL]
# The compatibility library's own hint when it is given no folder of tracks.
LIBRARY_STDERR = [re.compile(r'INFO: .*\Z')]


def faults(stdout, stderr, status):
    """What is wrong with one run's output, as a list of sentences."""
    said = []
    if status not in (0, 1, 2):
        said.append('exit status %d' % status)
    out = stdout.split('\n')
    err = stderr.split('\n')
    if out[-1] != '' or err[-1] != '':
        said.append('a line without its newline')
    out, err = out[:-1], err[:-1]
    for line in out:
        if not any(p.match(line) for p in STDOUT):
            said.append('standard output line %r is none trackdeck prints' % line)
    for line in err:
        if not any(p.match(line) for p in STDERR + LIBRARY_STDERR):
            said.append('standard error line %r is none trackdeck prints' % line)
    ours = [l for l in err if not any(p.match(l) for p in LIBRARY_STDERR)]
    lost = any(l.startswith("Couldn't write the report") for l in ours)
    if status == 0 and not lost and not (out and (
            out[-1] == 'No CD-ROM devices detected' or
            re.match(r'(Drive .* status|Currently playing)', out[-1]))):
        said.append('status 0 without the closing report')
    if status == 1 and not lost and not (ours and (
            ours[-1] == USAGE_TAIL[-1] or ours[-1].startswith("Couldn't initialize"))):
        said.append('status 1 without the usage text or a failed start')
    if status == 2 and not (ours and ours[-1 - lost].startswith("Couldn't open drive")):
        said.append('status 2 without a failed open')
    if ours.count("Where 'command' is one of:") > 1:
        said.append('the usage text twice')
    return said


WORDS = ['-status', '-list', '-play', '-pause', '-resume', '-stop', '-eject', '-sleep']
NEAR = ['-LIST', '-lis', '--list', 'list', '-list ', '-', '--', '-play\t', '-Sleep', '-ejec']
NUMBERS = ['0', '1', '2', '3', '4', '5', '7', '15', '16', '98', '99', '100', '4445',
           '2147483647', '2147483648', '4294967296', '99999999999999999999',
           '007', '5x', '1e3', '0x10', '3.5', '-1', '+1', ' 1', '1 ']
# How often a drawn word is one of WORDS, else one of NUMBERS; and what a
# long junk word repeats.
CUTS = (0.55, 0.80)
REPEATED = '0123456789-x'
CALLS = ['SDL_Init', 'SDL_CDOpen', 'SDL_CDStatus', 'SDL_CDPlayTracks', 'SDL_CDPause',
         'SDL_CDResume', 'SDL_CDStop', 'SDL_CDEject']
IOCTLS = ['CDROMSUBCHNL', 'CDROMREADTOCHDR', 'CDROMREADTOCENTRY', 'CDROMPLAYMSF',
          'CDROMPAUSE', 'CDROMRESUME', 'CDROMSTOP', 'CDROMEJECT']
ERRNOS = ['EIO', 'EINVAL', 'ENOMEDIUM', 'EBUSY', 'ENXIO']
# Three drives on the classic library (a disc, an empty tray, a disc from
# track 3), one disc on the compatibility library.
FUZZ_HARDWARE = {'classic': 'three', 'compat': 'disc'}


def command_line(rng, word):
    """A digit-led word after -sleep is cut down to a few milliseconds, so
    that a run waits only a little; everything else is left as drawn."""
    words = [word(rng) for _ in range(rng.choice([0, 1, 2, 3, 4, 6, 8, 12, 20]))]
    if words and rng.random() < 0.3:
        words.insert(0, rng.choice(['0', '1', '2', '3', '2x', '16', '2147483648']))
    for i in range(1, len(words)):
        if words[i - 1] == '-sleep' and words[i][:1].isdigit():
            digits = len(words[i]) - len(words[i].lstrip('0123456789'))
            words[i] = str(rng.randrange(0, 6)) + words[i][digits:]
    return words


def fault(rng, library):
    kind = rng.random()
    if kind < 0.6:
        return None
    if kind < 0.85 or library == 'compat':
        return 'sdlfault:' + ','.join(rng.sample(CALLS, rng.randrange(1, 3)))
    return 'fakecd:%s=%s' % (rng.choice(IOCTLS), rng.choice(ERRNOS))


def hardware(rng, library):
    if library == 'classic':
        return rng.choice(['disc', 'disc', 'empty', 'three', 'none', 'tracks99'])
    return rng.choice(['disc', 'disc', 'empty', 'none', 'tracks99'])


def draw(rng, library, word):
    """One run: its words, its drives and the failure injected, if any."""
    return command_line(rng, word), hardware(rng, library), fault(rng, library)


def check_run(command, env):
    try:
        got = subprocess.run(command, env=env, capture_output=True,
                             stdin=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired:
        return ['no end within 60 seconds']
    return faults(got.stdout.decode(errors='replace'),
                  got.stderr.decode(errors='replace'), got.returncode)


class Runner:
    """Runs of trackdeck on one library, its drives made in WORK."""

    def __init__(self, args, work):
        args.trackdeck = args.program
        self.args = args
        self.library = (Classic if args.library == 'classic' else Compat)(args, work)

    def environment(self, hw, flt):
        env = clean_environment()
        self.library.setup(env, hw, flt)
        return env

    def prepare(self, words, hw, flt):
        """The run, ready to start: the drives are made here, in order."""
        command = [self.args.program.encode()] + [
            w.encode('utf-8', errors='surrogateescape') for w in words]
        env = self.environment(hw, flt)
        return lambda: check_run(command, env)

    def fuzz_hardware(self):
        return FUZZ_HARDWARE[self.args.library]

    def fuzz_environment(self):
        env = self.environment(self.fuzz_hardware(), None)
        # afl-fuzz hands the preload to the target only.
        if 'LD_PRELOAD' in env:
            env['AFL_PRELOAD'] = env.pop('LD_PRELOAD')
        return env
