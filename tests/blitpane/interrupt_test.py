#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Ctrl-C and SIGTERM end blitpane like a quit request, every time.

Many runs in a private Xvfb, several at once, while the pointer moves and
clicks all over the screen: each waits until the event loop has begun,
sends SIGINT or SIGTERM at a random moment after that (one signal, or a
burst as from a user who keeps pressing Ctrl-C), and must end soon with
status 0, no output, the picture freed and the library shut down.  A run
that has not ended in time is a hang: it is killed and counted.  Then a
display that stops answering: the signal must still end the program.
Last a shutdown made slow by the call recorder: one that merely takes its
time ends with status 0, one that uses no processor for the give-up's time
ends as the signal.
"""
import concurrent.futures
import contextlib
import os
import random
import subprocess
import signal
import sys
import threading
import time

from lib import blitpane_runs as runs
from lib import tally
from lib.xserver import Xvfb, query

ENDED_IN = 30.0  # seconds a signalled run has to end in before it is a hang

BURST = 50  # signals at most in a burst
PARALLEL = 12


def send(proc, sig, count):
    for _ in range(count):
        if proc.poll() is not None:
            return
        try:
            os.kill(proc.pid, sig)
        except ProcessLookupError:
            return


def one_run(opts, display, number, results, lock):
    rng = random.Random(number)
    sig = (signal.SIGINT, signal.SIGTERM)[number % 2]
    count = BURST if number % 3 == 2 else 1
    try:
        with runs.started(opts, [], {"DISPLAY": display}) as run:
            if not run.wait_line(runs.picture_ready(opts.library)):
                outcome = ("ended early", run.finish())
            else:
                time.sleep(rng.uniform(0, 0.05))
                send(run.proc, sig, count)
                try:
                    run.proc.wait(timeout=ENDED_IN)
                except subprocess.TimeoutExpired:
                    outcome = ("hang", None)
                else:
                    status, out, err, lines = run.finish()
                    if (status, out, err, lines[-2:]) == (
                            0, "", "", runs.normal_end(opts.library)):
                        outcome = ("ok", None)
                    else:
                        outcome = ("wrong end", (status, out, err, lines[-3:]))
    except tally.Failed as e:
        outcome = ("gave up", str(e))
    with lock:
        results.append((number, sig, count, outcome))


def stir(display, rng, stop):
    """Moves the pointer and clicks until STOP is set: input keeps coming."""
    while not stop.is_set():
        query(display, "xdotool", "mousemove", str(rng.randrange(640)),
              str(rng.randrange(480)), "click", "1")


# Signals sent to a run on a stalled display, one a second: one signal,
# or a user who keeps pressing Ctrl-C, whose later signals must not put off
# the give-up (2 s after the first): it ends while they still come, before
# the eighth.  Each signal putting it off would end it only 2 s after the
# last; the margin between is for busy processors, which end it late.
STALLED_CASES = [(signal.SIGINT, 1, None), (signal.SIGTERM, 1, None),
                 (signal.SIGINT, 8, 7)]


def every_second(proc, sig, count):
    """Sends SIG to PROC once a second, COUNT times at most, until it ends;
    returns how many were sent."""
    sent = 0
    while sent < count and proc.poll() is None:
        proc.send_signal(sig)
        sent += 1
        try:
            proc.wait(timeout=1)
        except subprocess.TimeoutExpired:
            pass
    return sent


def stalled_name(sig, count):
    return "stalled display, %s%s" % (
        signal.Signals(sig).name, " every second" if count > 1 else "")


def stalled_display(opts, server, sig, count, most):
    """A display that stops answering (its server stopped) holds the
    program inside the library; Ctrl-C and SIGTERM still end it, as the
    signal itself, once it has had a while to shut down."""
    name = stalled_name(sig, count)
    sent = None
    with runs.started(opts, [], {"DISPLAY": server.display}) as run:
        try:
            if run.wait_line(runs.picture_ready(opts.library)):
                server.proc.send_signal(signal.SIGSTOP)
                sent = every_second(run.proc, sig, count)
                try:
                    status = run.proc.wait(timeout=ENDED_IN)
                except subprocess.TimeoutExpired:
                    status = "hang"
            else:
                status = ("ended early", run.finish())
        finally:
            server.proc.send_signal(signal.SIGCONT)
    tally.check(name + ": ended by the signal", status, -sig)
    if most is not None:
        tally.check(name + ": ended after %d signals at most" % most,
                    sent is not None and sent <= most
                    or "after %s" % sent, True)


@contextlib.contextmanager
def stoppable(opts, rows):
    """A private Xvfb for the block, which gets the server itself: the
    rows stop it."""
    server = Xvfb()
    try:
        yield server
    finally:
        server.stop()


# An interrupted run whose shutdown the call recorder makes slow
# (SDLFAULT_SLOW) for SLOW_SECONDS, three times the give-up's 2 s, so that
# a give-up put off once by a busy machine still comes within it: where,
# the processor time it uses each second, the signal and the end.  Asleep
# in the exit, once the shutdown is done (a leak check on a busy machine),
# there is nothing left to give up on; working slowly in SDL_Quit (as under
# valgrind: 30 ms every 2 s) it goes on; asleep in SDL_Quit it is a hang.
SLOW_SECONDS = 6
SLOW_CASES = [("exit", 0, signal.SIGINT, 0), ("exit", 0, signal.SIGTERM, 0),
              ("exit", 0, signal.SIGHUP, 0),
              ("SDL_Quit", 15, signal.SIGTERM, 0),
              ("SDL_Quit", 0, signal.SIGTERM, -signal.SIGTERM)]


def slow_run(opts, where, busy, sig):
    """The end of a run whose shutdown is slow, after SIG."""
    slow = "%s,%d,%d" % (where, SLOW_SECONDS, busy)
    try:
        with runs.started(opts, [], dict(runs.HEADLESS,
                                         SDLFAULT_SLOW=slow)) as run:
            if run.wait_line(runs.picture_ready(opts.library)):
                run.proc.send_signal(sig)
            return run.finish()[:3]
    except tally.Failed as e:
        return ("gave up", str(e))


def slow_name(where, busy, sig, status):
    return "slow shutdown, %s: %s %s, ends %s" % (
        signal.Signals(sig).name, "the exit" if where == "exit" else where,
        "working %d ms a second" % busy if busy else "asleep",
        "with status 0" if status == 0 else "as the signal")


@contextlib.contextmanager
def slow_shutdowns(opts, rows):
    """The runs of ROWS, all started at once, for they sleep: each row
    checks the end of its own."""
    with concurrent.futures.ThreadPoolExecutor(len(rows)) as pool:
        yield {r.args[0]: pool.submit(slow_run, opts, *r.args[0][:3])
               for r in rows}


def slow_shutdown(opts, ends, case):
    tally.check(slow_name(*case), ends[case].result(), (case[3], "", ""))


def interrupted_runs(opts, name):
    """The runs at rest, several at once, each interrupted."""
    server = Xvfb()
    results, lock = [], threading.Lock()
    stop = threading.Event()
    stirrers = [threading.Thread(target=stir,
                                 args=(server.display, random.Random(k), stop))
                for k in range(3)]
    for t in stirrers:
        t.start()
    try:
        pending = list(range(opts.runs))
        workers = []

        def worker():
            while True:
                with lock:
                    if not pending:
                        return
                    number = pending.pop(0)
                one_run(opts, server.display, number, results, lock)

        for _ in range(opts.parallel):
            t = threading.Thread(target=worker)
            t.start()
            workers.append(t)
        for t in workers:
            t.join()
    finally:
        stop.set()
        for t in stirrers:
            t.join()
        server.stop()

    bad = [r for r in results if r[3][0] != "ok"]
    for number, sig, count, (what, detail) in sorted(bad)[:10]:
        print("     run %d (%s x%d): %s %r" % (
            number, signal.Signals(sig).name, count, what, detail))
    hangs = sum(1 for r in bad if r[3][0] == "hang")
    tally.check(name + ": hangs and other failures",
                (len(results), hangs, len(bad) - hangs), (opts.runs, 0, 0))


TOOLS = ("Xvfb", "xdotool", "xwininfo")


def main():
    opts = tally.options(("--runs", dict(type=int, default=300)),
                         ("--parallel", dict(type=int, default=PARALLEL)))
    name = "%d runs at rest, interrupted" % opts.runs
    tally.run(opts, [tally.Row(name, interrupted_runs, (name,), needs=TOOLS)])
    tally.run(opts, [tally.Row(stalled_name(sig, count), stalled_display,
                               (sig, count, most), needs=TOOLS)
                     for sig, count, most in STALLED_CASES], stoppable)
    tally.run(opts, [tally.Row(slow_name(*case), slow_shutdown, (case,))
                     for case in SLOW_CASES], slow_shutdowns)
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
