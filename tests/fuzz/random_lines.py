#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a program thousands of times on command lines drawn at random (with
a fixed seed) from its own words, numbers small and huge, empty words and
junk, some with failures injected, and checks every run as the program's
module (trackdeck_lines.py, blitpane_lines.py) says."""
import importlib
import random
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from lib import tally


def junk(rng, repeated):
    kind = rng.randrange(4)
    if kind == 0:
        return "".join(chr(rng.randrange(1, 128)) for _ in range(rng.randrange(1, 12)))
    if kind == 1:
        return "".join(chr(rng.randrange(0xa0, 0x3000)) for _ in range(rng.randrange(1, 6)))
    if kind == 2:
        return rng.choice(repeated) * rng.randrange(100, 5000)
    return str(rng.randrange(-10 ** 30, 10 ** 30))


def word_of(lines):
    """Draws one word from the tables of the program's module LINES."""
    def word(rng):
        kind = rng.random()
        if kind < lines.CUTS[0]:
            return rng.choice(lines.WORDS)
        if kind < lines.CUTS[1]:
            return rng.choice(lines.NUMBERS) if rng.random() < 0.7 else \
                str(rng.randrange(0, 10 ** 6))
        if kind < 0.88:
            return ""
        if kind < 0.94:
            return rng.choice(lines.NEAR)
        return junk(rng, lines.REPEATED)
    return word


def label(name, words, hw, flt):
    return "%s %r  [%s]" % (name, [w[:40] for w in words],
                            ", ".join(([hw] if hw else []) + [flt or "no fault"]))


def random_runs(args):
    lines = importlib.import_module(args.name + "_lines")
    rng = random.Random(args.seed)
    word = word_of(lines)
    drawn = [lines.draw(rng, args.library, word) for _ in range(args.runs)]
    with tempfile.TemporaryDirectory(prefix="random-lines-") as work:
        runner = lines.Runner(args, work)
        prepared = [runner.prepare(*d) for d in drawn]
        # Most of a run is the library's start and end, spent waiting.
        with ThreadPoolExecutor(max_workers=tally.workers(waiting=True)) as pool:
            results = list(pool.map(lambda run: run(), prepared))
    for (words, hw, flt), said in zip(drawn, results):
        # The first failures say enough.
        tally.faultless(label(args.name, words, hw, flt), said,
                        show=tally.counts["failed"] < 20)
    injected = sum(1 for _, _, flt in drawn if flt)
    print("random command lines on %s, seed %d: %d runs, %d words, %d with faults injected"
          % (args.library, args.seed, len(drawn), sum(len(w) for w, _, _ in drawn), injected))


def main():
    args = tally.options(
        ("name", dict(choices=("trackdeck", "blitpane"))),
        ("--runs", dict(type=int, default=3000)),
        ("--seed", dict(type=int, default=20261218)))
    # One row, named by the program: each run's check is named by its line.
    tally.run(args, [tally.Row(args.name, random_runs)])
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
