# SPDX-License-Identifier: MIT
"""What every test suite shares, and the benchmarks use: the built programs
and tools, the two libraries and the environment of a run on each, the
tally of checks and the rows chosen, the skip status and the tools a script
needs, the call recorder, what /proc tells of a run, the virtual drives,
the printed lines as patterns, memcheck, the X server, a weston and a
terminal, and blitpane's runs and the picture they must show."""
import signal

# A test started where these signals are ignored (autopkgtest, a script's
# background job) would pass that on, and the programs rightly keep an
# ignored signal ignored: their runs start with the defaults, as from a
# terminal, and the rows that ignore one say so.
for _sig in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
    if signal.getsignal(_sig) == signal.SIG_IGN:
        signal.signal(_sig, signal.SIG_DFL)
