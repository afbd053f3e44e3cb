#!/usr/bin/env python3
"""blitpane under valgrind's memcheck: no invalid access, nothing of its own
left allocated.

Runs: every failure path on the headless driver (faults injected with
sdlfault), a headless run that reaches the event loop and is ended with
SIGTERM, and runs in a private Xvfb with presses at the centre and the
corners, ended by a key press.  Each run must end as it does without
valgrind, with no memcheck error left after memcheck.supp (the libraries'
own faults, each named there), and with no block allocated by the program
itself (the surfaces it makes) still held at the end, reachable or not.
"""
import argparse
import itertools
import os
import signal
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
import blitpane_test as bt

HERE = os.path.dirname(os.path.abspath(__file__))
# The calls through which the program makes the surfaces that are its own.
MAKERS = {"SDL_CreateRGBSurface", "SDL_DisplayFormat", "SDL_ConvertSurface"}


def valgrind_args(xml):
    return ["valgrind", "--tool=memcheck", "--xml=yes", "--xml-file=" + xml,
            "--leak-check=full", "--show-leak-kinds=all",
            "--track-origins=yes", "--child-silent-after-fork=yes",
            "--suppressions=" + os.path.join(HERE, "memcheck.supp")]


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
    log = os.path.join(bt.LOGS.name, "memcheck-%d.log" % next(RUNS))
    xml = log[:-4] + ".xml"
    env = dict(env, LD_PRELOAD=opts.sdlfault, SDLFAULT_LOG=log,
               SDLFAULT_ERROR=bt.ERROR)
    if opts.library == "compat":
        env["LD_LIBRARY_PATH"] = opts.compat_dir
    if fail:
        env["SDLFAULT_FAIL"] = fail
    proc = subprocess.Popen(valgrind_args(xml) + [opts.program] + args,
                            env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return proc, log, xml


def finish(name, opts, proc, log, xml, want_status, want_err):
    out, err = proc.communicate(timeout=300)
    found = problems(xml, os.path.realpath(opts.program))
    bt.check(name, (proc.returncode, out.decode(), err.decode(), found),
             (want_status, "", want_err, []))
    return bt.read_log(log)


def wait_line(proc, log, line):
    bt.wait_for(lambda: proc.poll() is not None
                or line in bt.asked(bt.read_log(log)), line, timeout=120)
    return proc.poll() is None


FAILURES = [
    (["-HW"], None, 1, bt.USAGE),
    (["-HW"], "SDL_Init", 1, "Couldn't initialize SDL: %s\n" % bt.ERROR),
    ([], "SDL_SetVideoMode", 2,
     "Couldn't set 640x480x0 video mode: %s\n" % bt.ERROR),
    (["-bpp", "8"], "SDL_LockSurface", 2,
     "Couldn't lock the display surface: %s\n" % bt.ERROR),
    ([], "SDL_CreateRGBSurface", 1, "Couldn't allocate bitmap: %s\n" % bt.ERROR),
    ([], "SDL_DisplayFormat", 1, "Couldn't convert bitmap: %s\n" % bt.ERROR),
]


def headless(opts):
    env = bt.headless_env()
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
        bt.check("memcheck headless %s: the picture is freed" % args,
                 lines[-2:], ["SDL_FreeSurface surf2", "SDL_Quit"])


def screen(opts):
    server = bt.Xvfb()
    try:
        for args in ([], ["-bpp", "8"], ["-bpp", "16"]):
            proc, log, xml = start(opts, args, bt.screen_env(server.display))
            origin = bt.wait_for(lambda: proc.poll() is not None and "ended"
                                 or bt.find_window(server.display),
                                 "the window", timeout=120)
            if origin == "ended" or not wait_line(proc, log, bt.PICTURE_READY):
                raise RuntimeError("blitpane ended early")
            ox, oy = origin
            for px, py in bt.PRESSES:
                bt.x(server.display, "xdotool", "mousemove", str(ox + px),
                     str(oy + py), "click", "1")
            px, py = bt.PRESSES[-1]
            bt.wait_for(lambda: bt.read_log(log).count(
                "SDL_UpdateRects screen 1 " + bt.clipped(px, py)) == 2,
                "the last stamp", timeout=120)
            bt.x(server.display, "xdotool", "key", "a")
            lines = finish("memcheck screen %s with presses" % args, opts,
                           proc, log, xml, 0, "")
            bt.check("memcheck screen %s: every press stamped" % args,
                     len([l for l in lines
                          if l.startswith("SDL_UpdateRects")]),
                     len(bt.PRESSES))
    finally:
        server.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["headless", "screen"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--sdlfault", required=True)
    parser.add_argument("--library", choices=["classic", "compat"],
                        required=True)
    parser.add_argument("--compat-dir", required=True)
    opts = parser.parse_args()
    {"headless": headless, "screen": screen}[opts.mode](opts)
    print("%d failed" % bt.failures if bt.failures else "all passed")
    return 1 if bt.failures else 0


if __name__ == "__main__":
    sys.exit(main())
