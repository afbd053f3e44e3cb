#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An AFL++ run of a fixed number of executions over a program's command
line, on one SDL 1.2 library (trackdeck with the virtual drives, blitpane
on the headless driver): no crash, no hang; then every input the fuzzer
kept is run again on the program as built and checked as random_lines.py
checks its runs."""
import glob
import importlib
import os
import shutil
import subprocess
import sys
import tempfile

from lib import tally
from lib.skip import need

HERE = os.path.dirname(os.path.abspath(__file__))
# Executions of each program on each library: what a minute gave with the
# four runs at once on two processors (as make check starts them), so that
# a busy machine takes longer instead of trying less.
EXECUTIONS = {("trackdeck", "classic"): 18000, ("trackdeck", "compat"): 700,
              ("blitpane", "classic"): 20000, ("blitpane", "compat"): 8000}
# Seconds before a run that has not ended is given up, within the test's
# TIMEOUT of 600.
GIVE_UP = 500


def stats(out):
    values = {}
    with open(os.path.join(out, "default", "fuzzer_stats")) as f:
        for line in f:
            key, _, value = line.partition(":")
            values[key.strip()] = value.strip()
    return values


def words_of(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="surrogateescape")
    words = text.split("\n")
    if words and words[-1] == "":
        words.pop()
    # What the driver hands on: it cuts each word at its first zero byte.
    return [w.split("\0")[0] for w in words]


def found(out, kind):
    return sorted(glob.glob(os.path.join(out, "default", kind, "id:*")))


def fuzz(args, env):
    """Runs afl-fuzz; returns its output when it did not run."""
    env = dict(env, AFL_NO_UI="1", AFL_SKIP_CPUFREQ="1", AFL_NO_AFFINITY="1",
               AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES="1", AFL_QUIET="1",
               AFL_SKIP_CRASHES="0", AFL_NO_WARN_INSTABILITY="1")
    shutil.rmtree(args.out, ignore_errors=True)
    got = subprocess.run(["afl-fuzz", "-i", os.path.join(HERE, "seeds", args.name),
                          "-o", args.out, "-E", str(args.executions), "-t", "2000",
                          "-m", "none", "--", args.target, "@@"],
                         env=env, stdin=subprocess.DEVNULL, capture_output=True,
                         text=True, timeout=GIVE_UP)
    if got.returncode != 0 or not os.path.exists(os.path.join(args.out, "default", "fuzzer_stats")):
        return got.stdout[-5000:] + got.stderr[-5000:]
    return None


def main():
    args = tally.options(
        ("name", dict(choices=("trackdeck", "blitpane"))),
        ("--target", dict(required=True, help="the fuzzer build")),
        ("--out", dict(required=True)),
        ("--executions", dict(type=int)))
    need("afl-fuzz")

    lines = importlib.import_module(args.name + "_lines")
    if args.executions is None:
        args.executions = EXECUTIONS[args.name, args.library]
    with tempfile.TemporaryDirectory(prefix="fuzz-") as work:
        runner = lines.Runner(args, work)
        trouble = fuzz(args, runner.fuzz_environment())
        if trouble is not None:
            tally.fail("afl-fuzz runs", trouble)
            return tally.report()
        crashes, hangs = found(args.out, "crashes"), found(args.out, "hangs")
        tally.check("afl-fuzz: no crash", [words_of(p) for p in crashes], [])
        tally.check("afl-fuzz: no hang", [words_of(p) for p in hangs], [])

        # Every input kept, on the program itself: what it prints.
        for path in found(args.out, "queue"):
            words = words_of(path)
            said = runner.prepare(words, runner.fuzz_hardware(), None)()
            tally.faultless("%s %r" % (args.name, words), said)
    values = stats(args.out)
    print("fuzz %s: %s executions (%d asked) in %s s, %s inputs kept (%s found), "
          "%d crashes, %d hangs, edges %s" % (
              args.library, values.get("execs_done"), args.executions,
              values.get("run_time"), values.get("corpus_count"),
              values.get("corpus_found"), len(crashes), len(hangs),
              values.get("bitmap_cvg")))
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
