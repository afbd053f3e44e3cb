"""What trackdeck can print, and the checks every run of it must pass:
an exit status of 0, 1 or 2, and only lines from these lists, ending as
that status says."""
import re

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
