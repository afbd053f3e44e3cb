#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Ten thousand presses queued behind a key press are all stamped.

blitpane is held with SIGSTOP while XTest (through xpresses) makes a key
press and then the presses, each at a place of its own; after SIGCONT every press must be
stamped, in order, before the key press ends the run.
"""
import os
import random
import subprocess
import signal
import sys

sys.dont_write_bytecode = True
import blitpane_test as bt
import harness


def main():
    opts = harness.options(("--xpresses", dict(required=True)),
                           ("--presses", dict(type=int, default=10000)))

    rng = random.Random(10000)
    places = [(rng.randrange(640), rng.randrange(480))
              for _ in range(opts.presses)]
    server = harness.Xvfb()
    try:
        run, (ox, oy) = bt.start_on_screen(opts, server.display, [])
        try:
            run.proc.send_signal(signal.SIGSTOP)
            # xpresses ends once the server has made every event.
            made = subprocess.run(
                [opts.xpresses], check=True, capture_output=True, text=True,
                env=dict(os.environ, DISPLAY=server.display),
                input="".join("%d %d\n" % (ox + px, oy + py)
                              for px, py in places)).stdout
            harness.check("xpresses made every press", made,
                          "%d\n" % len(places))
            run.proc.send_signal(signal.SIGCONT)
            # Each stamp is a round trip to the server: slow on a busy machine.
            status, out, err, lines = run.finish(timeout=600)
        finally:
            run.kill()
    finally:
        server.stop()

    stamps = [l for l in lines if l.startswith("SDL_UpdateRects")]
    want = ["SDL_UpdateRects screen 1 " + bt.clipped(px, py)
            for px, py in places]
    lost = len(want) - len(stamps)
    first_wrong = next((i for i, (a, b) in enumerate(zip(stamps, want))
                        if a != b), None)
    harness.check("%d presses queued behind a key press: %d stamped"
             % (len(want), len(stamps)),
             (status, out, err, lost, first_wrong, lines[-2:]),
             (0, "", "", 0, None, ["SDL_FreeSurface surf2", "SDL_Quit"]))
    return harness.report()


if __name__ == "__main__":
    sys.exit(main())
