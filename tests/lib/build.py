# SPDX-License-Identifier: MIT
"""The built programs and tools, from the paths.json that CMake writes into
the build tree; SDLTEST_PATHS names it.  SDLTEST_INSTALLED names a folder
whose programs are tested instead of the built ones (the package's)."""
import json
import os

with open(os.environ["SDLTEST_PATHS"]) as f:
    PATHS = json.load(f)
if os.environ.get("SDLTEST_INSTALLED"):
    for program in ("trackdeck", "blitpane"):
        PATHS[program] = os.path.join(os.environ["SDLTEST_INSTALLED"], program)
