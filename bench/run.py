#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Benchmarks: what trackdeck and blitpane cost over the library itself.

usage: run.py, with SDLTEST_PATHS naming a build's paths.json and tests/ on
PYTHONPATH, as make bench runs it (and CTest the tests)

Every figure stands beside a baseline program measured in the same run, as a
ratio or a difference, and beside its target where it has one; times are
medians over repeated runs, instruction counts come from callgrind.
Prints a Markdown table on the standard output, progress on the standard error.
"""
import collections
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

from lib import desktops, proc
from lib.build import PATHS
from lib.calls import recorder
from lib.libraries import LIBRARIES, environment, found
from lib.skip import missing
from lib.terminal import SIZE, TERM, Terminal, click
from lib.weston import TOOLS, Weston
from lib.xserver import Xvfb

# A typical disc: eleven audio tracks and a data track, in frames.
DISC = "16000,18525,13050,20999,15000,17777,22222,14400,19000,16666,21000,9000d"
CHAINS = [
    ("list", ["-list"]),
    ("play", ["-play", "0", "0", "1", "-pause", "-status"]),
    ("status", ["-status"] * 1000),
]
CD_RUNS = 101           # wall-time runs per program and chain
CG_RUNS = 3             # callgrind runs per program and chain
STARTS = 60             # starts per program for start-to-ramp, 3 at a time
PRESSES = 1000          # presses per program for press-to-pixels,
PRESS_BLOCKS = 10       # in blocks that alternate between the programs
COLD_PRESSES = 240      # the same, 150 to 300 ms apart,
COLD_BLOCKS = 6         # each pair of blocks with its own seed for the gaps
PAINT_FRAMES = 300      # frames per depth for the backdrop paint
PAINT_RUNS = 3
REST_SECONDS = 5.0      # watched at rest, after a second to settle

# What blitpane must not exceed over the never-blocking baseline: the press
# medians, per library, and the 99th percentiles; and its cost at rest.
PRESS_MEDIAN_MS = {"classic": 1.0, "compat": 2.0}
PRESS_P99_MS = 3.0
REST_CPU_PERCENT = {"X11": 0.5, "headless": 2.0, "Wayland": 1.0, "text": 1.0,
                    "sway": 1.0, "kwin": 1.0}
REST_WAKEUPS = {"X11": 10.0, "Wayland": 100.0, "text": 100.0, "sway": 100.0,
                "kwin": 100.0}
# Off X11, cold presses over the baseline, and the key press to the exit.
OFF_X11_PRESS_MS = (("median", 50, 20.0), ("90th percentile", 90, 25.0))
WAYLAND_PRESSES, WAYLAND_BLOCKS = 120, 4
KEY_EXITS = 20
KEY_EXIT_P90_MS = {"Wayland": 60.0, "text": 40.0, "sway": 60.0, "kwin": 60.0}
TEXT_PRESSES = 60
RATE, RATE_SECONDS, RATE_CPU_PERCENT = 30, 5.0, 1.5
# The virtual drive and the text driver are the classic library's alone,
# native Wayland the compatibility library's.
CLASSIC, COMPAT = LIBRARIES


def note(text):
    print(text, file=sys.stderr, flush=True)


def fail(text):
    print("run.py: " + text, file=sys.stderr)
    sys.exit(1)


def median(values):
    return statistics.median(values)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


def target(limit, value, text):
    return "%s: %s" % (text, "met" if value <= limit else "MISSED")


def duration(us):
    return "%.1f µs" % us if abs(us) < 1000 else "%.2f ms" % (us / 1e3)


def cd_env(paths, *preload, **settings):
    return environment(CLASSIC, [paths["fakecd"], *preload],
                       FAKECD_DRIVES=DISC, SDL_CDROM="/dev/fakecd0", **settings)


def cd_commands(paths, name, words):
    """trackdeck's command line and the baseline's, with the same words."""
    return ([paths["trackdeck"], *words], [paths["cdbase"], name, *words])


def check_same_calls(paths, name, words):
    """The baseline must make exactly the calls trackdeck makes."""
    logs = []
    for argv in cd_commands(paths, name, words):
        with tempfile.NamedTemporaryFile("r", suffix=".log") as log:
            env = cd_env(paths, paths["sdlfault"], **recorder(log.name))
            subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, check=True)
            logs.append(log.read())
    if logs[0] != logs[1]:
        fail("cdbase %s makes other library calls than trackdeck:\n%s---\n%s"
             % (name, logs[0], logs[1]))


def wall_seconds(argv, env):
    devnull = os.open(os.devnull, os.O_WRONLY)
    t0 = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    _, status = os.waitpid(pid, 0)
    t1 = time.perf_counter()
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        fail("%s ended with status %d" % (argv[0], status))
    return t1 - t0


def callgrind_selfcost(argv, env, out):
    """Instructions per (object, function), own cost only, from callgrind."""
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                    "--log-file=/dev/null", *argv],
                   env=env, stdout=subprocess.DEVNULL, check=True)
    names = {}

    def name(kind, text):
        text = text.strip()
        if text.startswith("("):
            end = text.index(")")
            key = (kind, text[1:end])
            if text[end + 1:].strip():
                names[key] = text[end + 1:].strip()
            return names.get(key, "?")
        return text

    cost = collections.Counter()
    ob = fn = None
    call_line = False
    with open(out) as f:
        for line in f:
            if line.startswith("ob="):
                ob = name("ob", line[3:])
            elif line.startswith("fn="):
                fn = name("fn", line[3:])
            elif line.startswith("cob="):
                name("ob", line[4:])
            elif line.startswith("cfn="):
                name("fn", line[4:])
            elif line.startswith(("cfi=", "cfl=")):
                name("fl", line[4:])
            elif line.startswith(("fl=", "fi=", "fe=")):
                name("fl", line[3:])
            elif line.startswith("calls="):
                call_line = True    # the next cost line is the callee's
            elif line[:1].isdigit() or line[:1] in "+-*":
                if call_line:
                    call_line = False
                    continue
                cost[(ob, fn)] += int(line.split()[-1])
    return cost


def where_it_goes(program, baseline, paths):
    """The extra instructions, by what executes them."""
    parts = collections.Counter()
    for key in set(program) | set(baseline):
        obj = os.path.basename(key[0] or "")
        if key[0] in (paths["trackdeck"], paths["cdbase"]):
            part = "own code"
        elif obj.startswith("libc.so") and "strcmp" in (key[1] or ""):
            part = "strcmp"
        elif obj.startswith("libc.so"):
            part = "stdio"
        elif obj.startswith("ld-linux"):
            part = "ld.so"
        else:
            part = "other"
        parts[part] += program[key] - baseline[key]
    return parts


def bench_trackdeck(paths, rows, notes):
    for name, words in CHAINS:
        check_same_calls(paths, name, words)
    env = cd_env(paths)
    for name, words in CHAINS:
        label = " ".join(words) if len(words) < 10 else "-status x%d" % len(words)
        note("trackdeck %s" % label)
        program, baseline = cd_commands(paths, name, words)
        times = ([], [])
        for run in range(CD_RUNS):
            order = (0, 1) if run % 2 == 0 else (1, 0)
            for which in order:
                times[which].append(wall_seconds((program, baseline)[which], env))
        tp, tb = median(times[0]), median(times[1])
        rows.append(("trackdeck `%s`: wall time" % label,
                     "%.2f ms" % (tp * 1e3), "%.2f ms" % (tb * 1e3),
                     "%.3f" % (tp / tb), "—"))

        with tempfile.TemporaryDirectory() as tmp:
            runs = []
            for run in range(CG_RUNS):
                p = callgrind_selfcost(program, env, os.path.join(tmp, "p%d" % run))
                b = callgrind_selfcost(baseline, env, os.path.join(tmp, "b%d" % run))
                runs.append((sum(p.values()), sum(b.values()), p, b))
        runs.sort(key=lambda r: r[0] - r[1])
        ip, ib, p, b = runs[len(runs) // 2]
        rows.append(("trackdeck `%s`: instructions" % label,
                     "{:,}".format(ip), "{:,}".format(ib), "%.4f" % (ip / ib),
                     target(1.02, ip / ib, "≤ 1.02")))
        parts = where_it_goes(p, b, paths)
        if not notes:
            loading = sum(v for k, v in b.items() if "ld-linux" in (k[0] or ""))
            notes.append("the baseline itself: %.1f %% of its instructions are the "
                         "dynamic loader's (binding libSDL and its libraries)"
                         % (loading * 100 / ib))
        notes.append("trackdeck `%s`: %+d instructions (%+.3f %%): %s" % (
            label, ip - ib, (ip - ib) * 100 / ib,
            ", ".join("%s %+d" % (k, v) for k, v in parts.most_common() if v)))


def probe(paths, env, *args):
    result = subprocess.run([paths["xprobe"], *args], env=env,
                            stdout=subprocess.PIPE, text=True, check=True)
    return [line.split() for line in result.stdout.splitlines()]


def alternating(paths, env, blocks, words):
    """The probe's first figures of blitpane and of the baseline, in BLOCKS
    that alternate which of them runs first; WORDS(block): what the probe
    is told for that block."""
    pp, pb = [], []
    for block in range(blocks):
        runs = [(pp, "picture", paths["blitpane"]),
                (pb, "fill", paths["panebase"])]
        for values, kind, argv in runs if block % 2 == 0 else runs[::-1]:
            values += [float(r[0]) for r in probe(paths, env, *words(block),
                                                  kind, argv)]
    return pp, pb


def cold(count):
    """The probe's words for COUNT cold presses in a block, each pair of
    blocks with its own seed for the gaps."""
    return lambda block: ["cold", str(count), str(block // 2 + 1)]


def press_rows(paths, env, library, rows, how):
    """Press to pixels, back to back or cold, in alternating blocks."""
    if how == "back to back":
        count = PRESSES // PRESS_BLOCKS
        pp, pb = alternating(paths, env, PRESS_BLOCKS,
                             lambda block: ["press", str(count)])
    else:
        pp, pb = alternating(paths, env, COLD_BLOCKS,
                             cold(COLD_PRESSES // COLD_BLOCKS))
    limits = (("median", median, PRESS_MEDIAN_MS[library]),
              ("99th percentile", lambda v: percentile(v, 99), PRESS_P99_MS))
    for what, f, limit in limits:
        d = f(pp) - f(pb)
        rows.append(("blitpane (b) press to pixels, %s, %s, %s" % (how, what, library),
                     duration(f(pp)), duration(f(pb)), ("+" if d >= 0 else "") + duration(d),
                     target(limit, d / 1e3, "≤ +%g ms" % limit)))


WHERE = {"X11": "X11", "headless": "headless (dummy driver)",
         "Wayland": "native Wayland (weston)", "text": "text driver (caca)",
         "sway": "native Wayland (sway, floating)",
         "kwin": "native Wayland (kwin)"}


def probed(paths, env, *words):
    """The CPU seconds, wall seconds and wake-ups that the probe, told
    WORDS, finds of blitpane and of the baseline, by name."""
    return {name: tuple(map(float, probe(paths, env, *words, paths[name])[0]))
            for name in ("blitpane", "panebase")}


def shares(figures):
    """The CPU percent and wake-ups a second of blitpane and of the
    baseline, from FIGURES by name (see probed)."""
    return [(cpu * 100 / wall, wakeups / wall)
            for cpu, wall, wakeups in (figures["blitpane"],
                                       figures["panebase"])]


def rest_rows(paths, env, where, library, rows, measured=None):
    """CPU and wake-ups at rest, beside the never-blocking baseline's;
    MEASURED: what the probe found, where xprobe cannot reach."""
    command = "headless" if where == "headless" else "idle"
    (cpu, wakeups), (busy, base_wakeups) = shares(
        measured or probed(paths, env, command, str(REST_SECONDS)))
    label = "blitpane (d) at rest, %s, %%s, %s" % (WHERE[where], library)
    rows.append((label % ("CPU over %g s" % REST_SECONDS),
                 "%.3f %%" % cpu, "%.1f %% (never blocks)" % busy,
                 "%.5f" % (cpu / busy),
                 target(REST_CPU_PERCENT[where], cpu,
                        "≤ %g %% (floor 0)" % REST_CPU_PERCENT[where])))
    limit = REST_WAKEUPS.get(where)
    rows.append((label % "wake-ups per second",
                 "%.1f /s" % wakeups, "%.1f /s (never sleeps)" % base_wakeups,
                 "%+.1f /s" % (wakeups - base_wakeups),
                 "—" if limit is None else target(limit, wakeups, "≤ %g /s" % limit)))


def bench_blitpane_headless(paths, library, rows):
    note("blitpane %s: at rest, headless" % library)
    env = environment(library, SDL_VIDEODRIVER="dummy")
    rest_rows(paths, env, "headless", library, rows)


def bench_blitpane_display(paths, display, library, rows):
    env = environment(library, DISPLAY=display)
    program, baseline = paths["blitpane"], paths["panebase"]

    note("blitpane %s: start to ramp" % library)
    starts = ([], [])
    for block in range(STARTS // 3):
        for which, argv in ((0, program), (1, baseline)):
            starts[which].extend(
                float(r[0]) for r in probe(paths, env, "start", "3", argv))
    sp, sb = median(starts[0]), median(starts[1])
    rows.append(("blitpane (a) start to ramp, %s" % library,
                 "%.1f ms" % (sp / 1e3), "%.1f ms" % (sb / 1e3), "%.2f" % (sp / sb), "—"))

    for how in ("back to back", "cold"):
        note("blitpane %s: press to pixels, %s" % (library, how))
        press_rows(paths, env, library, rows, how)

    note("blitpane %s: bytes per stamp" % library)
    with tempfile.NamedTemporaryFile("r", suffix=".log") as log:
        logged = environment(library, [paths["sdlfault"]], DISPLAY=display,
                             **recorder(log.name))
        probe(paths, logged, "clicks", "0,0", "320,240", "639,479", "--", program)
        lines = log.read().splitlines()
    depth = full = None
    stamps = []
    for line in lines:
        words = line.split()
        if words[0] == "SDL_SetVideoMode" and words[-4] == "screen":
            depth = int(words[-3].split("x")[2])
        elif words[0] == "SDL_UpdateRect" and words[2:] == ["0", "0", "0", "0"]:
            full = 640 * 480 * (depth + 7) // 8
        elif words[0] in ("SDL_UpdateRect", "SDL_UpdateRects"):
            for rect in (words[3:] if words[0] == "SDL_UpdateRects" else
                         [",".join(words[2:6])]):
                x, y, w, h = map(int, rect.split(","))
                stamps.append(w * h * ((depth + 7) // 8))
    if full is None or len(stamps) != 3:
        fail("blitpane %s: expected one full update and three stamps:\n%s"
             % (library, "\n".join(lines)))
    rows.append(("blitpane (d) bytes per stamp, largest of 3, %s" % library,
                 "%d B" % max(stamps), "%d B (full screen)" % full,
                 "%.4f" % (max(stamps) / full), "—"))

    note("blitpane %s: at rest on X11" % library)
    rest_rows(paths, env, "X11", library, rows)


def bench_paint(paths, rows):
    note("blitpane: backdrop paint")
    env = environment(CLASSIC)
    results = collections.defaultdict(list)
    for _ in range(PAINT_RUNS):
        out = subprocess.run([paths["paintbench"], str(PAINT_FRAMES)], env=env,
                             stdout=subprocess.PIPE, text=True, check=True).stdout
        for line in out.splitlines():
            bits, size, paint, fill = line.split()
            results[(int(bits), int(size))].append((float(paint), float(fill)))
    for (bits, size), values in sorted(results.items()):
        paint = median(v[0] for v in values)
        fill = median(v[1] for v in values)
        rows.append(("blitpane (c) backdrop paint, %d-bit, %d bytes, classic" % (bits, size),
                     "%.1f µs" % (paint / 1e3), "%.1f µs (memset)" % (fill / 1e3),
                     "%.2f" % (paint / fill), "—"))


def off_x11_press_rows(where, library, rows, pp, pb):
    for what, p, limit in OFF_X11_PRESS_MS:
        vp, vb = percentile(pp, p), percentile(pb, p)
        d = vp - vb
        rows.append(("blitpane (b) press to %s, cold, %s, %s, %s" % (
            "output" if where == "text" else "pixels", what, WHERE[where],
            library), duration(vp), duration(vb),
            ("+" if d >= 0 else "") + duration(d),
            target(limit, d / 1e3, "≤ +%g ms" % limit)))


def key_exit_row(where, library, rows, kp, kb):
    limit = KEY_EXIT_P90_MS[where]
    vp, vb = percentile(kp, 90), percentile(kb, 90)
    rows.append(("blitpane (b) key press to exit, 90th percentile, %s, %s"
                 % (WHERE[where], library), duration(vp), duration(vb),
                 "%+.2f ms" % ((vp - vb) / 1e3),
                 target(limit, vp / 1e3, "≤ %g ms" % limit)))


def bench_blitpane_wayland(paths, rows, where="Wayland", make=Weston):
    """The compatibility library on native Wayland, in a compositor (MAKE
    starts it) nested in the X server; xprobe finds the surface on the root
    window."""
    library = COMPAT
    compositor = make()
    try:
        env = environment(library, DISPLAY=compositor.display,
                          XPROBE_PARK="%d,%d" % tuple(n - 1 for n in
                                                      compositor.output),
                          **compositor.settings())
        note("blitpane %s: press to pixels on Wayland" % library)
        pp, pb = alternating(paths, env, WAYLAND_BLOCKS,
                             cold(WAYLAND_PRESSES // WAYLAND_BLOCKS))
        off_x11_press_rows(where, library, rows, pp, pb)
        note("blitpane %s: key press to exit on Wayland" % library)
        kp, kb = ([float(r[0]) for r in probe(paths, env, "keyexit",
                                              str(KEY_EXITS), paths[name])]
                  for name in ("blitpane", "panebase"))
        key_exit_row(where, library, rows, kp, kb)
        note("blitpane %s: at rest on Wayland" % library)
        rest_rows(paths, env, where, library, rows)
    finally:
        compositor.stop()


def settled(pane):
    """Waits until the program in PANE has drawn its screen and rests."""
    if not pane.settle():
        fail("%s did not settle in its terminal" % pane.proc.args[0])


def press(pane, column, line):
    """Microseconds from a click, as the terminal reports it, to the
    program's first output after it."""
    t0 = time.perf_counter()
    pane.send(click(column, line))
    shown = pane.output_after(t0, 5)
    if shown is None:
        fail("no output after a click")
    return (shown - t0) * 1e6


def key_exit(pane):
    """Microseconds from a key press to the program's exit."""
    t0 = time.perf_counter()
    pane.send(b"a")
    try:
        status = pane.proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pane.close(0)
        fail("%s did not end at a key press" % pane.proc.args[0])
    elapsed = (time.perf_counter() - t0) * 1e6
    pane.close()
    if status != 0:
        fail("%s ended with status %d" % (pane.proc.args[0], status))
    return elapsed


def bench_blitpane_text(paths, rows):
    """The classic library's text driver in a terminal: a click reaches the
    program as the terminal's mouse sequence, and the stamp shows as its
    output."""
    library = CLASSIC
    env = environment(library, SDL_VIDEODRIVER="caca", TERM=TERM)
    presses, exits, rest = {}, {}, {}
    for name in ("blitpane", "panebase"):
        note("blitpane %s: the text driver, %s" % (library, name))
        gaps = random.Random(1)
        # Only the screen is timed: the libraries' warnings go elsewhere.
        pane = Terminal([paths[name]], env, stderr=subprocess.DEVNULL)
        settled(pane)
        rest[name] = proc.over(pane.proc.pid, REST_SECONDS)
        presses[name] = []
        columns, lines = SIZE
        for _ in range(TEXT_PRESSES):
            time.sleep(gaps.uniform(0.15, 0.3))
            presses[name].append(press(pane, gaps.randrange(columns),
                                       gaps.randrange(lines)))
        settled(pane)
        key_exit(pane)
        exits[name] = []
        for _ in range(KEY_EXITS):
            pane = Terminal([paths[name]], env, stderr=subprocess.DEVNULL)
            settled(pane)
            exits[name].append(key_exit(pane))
    off_x11_press_rows("text", library, rows, presses["blitpane"],
                       presses["panebase"])
    key_exit_row("text", library, rows, exits["blitpane"], exits["panebase"])
    rest_rows(paths, env, "text", library, rows, measured=rest)


def bench_blitpane_rate(paths, display, rows):
    """The classic library shows a drawing at once: presses cost it only
    their drawing."""
    library = CLASSIC
    env = environment(library, DISPLAY=display)
    note("blitpane %s: %d presses a second" % (library, RATE))
    (cpu, wakeups), (busy, base_wakeups) = shares(
        probed(paths, env, "rate", str(RATE), str(RATE_SECONDS)))
    rows.append(("blitpane (d) %d presses a second on X11, CPU over %g s, %s"
                 % (RATE, RATE_SECONDS, library), "%.2f %%" % cpu,
                 "%.1f %% (never blocks)" % busy, "%.5f" % (cpu / busy),
                 target(RATE_CPU_PERCENT, cpu, "≤ %g %%" % RATE_CPU_PERCENT)))
    rows.append(("blitpane (d) %d presses a second on X11, wake-ups per "
                 "second, %s" % (RATE, library), "%.1f /s" % wakeups,
                 "%.1f /s (never sleeps)" % base_wakeups,
                 "%+.1f /s" % (wakeups - base_wakeups), "—"))


def main():
    if len(sys.argv) != 1:
        print("usage: run.py", file=sys.stderr)
        sys.exit(2)
    why = missing("valgrind", *TOOLS)
    if why:
        fail(why)
    for library in LIBRARIES:
        if found(library) is None:
            fail("the benchmarks compare both libraries, and the %s library "
                 "is not here" % library)
    paths = PATHS

    rows, notes = [], []
    bench_trackdeck(paths, rows, notes)
    server = Xvfb()
    try:
        for library in LIBRARIES:
            bench_blitpane_display(paths, server.display, library, rows)
        bench_blitpane_rate(paths, server.display, rows)
    finally:
        server.stop()
    for library in LIBRARIES:
        bench_blitpane_headless(paths, library, rows)
    bench_blitpane_wayland(paths, rows)
    # sway floats the window at its own size, so that xprobe finds it.
    for where, make in (("sway", lambda: desktops.Sway(floating=True)),
                        ("kwin", desktops.Kwin)):
        if desktops.missing(where):
            note("blitpane: no bench on %s: %s" % (where,
                                                   desktops.missing(where)))
        else:
            bench_blitpane_wayland(paths, rows, where, make)
    bench_blitpane_text(paths, rows)
    bench_paint(paths, rows)

    print("| benchmark | program | baseline | ratio or difference | target |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| %s |" % " | ".join(row))
    print()
    print("Where trackdeck's extra instructions go:")
    print()
    for line in notes:
        print("- " + line)


if __name__ == "__main__":
    main()
