#!/usr/bin/env python3
"""A bounded AFL++ run over blitpane's command line on the headless driver
of one SDL 1.2 library: no crash, no hang; then every input the fuzzer kept
is run again on the program as built and checked as random_test.py checks
its runs."""
import argparse
import glob
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
import blitpane_test as bt
from random_test import one

HERE = os.path.dirname(os.path.abspath(__file__))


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", required=True, help="the fuzzer build")
    parser.add_argument("--program", required=True, help="the program as built")
    parser.add_argument("--sdlfault", required=True)
    parser.add_argument("--library", choices=["classic", "compat"],
                        required=True)
    parser.add_argument("--compat-dir", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seconds", type=int, default=60)
    opts = parser.parse_args()

    env = bt.headless_env()
    if opts.library == "compat":
        env["LD_LIBRARY_PATH"] = opts.compat_dir
    env.update(AFL_NO_UI="1", AFL_SKIP_CPUFREQ="1", AFL_NO_AFFINITY="1",
               AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES="1", AFL_QUIET="1",
               AFL_NO_WARN_INSTABILITY="1")
    shutil.rmtree(opts.out, ignore_errors=True)
    fuzz = subprocess.run(
        ["afl-fuzz", "-i", os.path.join(HERE, "seeds"), "-o", opts.out,
         "-V", str(opts.seconds), "-t", "2000", "-m", "none",
         "--", opts.target, "@@"],
        env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
        timeout=opts.seconds + 240)
    if fuzz.returncode != 0 or not os.path.exists(
            os.path.join(opts.out, "default", "fuzzer_stats")):
        print(fuzz.stdout[-5000:] + fuzz.stderr[-5000:])
        print("fuzz %s: 0 passed, 1 failed (afl-fuzz did not run)"
              % opts.library)
        return 1
    found = stats(opts.out)
    failed = 0
    crashes = sorted(glob.glob(os.path.join(opts.out, "default", "crashes",
                                            "id:*")))
    hangs = sorted(glob.glob(os.path.join(opts.out, "default", "hangs",
                                          "id:*")))
    for kind, paths in (("crash", crashes), ("hang", hangs)):
        for path in paths:
            failed += 1
            print("FAIL: %s on blitpane %r" % (kind, words_of(path)))

    # Every input kept, on the program itself: what it prints.
    queue = sorted(glob.glob(os.path.join(opts.out, "default", "queue",
                                          "id:*")))
    for path in queue:
        words = words_of(path)
        said = one(opts, words, None)
        if said:
            failed += 1
            print("FAIL: blitpane %r\n%s" % (
                words, "".join("  %s\n" % s for s in said)))
    print("fuzz %s: %s executions in %s s, %s inputs kept (%s found), "
          "%d crashes, %d hangs, edges %s" % (
              opts.library, found.get("execs_done"), found.get("run_time"),
              found.get("corpus_count"), found.get("corpus_found"),
              len(crashes), len(hangs), found.get("bitmap_cvg")))
    runs = 1 + len(queue)
    print("fuzz %s: %d passed, %d failed" % (opts.library, runs - failed,
                                             failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
