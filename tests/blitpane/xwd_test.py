#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The screen reader (lib.xserver.read_xwd) on xwd dumps of each layout an
X server may send: either byte order, 24 and 32 bits with the colours in
either place, 8 bits through a colormap; any other layout is refused with
a message that names it.  The dumps are made here, two pixels wide: the
servers of this machine send one byte order alone."""
import sys

from lib import tally
from lib.xserver import XWD_COLOR, XWD_HEADER, read_xwd

PIXELS = [(0x12, 0x34, 0x56), (0xfe, 0x01, 0x80)]
WANT = [(bytes([0x12, 0xfe]), bytes([0x34, 0x01]), bytes([0x56, 0x80]))]
RGB = (0xff0000, 0xff00, 0xff)
BGR = (0xff, 0xff00, 0xff0000)


def dump(bpp, byte_order, masks, pixels, colors=(), pixmap_format=2):
    """An xwd dump of one row of PIXELS (values), padded to 4 bytes, with
    the colormap COLORS of (pixel, red, green, blue) 16-bit entries."""
    size = bpp // 8
    order = "little" if byte_order == 0 else "big"
    row = b"".join(p.to_bytes(size, order) for p in pixels)
    row += bytes(-len(row) % 4)
    header = XWD_HEADER.pack(
        XWD_HEADER.size + 4, 7, pixmap_format, 24, len(pixels), 1, 0,
        byte_order, 32, byte_order, 32, bpp, len(row), 4, *masks, 8,
        len(colors), len(colors))
    cmap = b"".join(XWD_COLOR.pack(*c) for c in colors)
    return header + b"name" + cmap + row


def value(rgb, masks):
    """The pixel value of RGB with the colour bytes at MASKS."""
    return sum(c * (m & -m) for c, m in zip(rgb, masks))


def read_back(opts, name, data):
    tally.check(name, read_xwd(data, (0, 0), 2, 1), WANT)


def refused(opts, name, data, named):
    try:
        read_xwd(data, (0, 0), 2, 1)
        said = "read"
    except RuntimeError as e:
        said = named if named in str(e) else str(e)
    tally.check(name + ": refused, and the message names it", said, named)


def layouts():
    """The rows of the layouts read: both depths, both byte orders, red
    high and low; then 8 bits through a colormap."""
    rows = []
    for bpp in (24, 32):
        for byte_order, order in ((0, "LSBFirst"), (1, "MSBFirst")):
            for masks, place in ((RGB, "red high"), (BGR, "red low")):
                name = "%d bits, %s, %s" % (bpp, order, place)
                data = dump(bpp, byte_order, masks,
                            [value(p, masks) for p in PIXELS])
                rows.append(tally.Row(name, read_back, (name, data)))
    colors = [(7, 0x1200, 0x3400, 0x5600), (9, 0xfe00, 0x0100, 0x8000)]
    name = "8 bits through the colormap"
    return rows + [tally.Row(name, read_back, (name, dump(
        8, 1, (0, 0, 0), [7, 9], colors)))]


# The layouts refused: what, the dump, and what the message must name.
REFUSED = [
    ("16 bits", dump(16, 0, (0xf800, 0x7e0, 0x1f), [0, 0]),
     "16 bits per pixel"),
    ("a byte order that is neither", dump(32, 2, RGB, [0, 0]), "byte order 2"),
    ("colours across bytes", dump(32, 0, (0xff0, 0xf00f, 0xf0000), [0, 0]),
     "masks 0xff0"),
    ("XYPixmap", dump(32, 0, RGB, [0, 0], pixmap_format=1), "format 1"),
]


def main():
    opts = tally.options(library=False)
    tally.run(opts, layouts() + [tally.Row(what, refused, (what, data, named))
                                 for what, data, named in REFUSED])
    return tally.report()


if __name__ == "__main__":
    sys.exit(main())
