# SPDX-License-Identifier: MIT
"""What every test suite shares: the built programs and tools, the two
libraries and the environment of a run on each, the tally of checks, the
call recorder, the virtual drives, the printed lines as patterns, memcheck,
the X server, and blitpane's runs and the picture they must show."""
