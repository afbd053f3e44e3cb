#!/usr/bin/env python3
"""Runs trackdeck thousands of times on command lines drawn at random (with
a fixed seed) from its own words, numbers small and huge, empty words and
junk, on drives with and without discs and with failures injected into the
library and the drive, and checks every run with lines.py.

A digit-led word after -sleep is cut down to a few milliseconds, so that
a run waits only a little; everything else is left as drawn.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'trackdeck'))
from run_cases import Classic, Compat, clean_environment
from lines import faults

COMMANDS = ['-status', '-list', '-play', '-pause', '-resume', '-stop', '-eject', '-sleep']
NEAR = ['-LIST', '-lis', '--list', 'list', '-list ', '-', '--', '-play\t', '-Sleep', '-ejec']
NUMBERS = ['0', '1', '2', '3', '4', '5', '7', '15', '16', '98', '99', '100', '4445',
           '2147483647', '2147483648', '4294967296', '99999999999999999999',
           '007', '5x', '1e3', '0x10', '3.5', '-1', '+1', ' 1', '1 ']
CALLS = ['SDL_Init', 'SDL_CDOpen', 'SDL_CDStatus', 'SDL_CDPlayTracks', 'SDL_CDPause',
         'SDL_CDResume', 'SDL_CDStop', 'SDL_CDEject']
IOCTLS = ['CDROMSUBCHNL', 'CDROMREADTOCHDR', 'CDROMREADTOCENTRY', 'CDROMPLAYMSF',
          'CDROMPAUSE', 'CDROMRESUME', 'CDROMSTOP', 'CDROMEJECT']
ERRNOS = ['EIO', 'EINVAL', 'ENOMEDIUM', 'EBUSY', 'ENXIO']


def junk(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return ''.join(chr(rng.randrange(1, 128)) for _ in range(rng.randrange(1, 12)))
    if kind == 1:
        return ''.join(chr(rng.randrange(0xa0, 0x3000)) for _ in range(rng.randrange(1, 6)))
    if kind == 2:
        return rng.choice('0123456789-x') * rng.randrange(100, 5000)
    return str(rng.randrange(-10 ** 30, 10 ** 30))


def word(rng):
    kind = rng.random()
    if kind < 0.55:
        return rng.choice(COMMANDS)
    if kind < 0.80:
        return rng.choice(NUMBERS) if rng.random() < 0.7 else str(rng.randrange(0, 10 ** 6))
    if kind < 0.88:
        return ''
    if kind < 0.94:
        return rng.choice(NEAR)
    return junk(rng)


def command_line(rng):
    words = [word(rng) for _ in range(rng.choice([0, 1, 2, 3, 4, 6, 8, 12, 20]))]
    if words and rng.random() < 0.3:
        words.insert(0, rng.choice(['0', '1', '2', '3', '2x', '16', '2147483648']))
    for i in range(1, len(words)):
        if words[i - 1] == '-sleep' and words[i][:1].isdigit():
            digits = len(words[i]) - len(words[i].lstrip('0123456789'))
            words[i] = str(rng.randrange(0, 6)) + words[i][digits:]
    return words


def fault(rng, library):
    kind = rng.random()
    if kind < 0.6:
        return None
    if kind < 0.85 or library == 'compat':
        return 'sdlfault:' + ','.join(rng.sample(CALLS, rng.randrange(1, 3)))
    return 'fakecd:%s=%s' % (rng.choice(IOCTLS), rng.choice(ERRNOS))


def hardware(rng, library):
    if library == 'classic':
        return rng.choice(['disc', 'disc', 'empty', 'three', 'none', 'tracks99'])
    return rng.choice(['disc', 'disc', 'empty', 'none', 'tracks99'])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--library', choices=('classic', 'compat'), required=True)
    parser.add_argument('--trackdeck', required=True)
    parser.add_argument('--fakecd', required=True)
    parser.add_argument('--sdlfault', required=True)
    parser.add_argument('--compat-dir', required=True)
    parser.add_argument('--runs', type=int, default=3000)
    parser.add_argument('--seed', type=int, default=20261218)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    drawn = [(command_line(rng), hardware(rng, args.library), fault(rng, args.library))
             for _ in range(args.runs)]
    with tempfile.TemporaryDirectory(prefix='random-lines-') as work:
        library = (Classic if args.library == 'classic' else Compat)(args, work)

        def prepare(words, hw, flt):
            env = clean_environment()
            library.setup(env, hw, flt)
            return [args.trackdeck] + words, env

        prepared = [prepare(*d) for d in drawn]    # makes the discs once, in order

        def run(item):
            command, env = item
            try:
                got = subprocess.run(command, env=env, capture_output=True,
                                     stdin=subprocess.DEVNULL, timeout=60)
            except subprocess.TimeoutExpired:
                return ['no end within 60 seconds']
            return faults(got.stdout.decode(errors='replace'),
                          got.stderr.decode(errors='replace'), got.returncode)

        with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
            results = list(pool.map(run, prepared))
    failed = 0
    for (words, hw, flt), said in zip(drawn, results):
        if said:
            failed += 1
            if failed <= 20:
                print('FAIL: trackdeck %r  [%s, %s]' % (words, hw, flt or 'no fault'))
                print(''.join('  %s\n' % s for s in said), end='')
    injected = sum(1 for _, _, flt in drawn if flt)
    print('random command lines on %s, seed %d: %d runs, %d words, %d with faults injected'
          % (args.library, args.seed, len(drawn), sum(len(w) for w, _, _ in drawn), injected))
    print('random %s: %d passed, %d failed' % (args.library, len(drawn) - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
