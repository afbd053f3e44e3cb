#!/usr/bin/env python3
"""Runs blitpane thousands of times on the headless driver, on command lines
drawn at random (with a fixed seed) from its own words, numbers small and
huge, empty words and junk, some with failures injected into the library,
and checks every run with pane_lines.py.  A run that reaches the event loop
is ended with SIGTERM there and must end normally, with status 0."""
import argparse
import os
import random
import signal
import sys
from concurrent.futures import ThreadPoolExecutor

sys.dont_write_bytecode = True
import blitpane_test as bt
from pane_lines import faults

OPTIONS = ["-bpp", "-warp", "-hw", "-fullscreen"]
NEAR = ["-HW", "-Hw", "-bp", "--bpp", "-bpp=8", "bpp", "-", "--", "-hw ",
        " -hw", "-warp\t", "-fullscreenx", "-full"]
NUMBERS = ["0", "1", "8", "15", "16", "24", "32", "7", "256", "264", "300",
           "-8", "-1", "65535", "2147483647", "2147483648", "4294967296",
           "99999999999999999999", "16bit", "0x10", "008", " 8", "8 ", "+8",
           "abc", "1e3"]
CALLS = ["SDL_Init", "SDL_SetVideoMode", "SDL_LockSurface",
         "SDL_CreateRGBSurface", "SDL_DisplayFormat"]


def junk(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return "".join(chr(rng.randrange(1, 128))
                       for _ in range(rng.randrange(1, 12)))
    if kind == 1:
        return "".join(chr(rng.randrange(0xa0, 0x3000))
                       for _ in range(rng.randrange(1, 6)))
    if kind == 2:
        return rng.choice("0123456789-bhw") * rng.randrange(100, 5000)
    return str(rng.randrange(-10 ** 30, 10 ** 30))


def word(rng):
    kind = rng.random()
    if kind < 0.6:
        return rng.choice(OPTIONS)
    if kind < 0.82:
        return rng.choice(NUMBERS) if rng.random() < 0.7 else \
            str(rng.randrange(0, 10 ** 6))
    if kind < 0.88:
        return ""
    if kind < 0.94:
        return rng.choice(NEAR)
    return junk(rng)


def command_line(rng):
    return [word(rng) for _ in range(rng.choice([0, 1, 2, 3, 4, 5, 8, 12]))]


def fault(rng):
    if rng.random() < 0.75:
        return None
    return ",".join(rng.sample(CALLS, rng.randrange(1, 3)))


def one(opts, words, fail):
    """Runs one command line; returns what is wrong with it."""
    run = bt.Run(opts, words, bt.headless_env(), fail=fail)
    try:
        if run.wait_line(bt.PICTURE_READY):
            run.proc.send_signal(signal.SIGTERM)
        status, out, err, lines = run.finish()
    except (TimeoutError, bt.subprocess.TimeoutExpired):
        return ["no end in time"]
    finally:
        run.kill()
    said = faults(out, err, status)
    looping = any(l.startswith("SDL_DisplayFormat surf1 -> surf")
                  for l in lines)
    if looping and (status, lines[-2:]) != (
            0, ["SDL_FreeSurface surf2", "SDL_Quit"]):
        said.append("the event loop did not end normally on SIGTERM")
    return said


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--sdlfault", required=True)
    parser.add_argument("--library", choices=["classic", "compat"],
                        required=True)
    parser.add_argument("--compat-dir", required=True)
    parser.add_argument("--runs", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=20261218)
    opts = parser.parse_args()

    rng = random.Random(opts.seed)
    drawn = [(command_line(rng), fault(rng)) for _ in range(opts.runs)]
    with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
        results = list(pool.map(lambda d: one(opts, *d), drawn))
    failed = 0
    for (words, fail), said in zip(drawn, results):
        if said:
            failed += 1
            if failed <= 20:
                print("FAIL: blitpane %r  [%s]" % (
                    [w[:40] for w in words], fail or "no fault"))
                print("".join("  %s\n" % s for s in said), end="")
    print("random command lines on %s, seed %d: %d runs, %d words, "
          "%d with faults injected" % (
              opts.library, opts.seed, len(drawn),
              sum(len(w) for w, _ in drawn), sum(1 for _, f in drawn if f)))
    print("random %s: %d passed, %d failed"
          % (opts.library, len(drawn) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
