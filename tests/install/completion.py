#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""completion.py COMPLETIONDIR PROGRAM... --library compat: in an
interactive bash on a terminal, with bash-completion loaded, a TAB after
each line of the table below is answered with exactly the words wanted;
after a program's name alone, with exactly the words of its usage text (as
the programs print it on that library).  A row's name is its line, quoted,
and the TAB."""
import contextlib
import os
import subprocess
import sys
import tempfile
import time

from lib import tally
from lib.libraries import clean, found
from lib.terminal import Terminal

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

# line typed before the TAB -> the words offered, sorted; the folder holds
# output.txt and other.log.
CASES = """\
trackdeck -p|-pause -play
trackdeck 0 -s|-sleep -status -stop
trackdeck -sleep |
trackdeck -sleep 5|
trackdeck -sleep 500 -l|-list
trackdeck -play 1 2 -r|-resume
trackdeck -x|
trackdeck -list > ou|output.txt
trackdeck -list >ou|output.txt
trackdeck -play 2>o|other.log output.txt
trackdeck -list >> |other.log output.txt
trackdeck -sleep 500 > out -l|-list
trackdeck -sleep > out |
trackdeck -list $HOM|$HOME
blitpane -bpp |15 16 24 32 8
blitpane -bpp 1|15 16
blitpane -hw -bpp 8 -f|-fullscreen
blitpane -w|-warp
blitpane -bpp -|
blitpane -bpp 8 >o|other.log output.txt
blitpane -bpp 2>/dev/null 1|15 16
"""

# Each completion is run by the file's own function, through a wrapper that
# writes the words offered to "reply" once they are known.
SETUP = """\
PS1='$ '
. {bash_completion}
{sources}
declare -A handler
for p in {names}; do s=$(complete -p $p); s=${{s#*-F }}; handler[$p]=${{s%% *}}; done
_capture() {{ "${{handler[$1]}}" "$@"; printf '%s\\n' "${{COMPREPLY[@]}}" >reply.new; mv reply.new reply; }}
complete -F _capture {names}
: >ready
"""


class Shell:
    """An interactive bash on a terminal of its own, in the folder DIR."""

    def __init__(self, folder):
        self.folder = folder
        env = {"PATH": os.environ["PATH"], "HOME": folder, "TERM": "dumb",
               "INPUTRC": "/dev/null", "LC_ALL": "C"}
        self.terminal = Terminal(["/bin/bash", "--norc", "--noprofile", "-i"],
                                 env, cwd=folder)

    def type(self, text):
        self.terminal.send(text)

    def await_file(self, name, seconds=20):
        """The contents of NAME once it exists, or None after SECONDS."""
        path = os.path.join(self.folder, name)
        deadline = time.monotonic() + seconds
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                return None
            time.sleep(0.05)
        with open(path) as f:
            text = f.read()
        os.unlink(path)
        return text

    def close(self):
        self.type("\x15exit\n")
        self.terminal.close()


def usage_words(compat_dir, program):
    here = os.path.dirname(os.path.abspath(__file__))
    words = subprocess.run(
        ["bash", "-c", '. "$1"/usage.sh; usage_words "$2"', "bash", here, program],
        env=clean(COMPAT_DIR=compat_dir),
        capture_output=True, text=True, check=True).stdout.split()
    return " ".join(sorted(words))


@contextlib.contextmanager
def completing(opts, rows):
    """The shell, in a folder of its own, with the programs' completions
    loaded."""
    completiondir = os.path.abspath(opts.completiondir)
    names = [os.path.basename(p) for p in opts.programs]
    with tempfile.TemporaryDirectory() as folder:
        for name in ("output.txt", "other.log"):
            open(os.path.join(folder, name), "w").close()
        shell = Shell(folder)
        sources = "\n".join(". %s/%s" % (completiondir, n) for n in names)
        shell.type(SETUP.format(bash_completion=BASH_COMPLETION,
                                sources=sources, names=" ".join(names)))
        if shell.await_file("ready") is None:
            raise tally.Failed("bash did not start:\n" +
                               shell.terminal.output.decode(errors="replace"))
        yield shell
        shell.close()


def completed(opts, shell, name, line, want):
    # C-u clears the line that the TAB may have filled in.
    shell.type(line + "\t")
    reply = shell.await_file("reply")
    shell.type("\x15")
    got = None if reply is None else " ".join(sorted(reply.split()))
    tally.check(name, got, want)


def no_completion(opts):
    return not os.path.exists(BASH_COMPLETION) and \
        "bash-completion is not installed"


def main():
    opts = tally.options(("completiondir", {}), ("programs", dict(nargs="+")))
    compat_dir = found(opts.library)[0]
    cases = [line.split("|") for line in CASES.splitlines()]
    cases += [[os.path.basename(program) + " ",
               usage_words(compat_dir, program)] for program in opts.programs]
    tally.run(opts, [tally.Row("'%s' TAB" % line, completed,
                               ("'%s' TAB" % line, line, want),
                               when=no_completion) for line, want in cases],
              completing)
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
