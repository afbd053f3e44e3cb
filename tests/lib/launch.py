# SPDX-License-Identifier: MIT
"""How a program under test is started when it must not start as this
script would start it: under a name of its own, with standard descriptors
closed, signals ignored or fewer descriptors allowed, as a shell, nohup or
ulimit -n would leave them, writing to a pipe that nobody reads, or in a
session of its own on a terminal.

This file, run as a program (launch.py SETTINGS PROGRAM ARGV...), makes
those settings in a fresh process and then execs PROGRAM with ARGV.  No
hook runs between a fork and an exec, which is not safe in a script that
starts programs from threads (the blitpane suites do); and, unlike a shell
line, it execs the program itself, by the argv[0] asked for, in the process
the test started.
"""
import fcntl
import json
import os
import resource
import signal
import subprocess
import sys
import termios

# Where LD_PRELOAD waits: the test tools are loaded into the program alone,
# not into this launcher, as they may be another architecture's (make
# architectures).
PRELOAD = "SDLTEST_PRELOAD"


def command(argv, env, program=None, closed=(), ignored=(), nofile=None,
            unread=False, terminal=False, before=()):
    """The (command, environment) that start ARGV, from the file PROGRAM
    (looked up on the PATH as ARGV[0] when None): with the standard
    descriptors CLOSED closed, the signals IGNORED ignored, at most NOFILE
    descriptors open, its standard output a pipe that nobody reads when
    UNREAD, its standard input its controlling terminal, in a session of
    its own, when TERMINAL, after each command of BEFORE has succeeded.
    ARGV and ENV themselves when it needs none of that."""
    if (program in (None, argv[0]) and not closed and not ignored
            and not nofile and not unread and not terminal and not before):
        return argv, env
    env = dict(env)
    if "LD_PRELOAD" in env:
        env[PRELOAD] = env.pop("LD_PRELOAD")
    settings = dict(closed=list(closed), ignored=[int(n) for n in ignored],
                    nofile=nofile, unread=unread, terminal=terminal,
                    before=[list(c) for c in before])
    return ([sys.executable, "-I", os.path.abspath(__file__),
             json.dumps(settings), program or argv[0]] + list(argv), env)


def main(settings, program, argv):
    for before in settings["before"]:
        done = subprocess.run(before).returncode
        if done:
            sys.exit(done)
    # Python ignores these for itself; the program starts with the defaults.
    for sig in (signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(sig, signal.SIG_DFL)
    if settings["terminal"]:
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    for sig in settings["ignored"]:
        signal.signal(sig, signal.SIG_IGN)
    if settings["nofile"]:
        limit = settings["nofile"]
        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
    env = dict(os.environ)
    if PRELOAD in env:
        env["LD_PRELOAD"] = env.pop(PRELOAD)
    if settings["unread"]:
        # Made here, in a process of its own, no other run's child can hold
        # the reading end: every write fails.
        reader, writer = os.pipe()
        os.dup2(writer, 1)
        os.close(reader)
        os.close(writer)
    for n in settings["closed"]:
        os.close(n)
    os.execvpe(program, argv, env)


if __name__ == "__main__":
    main(json.loads(sys.argv[1]), sys.argv[2], sys.argv[3:])
