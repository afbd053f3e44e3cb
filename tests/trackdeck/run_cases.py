#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs trackdeck's case table against one SDL 1.2 library.

classic: the library we link against, with the fakecd emulator preloaded
         as its kernel; compat: the compatibility library, whose own virtual
         drive plays a folder of MP3 files made here with lame.
Every case compares standard output, standard error and exit status exactly.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave
from concurrent.futures import ThreadPoolExecutor

sys.dont_write_bytecode = True     # keep the source tree clean
from cases import CALLS, CASES, CLOSED, HARDWARE, INTERRUPTS, WRITES

# Seconds an interrupted run has to print what comes before its sleep, and
# then to end once signalled: generous, as only a fault comes near them.
GIVE_UP = 60
# The library's queries, left out of the call logs.
QUERIES = ('SDL_CDNumDrives ', 'SDL_CDStatus ')

SAMPLES_PER_MP3_FRAME = 1152    # MPEG-1 layer III at 44100 Hz
SAMPLES_PER_CD_FRAME = 588      # 44100 / 75


def mp3_frames_for(cd_frames):
    """The number of MP3 frames that the compatibility library reads as
    cd_frames: it decodes every frame (lame's padding included) and cuts
    the samples to whole CD frames."""
    for k in range(2, cd_frames + 3):
        if k * SAMPLES_PER_MP3_FRAME // SAMPLES_PER_CD_FRAME == cd_frames:
            return k
    sys.exit('no MP3 reads as %d CD frames; pick another length' % cd_frames)


def make_mp3(cd_frames, path, work):
    """lame writes two MP3 frames more than the silence needs."""
    samples = (mp3_frames_for(cd_frames) - 2) * SAMPLES_PER_MP3_FRAME
    wav = os.path.join(work, 'silence.wav')
    with wave.open(wav, 'wb') as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(bytes(4 * samples))
    subprocess.run(['lame', '--quiet', wav, path], check=True)


class Compat:
    """Discs as folders for SDL12COMPAT_FAKE_CDROM_PATH, made once a run."""

    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.mp3s = {}
        self.folders = {}

    def mp3(self, cd_frames):
        if cd_frames not in self.mp3s:
            path = os.path.join(self.work, 'len%d.mp3' % cd_frames)
            make_mp3(cd_frames, path, self.work)
            self.mp3s[cd_frames] = path
        return self.mp3s[cd_frames]

    def folder(self, name, tracks):
        if name not in self.folders:
            folder = os.path.join(self.work, name)
            os.mkdir(folder)
            for n, track in enumerate(tracks, 1):
                if track == 'data':
                    with open(os.path.join(folder, 'track%02d.dat' % n), 'w') as f:
                        f.write('data\n')
                else:
                    os.link(self.mp3(track),
                            os.path.join(folder, 'track%02d.mp3' % n))
            self.folders[name] = folder
        return self.folders[name]

    def setup(self, env, hardware, fault):
        env['LD_LIBRARY_PATH'] = self.args.compat_dir
        env['SDL_AUDIODRIVER'] = 'dummy'
        tracks = HARDWARE[hardware]['compat']
        drive0 = ''
        if tracks is not None:
            drive0 = self.folder(hardware, tracks)
            env['SDL12COMPAT_FAKE_CDROM_PATH'] = drive0
        preload_fault(env, [], fault, self.args)
        return drive0


class Classic:
    def __init__(self, args, work):
        self.args = args

    def setup(self, env, hardware, fault):
        discs = HARDWARE[hardware]['classic']
        if discs is not None:
            env['FAKECD_DRIVES'] = discs
            count = discs.count(';') + 1
            env['SDL_CDROM'] = ':'.join('/dev/fakecd%d' % n for n in range(count))
        preload_fault(env, [self.args.fakecd], fault, self.args)
        return '/dev/fakecd0'


def preload_fault(env, preload, fault, args):
    """fault: 'fakecd:IOCTL=ERRNO', 'sdlfault:CALL[,CALL]' or
    'record:NUMTRACKS,CUR_TRACK' (the library leaves those in the record)."""
    if fault:
        tool, what = fault.split(':', 1)
        if tool == 'fakecd':
            env['FAKECD_FAIL'] = what
        else:
            env['SDLFAULT_CDRECORD' if tool == 'record' else 'SDLFAULT_FAIL'] = what
            preload = preload + [args.sdlfault]
    if 'SDLFAULT_LOG' in env and args.sdlfault not in preload:
        preload = preload + [args.sdlfault]
    if preload:
        env['LD_PRELOAD'] = ':'.join(preload)


def clean_environment():
    env = dict(os.environ)
    for key in list(env):
        if key.startswith(('SDL', 'FAKECD_')) or key in ('LD_PRELOAD', 'LD_LIBRARY_PATH'):
            del env[key]
    return env


class Run:
    """One run of trackdeck, and what it must give: (stdout, stderr, status),
    with a call log (calls, status), or with its standard output going to
    a sink that fails (stderr, status)."""

    def __init__(self, library, args, words, hardware, fault, want, log=None, sink=None):
        self.command = [args.trackdeck] + words
        line = ' '.join(words)
        if len(line) > 200:
            line = line[:200] + '... (%d words)' % len(words)
        self.label = '%s  [%s, %s%s]' % (line, hardware, fault or 'no fault',
                                          ', output to ' + sink if sink else '')
        self.env = clean_environment()
        self.log = log
        self.sink = sink
        if log:
            self.env['SDLFAULT_LOG'] = log
        drive0 = library.setup(self.env, hardware, fault)
        fill = lambda text: text.replace('{cd0}', drive0).replace('{prog}', args.trackdeck)
        self.want = tuple(fill(w) if isinstance(w, str) else w for w in want)

    def outcome(self):
        if self.sink:
            return self.failed_write()
        got = subprocess.run(self.command, env=self.env, capture_output=True,
                             text=True, timeout=60)
        if self.log:
            with open(self.log) as f:
                calls = [line for line in f if not line.startswith(QUERIES)]
            return ''.join(calls), got.returncode
        return got.stdout, got.stderr, got.returncode

    def failed_write(self):
        if self.sink == 'full':
            with open('/dev/full', 'w') as full:
                got = subprocess.run(self.command, env=self.env, stdout=full,
                                     stderr=subprocess.PIPE, text=True, timeout=60)
            return got.stderr, got.returncode
        reader, writer = os.pipe()
        os.close(reader)    # nobody will ever read: every write fails
        try:
            # Python ignores SIGPIPE; the child gets the default unless asked.
            got = subprocess.run(self.command, env=self.env, stdout=writer,
                                 stderr=subprocess.PIPE, text=True, timeout=60,
                                 restore_signals=self.sink == 'nobody')
        finally:
            os.close(writer)
        return got.stderr, got.returncode

    def check(self, have):
        if self.want == have:
            return True
        print('FAIL: trackdeck ' + self.label)
        labels = (('calls', 'status') if self.log else ('stderr', 'status') if self.sink
                  else ('stdout', 'stderr', 'status'))
        for label, w, h in zip(labels, self.want, have):
            if w != h:
                print('  %s wanted:\n%s\n  %s got:\n%s' % (label, indent(w), label, indent(h)))
        return False


class Interrupted(Run):
    """A run signalled in its sleep, its standard output going to a file:
    (stdout, stderr, status)."""

    def __init__(self, library, args, work, n, words, hardware, ignored, signals, *want):
        super().__init__(library, args, words, hardware, None, want + ('',))
        self.want = (self.want[0], '', self.want[1])
        self.label += ' %s, ignoring %s' % ('+'.join(signals), ignored or 'nothing')
        self.env['FAKECD_CLOCK'] = 'real'
        if ignored:
            self.command = ['sh', '-c', 'trap "" %s; exec "$@"' % ignored, 'sh'] + self.command
        self.signals = [getattr(signal, 'SIG' + name) for name in signals]
        self.out = os.path.join(work, 'interrupted%d.out' % n)

    def printed(self):
        with open(self.out) as f:
            return f.read()

    def outcome(self):
        with open(self.out, 'w') as out:
            proc = subprocess.Popen(self.command, env=self.env, stdout=out,
                                    stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                    text=True)
        give_up = time.monotonic() + GIVE_UP
        while (self.printed() != self.want[0] and proc.poll() is None
               and time.monotonic() < give_up):
            time.sleep(0.02)
        for sig in self.signals:
            if proc.poll() is None:
                proc.send_signal(sig)
        try:
            proc.wait(timeout=GIVE_UP)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        return self.printed(), proc.stderr.read(), proc.returncode


class Closed(Run):
    """A run with standard descriptors closed (REDIRECT, as a shell says it;
    'no /dev/null, ' first: with an empty /dev): (stdout, stderr, status)."""

    def __init__(self, library, args, work, n, words, hardware, redirect, *want):
        super().__init__(library, args, words, hardware, None, want)
        self.label += ' ' + redirect
        bare = redirect.replace('no /dev/null, ', '')
        shell, prefix = 'exec "$@" ' + bare, []
        if bare != redirect:
            shell, prefix = 'mount -t tmpfs none /dev && ' + shell, ['unshare', '--mount']
        self.command = prefix + ['sh', '-c', shell, 'sh'] + self.command
        self.audio = None
        if isinstance(library, Compat):
            self.audio = os.path.join(work, 'audio%d.raw' % n)
            self.env.update(SDL_AUDIODRIVER='disk', SDL_DISKAUDIOFILE=self.audio)

    def outcome(self):
        got = subprocess.run(self.command, env=self.env, capture_output=True,
                             text=True, timeout=60)
        stderr = '\n'.join(l for l in got.stderr.split('\n')
                           if not l.startswith('CRITICAL: ')) if self.audio else got.stderr
        if self.audio and os.path.exists(self.audio):
            with open(self.audio, 'rb') as f:
                sound = f.read()
            if b'Drive' in sound or b"Couldn't" in sound:
                stderr += '(trackdeck wrote into the audio file)\n'
        return got.stdout, stderr, got.returncode


def indent(value):
    return '\n'.join('    | ' + line for line in str(value).split('\n'))


def options():
    """The command line of the scripts that run trackdeck on the drives."""
    parser = argparse.ArgumentParser()
    parser.add_argument('--library', choices=('classic', 'compat'), required=True)
    parser.add_argument('--trackdeck', required=True)
    parser.add_argument('--fakecd', required=True)
    parser.add_argument('--sdlfault', required=True)
    parser.add_argument('--compat-dir', required=True)
    return parser.parse_args()


def main():
    args = options()
    if args.library == 'compat' and shutil.which('lame') is None:
        sys.exit('lame is needed to make the MP3 tracks (apt-get install lame)')

    mine = lambda table: [row for row in table if row[0] in (args.library, 'both')]
    # The runs start with both signals at their default, even when this
    # runner was started ignoring them (a background job of a script).
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    with tempfile.TemporaryDirectory(prefix='trackdeck-') as work:
        library = (Classic if args.library == 'classic' else Compat)(args, work)
        runs = [Run(library, args, words, hw, fault, want)
                for _, words, hw, fault, *want in mine(CASES)]
        runs += [Run(library, args, words, hw, fault, (''.join(l + '\n' for l in calls), status),
                     log=os.path.join(work, 'calls%d.log' % n))
                 for n, (_, words, hw, fault, calls, status) in enumerate(mine(CALLS))]
        runs += [Run(library, args, words, hw, fault, want, sink=sink)
                 for _, words, hw, fault, sink, *want in mine(WRITES)]
        runs += [Interrupted(library, args, work, n, *row[1:])
                 for n, row in enumerate(mine(INTERRUPTS))]
        runs += [Closed(library, args, work, n, *row[1:])
                 for n, row in enumerate(mine(CLOSED))]
        # The runs mostly wait (sleeps, the library's start and end): run
        # several at once.
        with ThreadPoolExecutor(max_workers=8) as pool:
            outcomes = list(pool.map(lambda run: run.outcome(), runs))
        failed = sum(not run.check(have) for run, have in zip(runs, outcomes))
    print('%s: %d passed, %d failed' % (args.library, len(runs) - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
