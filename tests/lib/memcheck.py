# SPDX-License-Identifier: MIT
"""Runs under valgrind's memcheck, and what its XML report holds."""
import os
import xml.etree.ElementTree as ET

# The libraries' own faults, each named in the file.
SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "memcheck.supp")
ALLOCATORS = ("malloc", "calloc", "realloc", "strdup", "operator new")
# Under memcheck every run is many times slower: its waits are this many
# times longer.
SLOWER = 5


def command(xml):
    """The command that runs a program under memcheck, reporting to XML.
    Without --track-origins, which finds no more and costs a quarter of the
    time: the reports name an error's own stack, not where a value came
    from."""
    return ["valgrind", "--tool=memcheck", "--xml=yes", "--xml-file=" + xml,
            "--leak-check=full", "--show-leak-kinds=all",
            "--child-silent-after-fork=yes",
            "--num-callers=30", "--suppressions=" + SUPPRESSIONS]


def frames(error):
    stack = error.find("stack")
    if stack is None:
        return []
    return [(f.findtext("fn", "?"), f.findtext("obj", "?"))
            for f in stack.iter("frame")]


def problems(xml, program, makers):
    """Every memcheck error, and every block still held at the end, reachable
    or not, that PROGRAM got straight from an allocator or from one of the
    library calls in MAKERS."""
    try:
        root = ET.parse(xml).getroot()
    except (FileNotFoundError, ET.ParseError) as e:
        return ["no memcheck report: %s" % e]
    program = os.path.realpath(program)
    found = []
    for error in root.iter("error"):
        kind = error.findtext("kind")
        stack = frames(error)
        text = error.findtext("xwhat/text") or error.findtext("what")
        said = "%s: %s at %s" % (kind, text, stack[:8])
        if not kind.startswith("Leak_"):
            found.append(said)
            continue
        for (fn, _), (_, caller) in zip(stack, stack[1:]):
            if (fn in makers or fn.startswith(ALLOCATORS)) and \
                    os.path.realpath(caller) == program:
                found.append(said)
                break
    return found
