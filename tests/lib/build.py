# SPDX-License-Identifier: MIT
"""The built programs and tools, from the paths.json that CMake writes into
the build tree; SDLTEST_PATHS names it."""
import json
import os

with open(os.environ["SDLTEST_PATHS"]) as f:
    PATHS = json.load(f)
