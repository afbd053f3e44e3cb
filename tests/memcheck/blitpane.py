#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""blitpane under valgrind's memcheck: no invalid access, nothing of its own
left allocated.

Runs: every failure path on the headless driver (faults injected with
sdlfault), a headless run that reaches the event loop and is ended with
SIGTERM, and runs in a private Xvfb with presses at the centre and the
corners, ended by a key press.  Each run must end as it does without
valgrind, with no memcheck error left after blitpane.supp (the libraries'
own faults, each named there), and with no block allocated by the program
itself (the surfaces it makes) still held at the end, reachable or not.
"""
import itertools
import os
import signal
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "blitpane"))
import blitpane_test as bt
import harness
from harness import (ERROR, LOGS, Xvfb, asked, check, find_window,
                     headless_env, read_log, recorder_env, screen_env,
                     wait_for, x)
# The calls through which the program makes the surfaces that are its own.
MAKERS = {"SDL_CreateRGBSurface", "SDL_DisplayFormat", "SDL_ConvertSurface"}


def valgrind_args(xml):
    return ["valgrind", "--tool=memcheck", "--xml=yes", "--xml-file=" + xml,
            "--leak-check=full", "--show-leak-kinds=all",
            "--track-origins=yes", "--child-silent-after-fork=yes",
            "--suppressions=" + os.path.join(HERE, "blitpane.supp")]


def frames(error):
    stack = error.find("stack")
    if stack is None:
        return []
    return [(f.findtext("fn", "?"), f.findtext("obj", "?"))
            for f in stack.iter("frame")]


def problems(xml, program):
    """The memcheck errors, and the program's own blocks still held."""
    root = ET.parse(xml).getroot()
    found = []
    for error in root.iter("error"):
        kind = error.findtext("kind")
        stack = frames(error)
        text = error.findtext("xwhat/text") or error.findtext("what")
        if not kind.startswith("Leak_"):
            found.append("%s: %s at %s" % (kind, text, stack[:6]))
            continue
        # A block the program asked the library for: a maker called
        # straight from a function of the program.
        for (fn, _), (_, caller_obj) in zip(stack, stack[1:]):
            if fn in MAKERS and os.path.realpath(caller_obj) == program:
                found.append("%s: %s at %s" % (kind, text, stack[:6]))
                break
    return found


RUNS = itertools.count(1)


def start(opts, args, env, fail=None):
    log = os.path.join(LOGS.name, "memcheck-%d.log" % next(RUNS))
    xml = log[:-4] + ".xml"
    proc = subprocess.Popen(valgrind_args(xml) + [opts.program] + args,
                            env=recorder_env(opts, env, log, fail),
                            stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return proc, log, xml


def finish(name, opts, proc, log, xml, want_status, want_err):
    out, err = proc.communicate(timeout=600)
    found = problems(xml, os.path.realpath(opts.program))
    check(name, (proc.returncode, out.decode(), err.decode(), found),
          (want_status, "", want_err, []))
    return read_log(log)


def wait_line(proc, log, line):
    wait_for(lambda: proc.poll() is not None
             or line in asked(read_log(log)), line, timeout=600)
    return proc.poll() is None


FAILURES = [
    (["-HW"], None, 1, bt.USAGE),
    (["-HW"], "SDL_Init", 1, "Couldn't initialize SDL: %s\n" % ERROR),
    ([], "SDL_SetVideoMode", 2,
     "Couldn't set 640x480x0 video mode: %s\n" % ERROR),
    (["-bpp", "8"], "SDL_LockSurface", 2,
     "Couldn't lock the display surface: %s\n" % ERROR),
    ([], "SDL_CreateRGBSurface", 1, "Couldn't allocate bitmap: %s\n" % ERROR),
    ([], "SDL_DisplayFormat", 1, "Couldn't convert bitmap: %s\n" % ERROR),
]


def headless(opts):
    env = headless_env()
    for args, fail, status, err in FAILURES:
        proc, log, xml = start(opts, args, env, fail)
        if err == bt.USAGE:
            err = bt.USAGE % opts.program
        finish("memcheck headless %s failing %s" % (args, fail), opts,
               proc, log, xml, status, err)
    # Not -bpp 15: the classic library's headless driver then clears its
    # screen past the end inside SDL_SetVideoMode, and memcheck's report of
    # that run is cut short.
    for args in ([], ["-bpp", "8"]):
        proc, log, xml = start(opts, args, env)
        if wait_line(proc, log, bt.PICTURE_READY):
            proc.send_signal(signal.SIGTERM)
        lines = finish("memcheck headless %s ended by SIGTERM" % args, opts,
                       proc, log, xml, 0, "")
        check("memcheck headless %s: the picture is freed" % args,
              lines[-2:], ["SDL_FreeSurface surf2", "SDL_Quit"])


def screen(opts):
    server = Xvfb()
    try:
        for args in ([], ["-bpp", "8"], ["-bpp", "16"]):
            proc, log, xml = start(opts, args, screen_env(server.display))
            origin = wait_for(lambda: proc.poll() is not None and "ended"
                              or find_window(server.display),
                              "the window", timeout=600)
            if origin == "ended" or not wait_line(proc, log, bt.PICTURE_READY):
                raise RuntimeError("blitpane ended early")
            ox, oy = origin
            for px, py in bt.PRESSES:
                x(server.display, "xdotool", "mousemove", str(ox + px),
                  str(oy + py), "click", "1")
            px, py = bt.PRESSES[-1]
            wait_for(lambda: read_log(log).count(
                "SDL_UpdateRects screen 1 " + bt.clipped(px, py)) == 2,
                "the last stamp", timeout=600)
            x(server.display, "xdotool", "key", "a")
            lines = finish("memcheck screen %s with presses" % args, opts,
                           proc, log, xml, 0, "")
            check("memcheck screen %s: every press stamped" % args,
                  len([l for l in lines
                       if l.startswith("SDL_UpdateRects")]),
                  len(bt.PRESSES))
    finally:
        server.stop()


def main():
    opts = harness.options(("mode", dict(choices=["headless", "screen"])))
    {"headless": headless, "screen": screen}[opts.mode](opts)
    return harness.report()


if __name__ == "__main__":
    sys.exit(main())
