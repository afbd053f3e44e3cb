# SPDX-License-Identifier: MIT
"""screen.py OX OY [-o FILE] X,Y ...: prints the red value of each pixel X,Y
of blitpane's 640x480 window, whose origin on the screen of $DISPLAY is
OX,OY, all read from one dump of the screen; with -o, that window is also
saved as the PNG file FILE.  The dump is read by the tests' own reader."""
import os
import struct
import sys
import zlib

from lib.xserver import grab

WIDTH, HEIGHT = 640, 480


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + \
        struct.pack(">I", zlib.crc32(body))


def write_png(path, rows):
    """ROWS of (red, green, blue) planes as an 8-bit RGB PNG file."""
    raw = bytearray()
    for planes in rows:
        line = bytearray(3 * WIDTH)
        for k, plane in enumerate(planes):
            line[k::3] = plane
        # Each row starts with its filter type, 0: none.
        raw += b"\0" + line
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw))) +
                chunk(b"IEND", b""))


def main(args):
    origin = (int(args.pop(0)), int(args.pop(0)))
    png = None
    if args[:1] == ["-o"]:
        png = args[1]
        args = args[2:]
    rows = grab(os.environ["DISPLAY"], origin, WIDTH, HEIGHT)
    points = [[int(n) for n in point.split(",")] for point in args]
    print(" ".join(str(rows[y][0][x]) for x, y in points))
    if png:
        write_png(png, rows)


if __name__ == "__main__":
    main(sys.argv[1:])
