#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Ctrl-C and SIGTERM end blitpane like a quit request, every time.

Many runs in a private Xvfb, several at once, while the pointer moves and
clicks all over the screen: each waits until the event loop has begun,
sends SIGINT or SIGTERM at a random moment after that (one signal, or a
burst as from a user who keeps pressing Ctrl-C), and must end soon with
status 0, no output, the picture freed and the library shut down.  A run
that has not ended in time is a hang: it is killed and counted.
"""
import os
import random
import subprocess
import signal
import sys
import threading
import time

sys.dont_write_bytecode = True
import blitpane_test as bt
import harness

ENDED_IN = 30.0  # seconds a signalled run has to end in before it is a hang
NORMAL_END = ["SDL_FreeSurface surf2", "SDL_Quit"]


BURST = 50  # signals at most in a burst
# Each run spins a core in its event loop: no more at once than there are cores.
PARALLEL = min(12, max(2, len(os.sched_getaffinity(0))))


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
    run = harness.Run(opts, [], harness.screen_env(display))
    try:
        if not run.wait_line(bt.PICTURE_READY):
            outcome = ("ended early", run.finish())
        else:
            time.sleep(rng.uniform(0, 0.05))
            send(run.proc, sig, count)
            try:
                run.proc.wait(timeout=ENDED_IN)
            except subprocess.TimeoutExpired:
                run.kill()
                outcome = ("hang", None)
            else:
                status, out, err, lines = run.finish()
                if (status, out, err, lines[-2:]) == (0, "", "", NORMAL_END):
                    outcome = ("ok", None)
                else:
                    outcome = ("wrong end", (status, out, err, lines[-3:]))
    finally:
        run.kill()
    with lock:
        results.append((number, sig, count, outcome))


def stir(display, rng, stop):
    """Moves the pointer and clicks until STOP is set: input keeps coming."""
    env = dict(os.environ, DISPLAY=display)
    while not stop.is_set():
        subprocess.run(["xdotool", "mousemove", str(rng.randrange(640)),
                        str(rng.randrange(480)), "click", "1"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    opts = harness.options(("--runs", dict(type=int, default=300)),
                           ("--parallel", dict(type=int, default=PARALLEL)))

    server = harness.Xvfb()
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
        print("FAIL run %d (%s x%d): %s %r" % (
            number, signal.Signals(sig).name, count, what, detail))
    hangs = sum(1 for r in bad if r[3][0] == "hang")
    print("%d runs, %d ended normally, %d hangs, %d other failures"
          % (len(results), len(results) - len(bad), hangs, len(bad) - hangs))
    return 1 if bad or len(results) != opts.runs else 0


if __name__ == "__main__":
    sys.exit(main())
