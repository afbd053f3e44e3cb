#!/usr/bin/env python3
"""A bounded AFL++ run over trackdeck's command line, on one SDL 1.2 library
with the virtual drives: no crash, no hang; then every input the fuzzer kept
is run again on the program as built and checked with lines.py."""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'trackdeck'))
from run_cases import Classic, Compat, clean_environment
from lines import faults

# Three drives on the classic library (a disc, an empty tray, a disc from
# track 3), one disc on the compatibility library.
HARDWARE = {'classic': 'three', 'compat': 'disc'}


def stats(out):
    values = {}
    with open(os.path.join(out, 'default', 'fuzzer_stats')) as f:
        for line in f:
            key, _, value = line.partition(':')
            values[key.strip()] = value.strip()
    return values


def words_of(path):
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8', errors='surrogateescape')
    words = text.split('\n')
    if words and words[-1] == '':
        words.pop()
    # What the driver hands on: it cuts each word at its first zero byte.
    return [w.split('\0')[0] for w in words]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--library', choices=('classic', 'compat'), required=True)
    parser.add_argument('--target', required=True, help='the fuzzer build')
    parser.add_argument('--trackdeck', required=True, help='the program as built')
    parser.add_argument('--fakecd', required=True)
    parser.add_argument('--sdlfault', required=True)
    parser.add_argument('--compat-dir', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--seconds', type=int, default=60)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix='fuzz-') as work:
        library = (Classic if args.library == 'classic' else Compat)(args, work)
        env = clean_environment()
        library.setup(env, HARDWARE[args.library], None)
        program_env = dict(env)
        # afl-fuzz hands the preload to the target only.
        if 'LD_PRELOAD' in env:
            env['AFL_PRELOAD'] = env.pop('LD_PRELOAD')
        env.update(AFL_NO_UI='1', AFL_SKIP_CPUFREQ='1', AFL_NO_AFFINITY='1',
                   AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES='1', AFL_QUIET='1',
                   AFL_SKIP_CRASHES='0', AFL_NO_WARN_INSTABILITY='1')
        shutil.rmtree(args.out, ignore_errors=True)
        fuzz = subprocess.run(['afl-fuzz', '-i', os.path.join(HERE, 'seeds'), '-o', args.out,
                               '-V', str(args.seconds), '-t', '2000', '-m', 'none',
                               '--', args.target, '@@'],
                              env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=args.seconds + 240)
        if fuzz.returncode != 0 or not os.path.exists(os.path.join(args.out, 'default', 'fuzzer_stats')):
            print(fuzz.stdout[-5000:] + fuzz.stderr[-5000:])
            print('fuzz %s: 0 passed, 1 failed (afl-fuzz did not run)' % args.library)
            return 1
        found = stats(args.out)
        crashes = sorted(glob.glob(os.path.join(args.out, 'default', 'crashes', 'id:*')))
        hangs = sorted(glob.glob(os.path.join(args.out, 'default', 'hangs', 'id:*')))
        failed = 0
        for kind, paths in (('crash', crashes), ('hang', hangs)):
            for path in paths:
                failed += 1
                print('FAIL: %s on trackdeck %r' % (kind, words_of(path)))

        # Every input kept, on the program itself: what it prints.
        queue = sorted(glob.glob(os.path.join(args.out, 'default', 'queue', 'id:*')))
        for path in queue:
            words = [w.encode('utf-8', errors='surrogateescape') for w in words_of(path)]
            try:
                got = subprocess.run([args.trackdeck.encode()] + words, env=program_env,
                                     capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
                said = faults(got.stdout.decode(errors='replace'),
                              got.stderr.decode(errors='replace'), got.returncode)
            except subprocess.TimeoutExpired:
                said = ['no end within 60 seconds']
            if said:
                failed += 1
                print('FAIL: trackdeck %r\n%s' % (words, ''.join('  %s\n' % s for s in said)))
    print('fuzz %s: %s executions in %s s, %s inputs kept (%s found), %d crashes, %d hangs, '
          'edges %s' % (args.library, found.get('execs_done'), found.get('run_time'),
                        found.get('corpus_count'), found.get('corpus_found'),
                        len(crashes), len(hangs), found.get('bitmap_cvg')))
    runs = 1 + len(queue)
    print('fuzz %s: %d passed, %d failed' % (args.library, runs - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
