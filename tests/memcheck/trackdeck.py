#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs trackdeck under valgrind's memcheck along every way out, on one
SDL 1.2 library, with the same virtual drives as the case table.

A run fails on any memcheck error (an invalid read or write, a jump on an
uninitialised value, a definite or possible leak), on any block still held
that the program allocated itself, and on a drive left open: a block or a
descriptor still held at the end that SDL_CDOpen made.
"""
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'trackdeck'))
from run_cases import Classic, Compat, clean_environment, options

# (library, words, hardware, fault, standard output, status): one run for
# each way out and each command, failing calls included.
RUNS = [
    ('both', [], 'disc', None, 'pipe', 0),
    ('both', ['-list', '-play', '0', '0', '1', '-pause', '-resume', '-stop',
              '-eject', '-list', '-play', '-status'], 'disc', None, 'pipe', 0),
    ('both', ['-play', '0', '4445', '-sleep', '50', '-pause', '-list'], 'disc', None, 'pipe', 0),
    ('both', ['-play', '7', '-play', '-pause', '-resume', '-stop'], 'empty', None, 'pipe', 0),
    ('both', ['-list', '-bogus'], 'disc', None, 'pipe', 1),
    ('both', ['-play', '1', '2', '-sleep'], 'disc', None, 'pipe', 1),
    ('both', ['5', '-list'], 'disc', None, 'pipe', 2),
    ('both', ['-list'], 'none', None, 'pipe', 0),
    ('both', ['-list'], 'disc', 'sdlfault:SDL_Init', 'pipe', 1),
    ('both', ['-list'], 'disc', 'sdlfault:SDL_CDOpen', 'pipe', 2),
    ('both', ['-play', '-pause', '-resume', '-stop', '-eject'], 'disc',
     'sdlfault:SDL_CDPlayTracks,SDL_CDPause,SDL_CDResume,SDL_CDStop,SDL_CDEject', 'pipe', 0),
    ('classic', ['-list', '-play', '-eject'], 'disc', 'fakecd:CDROMSUBCHNL=EIO', 'pipe', 0),
    ('both', ['-list', '-play'], 'disc', None, '/dev/full', 1),
    ('both', ['-list', '-bogus'], 'disc', None, '/dev/full', 1),
    ('classic', ['15', '-list', '-play', '-eject'], 'seventeen', None, 'pipe', 0),
    ('both', ['-list', '-play', '98', '-list'], 'tracks99', None, 'pipe', 0),
]

ALLOCATORS = ('malloc', 'calloc', 'realloc', 'operator new', 'strdup')


def blocks(log):
    """Each stack that memcheck printed: a loss record or an open descriptor."""
    found, current = [], None
    for line in log.splitlines():
        text = re.sub(r'^==\d+== ?', '', line)
        if re.match(r'(\S+ bytes in \S+ blocks are .*|Open file descriptor .*)$', text):
            current = [text]
            found.append(current)
        elif current is not None and re.match(r'\s+(at|by) ', text):
            current.append(text.strip())
        else:
            current = None
    return found


def faults(log, program_source):
    said = []
    summary = re.search(r'ERROR SUMMARY: (\d+) errors', log)
    if summary is None:
        said.append('no memcheck summary')
    elif summary.group(1) != '0':
        said.append('memcheck errors: %s' % summary.group(1))
    for block in blocks(log):
        frames = block[1:]
        if any('SDL_CDOpen' in f for f in frames):
            said.append('the drive was not closed: ' + block[0])
        callers = [f for f in frames if not any(a in f for a in ALLOCATORS)]
        if callers and program_source in callers[0]:
            said.append('the program kept its own block: ' + block[0])
    return said


class Check:
    def __init__(self, library, args, work, n, words, hardware, fault, out, status):
        self.words, self.out, self.status = words, out, status
        self.label = '%s  [%s, %s, output to %s]' % (
            ' '.join(words), hardware, fault or 'no fault', out)
        self.log = os.path.join(work, 'memcheck%d.log' % n)
        self.env = clean_environment()
        library.setup(self.env, hardware, fault)
        self.command = ['valgrind', '--tool=memcheck', '--leak-check=full',
                        '--show-leak-kinds=all', '--track-fds=yes',
                        '--error-exitcode=86', '--num-callers=30',
                        '--log-file=' + self.log, args.trackdeck] + words

    def run(self):
        sink = (open(self.out, 'w') if self.out != 'pipe' else subprocess.PIPE)
        try:
            got = subprocess.run(self.command, env=self.env, stdout=sink,
                                 stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                 timeout=300)
        finally:
            if sink is not subprocess.PIPE:
                sink.close()
        with open(self.log) as f:
            log = f.read()
        said = faults(log, 'trackdeck.cpp')
        if got.returncode != self.status:
            said.append('status %d, wanted %d' % (got.returncode, self.status))
        if said:
            print('FAIL: trackdeck ' + self.label)
            print(''.join('  ' + s + '\n' for s in said) + '  memcheck said:\n' +
                  ''.join('    | ' + l + '\n' for l in log.splitlines()))
        return not said


def main():
    args = options()

    with tempfile.TemporaryDirectory(prefix='memcheck-') as work:
        library = (Classic if args.library == 'classic' else Compat)(args, work)
        checks = [Check(library, args, work, n, *row[1:])
                  for n, row in enumerate(RUNS) if row[0] in (args.library, 'both')]
        with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
            results = list(pool.map(Check.run, checks))
    failed = results.count(False)
    print('memcheck %s: %d passed, %d failed' % (args.library, len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
