"""What blitpane can print, and the checks every run of it must pass: an
exit status of 0, 1 or 2 and only lines it can print, ending as that
status says.  It prints nothing on the standard output."""
import re

# Each line with the statuses it can end with.
STDERR = [(re.compile(p + r"\Z"), status) for p, status in (
    (r"Usage: .* \[-bpp N\] \[-warp\] \[-hw\] \[-fullscreen\]", 1),
    (r"Couldn't initialize SDL: .+", 1),
    (r"Couldn't set 640x480x\d+ video mode: .+", 2),
    (r"Couldn't lock the display surface: .+", 2),
    (r"Couldn't allocate bitmap: .+", 1),
    (r"Couldn't convert bitmap: .+", 1),
)]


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
