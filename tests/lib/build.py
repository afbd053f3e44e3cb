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


# ELF machine numbers and byte orders, as Debian names the architectures
# this package is tested on.
ARCHITECTURES = {(62, 1): "amd64", (3, 1): "i386", (183, 1): "arm64",
                 (40, 1): "armhf", (22, 2): "s390x", (21, 1): "ppc64el",
                 (243, 1): "riscv64"}


def elf_header(program):
    """The first bytes of the PROGRAM in PATHS, and its byte order."""
    with open(PATHS[program], "rb") as f:
        header = f.read(20)
    return header, "little" if header[5] == 1 else "big"


def architecture(program):
    """The architecture of the PROGRAM in PATHS, from its ELF header."""
    header, order = elf_header(program)
    return ARCHITECTURES.get(
        (int.from_bytes(header[18:20], order), header[5]), "unknown")


def byte_order(program):
    """The byte order of the PROGRAM in PATHS, and so of the pixels it
    writes: "little" or "big"."""
    return elf_header(program)[1]
