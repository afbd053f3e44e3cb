# SPDX-License-Identifier: MIT
"""What the blitpane scripts share: the checks and their tally, waits,
a run of blitpane under the call recorder, a private Xvfb, the environments
of the headless driver and of the screen, and the command line they take."""
import argparse
import os
import re
import subprocess
import tempfile
import time

WAIT = 120.0  # seconds before a wait for an observable condition gives up
ERROR = "forced by test"
failures = 0
# Call logs of the runs; removed when the harness ends, however it ends.
LOGS = tempfile.TemporaryDirectory(prefix="blitpane-test-")


def check(name, got, want):
    global failures
    if got == want:
        print("ok   %s" % name)
        return True
    failures += 1
    print("FAIL %s\n     want %r\n     got  %r" % (name, want, got))
    return False


def wait_for(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError("gave up waiting for " + what)
        time.sleep(0.01)


def read_log(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def asked(lines):
    """The calls as the program made them: results dropped, failures kept."""
    out = []
    for line in lines:
        call, arrow, result = line.partition(" -> ")
        out.append(line if result == "FAIL" else call)
    return out


def recorder_env(opts, env, log, fail=None):
    """ENV with the call recorder on LOG, on the library OPTS names."""
    env = dict(env, LD_PRELOAD=opts.sdlfault, SDLFAULT_LOG=log,
               SDLFAULT_ERROR=ERROR)
    if opts.library == "compat":
        env["LD_LIBRARY_PATH"] = opts.compat_dir
    if fail:
        env["SDLFAULT_FAIL"] = fail
    return env


class Run:
    """One blitpane process under the call recorder."""

    def __init__(self, opts, args, env, argv0=None, fail=None):
        fd, self.log = tempfile.mkstemp(dir=LOGS.name, suffix=".log")
        os.close(fd)
        env = recorder_env(opts, env, self.log, fail)
        self.argv0 = argv0 or opts.program
        self.proc = subprocess.Popen([self.argv0] + args,
                                     executable=opts.program, env=env,
                                     stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)

    def lines(self):
        return read_log(self.log)

    def wait_line(self, line, count=1):
        """Waits until LINE (a call as asked) is logged COUNT times, or the
        program has ended; returns whether it is running."""
        wait_for(lambda: self.proc.poll() is not None
                 or asked(self.lines()).count(line) >= count, line)
        return self.proc.poll() is None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()

    def finish(self, timeout=WAIT):
        out, err = self.proc.communicate(timeout=timeout)
        lines = self.lines()
        os.unlink(self.log)
        return self.proc.returncode, out.decode(), err.decode(), lines


def headless_env():
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("SDL", "LD_")) and k != "DISPLAY"}
    env["SDL_VIDEODRIVER"] = "dummy"
    return env


class Xvfb:
    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def x(display, *command):
    return subprocess.run(list(command), check=True, capture_output=True,
                          text=True, env=dict(os.environ, DISPLAY=display)
                          ).stdout


def find_window(display):
    """The origin of the mapped 640x480 top-level window, or None."""
    tree = x(display, "xwininfo", "-root", "-children")
    for m in re.finditer(r"^\s*(0x[0-9a-f]+) .*\s640x480\+-?\d+\+-?\d+"
                         r"\s+\+(-?\d+)\+(-?\d+)$", tree, re.M):
        # A window of an earlier run may be gone by now.
        info = subprocess.run(["xwininfo", "-id", m.group(1)], text=True,
                              capture_output=True,
                              env=dict(os.environ, DISPLAY=display)).stdout
        if "IsViewable" in info:
            return int(m.group(2)), int(m.group(3))
    return None


def screen_env(display):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("SDL", "LD_", "WAYLAND"))}
    env["DISPLAY"] = display
    return env


def options(*extra):
    """The command line every script takes; EXTRA adds its own arguments,
    each a (name, keywords) pair."""
    parser = argparse.ArgumentParser()
    for name, keywords in extra:
        parser.add_argument(name, **keywords)
    parser.add_argument("--program", required=True)
    parser.add_argument("--sdlfault", required=True)
    parser.add_argument("--library", choices=["classic", "compat"],
                        required=True)
    parser.add_argument("--compat-dir", required=True)
    return parser.parse_args()


def report():
    print("%d failed" % failures if failures else "all passed")
    return 1 if failures else 0
