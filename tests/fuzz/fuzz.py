#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An AFL++ run of a fixed number of executions over a program's command
line, on one SDL 1.2 library (trackdeck with the virtual drives, blitpane
on the headless driver): no crash, no hang; then every input the fuzzer
kept is run again on the program as built and checked as random_lines.py
checks its runs.  What AFL calls a hang or a crash is run again alone
first, and counts only when it hangs or crashes there too."""
import glob
import importlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from lib import tally

HERE = os.path.dirname(os.path.abspath(__file__))
# Executions of each program on each library: what a minute gave with the
# four runs at once on two processors (as make check starts them), so that
# a busy machine takes longer instead of trying less.
EXECUTIONS = {("trackdeck", "classic"): 18000, ("trackdeck", "compat"): 700,
              ("blitpane", "classic"): 20000, ("blitpane", "compat"): 8000}
# Seconds before a run that has not ended is given up, within the test's
# TIMEOUT of 600.
GIVE_UP = 500
# Seconds an input AFL called a hang has, run again alone: ten times AFL's
# limit, which on busy processors an input that ends in a twentieth of a
# second alone can pass.
AFL_LIMIT_MS = 2000
ALONE = 10 * AFL_LIMIT_MS // 1000
# The sanitizers' settings as AFL gives them to its target, so that a run
# alone ends as AFL saw it end, with the report written out in full.
SANITIZERS = {"ASAN_OPTIONS": "abort_on_error=1:detect_leaks=0:allocator_may_return_null=1",
              "UBSAN_OPTIONS": "halt_on_error=1:abort_on_error=1:print_stacktrace=1"}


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
                          "-o", args.out, "-E", str(args.executions), "-t", str(AFL_LIMIT_MS),
                          "-m", "none", "--", args.target, "@@"],
                         env=env, stdin=subprocess.DEVNULL, capture_output=True,
                         text=True, timeout=GIVE_UP)
    if got.returncode != 0 or not os.path.exists(os.path.join(args.out, "default", "fuzzer_stats")):
        return got.stdout[-5000:] + got.stderr[-5000:]
    return None


def alone(args, env, path):
    """How the fuzzer build ends on the input PATH when it is run alone:
    "hang", "crash" or "ended", and a line that says how."""
    env = dict(env, **SANITIZERS)
    if "AFL_PRELOAD" in env:
        env["LD_PRELOAD"] = env.pop("AFL_PRELOAD")
    started = time.monotonic()
    try:
        got = subprocess.run([args.target, path], env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=ALONE)
    except subprocess.TimeoutExpired:
        return "hang", "still running after %d s alone" % ALONE
    took = time.monotonic() - started
    if got.returncode < 0:
        report = got.stderr.decode(errors="replace").strip().splitlines()[-12:]
        return "crash", "killed by %s alone in %.2f s%s" % (
            signal.Signals(-got.returncode).name, took,
            "".join("\n       " + line for line in report))
    return "ended", "ended alone with status %d in %.2f s" % (got.returncode, took)


def confirmed(args, env, kind, paths):
    """The inputs of PATHS that still hang or crash (KIND) when each is run
    again alone, each with what it did; the others are printed as passed
    over, with how they ended."""
    kept = []
    for path in paths:
        outcome, said = alone(args, env, path)
        if outcome == kind:
            kept.append((words_of(path), said))
        else:
            print("     %s candidate %s %r: %s, not a %s" % (
                kind, os.path.basename(path).split(",")[0], words_of(path), said, kind))
    return kept


def fuzzed(args):
    lines = importlib.import_module(args.name + "_lines")
    if args.executions is None:
        args.executions = EXECUTIONS[args.name, args.library]
    with tempfile.TemporaryDirectory(prefix="fuzz-") as work:
        runner = lines.Runner(args, work)
        env = runner.fuzz_environment()
        trouble = fuzz(args, env)
        if trouble is not None:
            tally.fail("afl-fuzz runs", trouble)
            return
        crashes, hangs = found(args.out, "crashes"), found(args.out, "hangs")
        tally.check("afl-fuzz: no crash that crashes again alone",
                    confirmed(args, env, "crash", crashes), [])
        tally.check("afl-fuzz: no hang that hangs again alone for %d s" % ALONE,
                    confirmed(args, env, "hang", hangs), [])

        # Every input kept, on the program itself: what it prints.
        for path in found(args.out, "queue"):
            words = words_of(path)
            said = runner.prepare(words, runner.fuzz_hardware(), None)()
            tally.faultless("afl-fuzz, an input kept: %s %r" % (
                args.name, words), said)
    values = stats(args.out)
    print("fuzz %s: %s executions (%d asked) in %s s, %s inputs kept (%s found), "
          "%d crash and %d hang candidates, edges %s" % (
              args.library, values.get("execs_done"), args.executions,
              values.get("run_time"), values.get("corpus_count"),
              values.get("corpus_found"), len(crashes), len(hangs),
              values.get("bitmap_cvg")))


def main():
    args = tally.options(
        ("name", dict(choices=("trackdeck", "blitpane"))),
        ("--target", dict(required=True, help="the fuzzer build")),
        ("--out", dict(required=True)),
        ("--executions", dict(type=int)))
    tally.run(args, [tally.Row("afl-fuzz", fuzzed, needs=("afl-fuzz",))])
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
