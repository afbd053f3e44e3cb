# SPDX-License-Identifier: MIT
"""A private X server (Xvfb), commands on it, its windows, a window manager
(openbox) on it, and its screen read back."""
import contextlib
import os
import re
import struct
import subprocess

from lib.libraries import clean
from lib.tally import wait_for


class Xvfb:
    def __init__(self, depth=24, size=(1024, 768)):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0",
             "%dx%dx%d" % (size + (depth,)), "-nolisten", "tcp", "-noreset"],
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


@contextlib.contextmanager
def serving(depth=24):
    """A private Xvfb of DEPTH for the block, which gets its display."""
    server = Xvfb(depth=depth)
    try:
        yield server.display
    finally:
        server.stop()


def run_on(display, *command, input=None):
    """The output of COMMAND run on DISPLAY, fed INPUT; it must succeed."""
    return subprocess.run(list(command), check=True, capture_output=True,
                          text=True, env=clean(DISPLAY=display), input=input
                          ).stdout


def pointer_reaches(display, place, what):
    """Waits until DISPLAY's pointer stands at PLACE, the last of the input
    just made: then the server has made WHAT, the input before it."""
    wait_for(lambda: run_on(display, "xdotool", "getmouselocation")
             .startswith("x:%d y:%d " % place), what)


def key_press(display, at=None):
    """A key pressed and released on DISPLAY, which ends blitpane; the
    pointer moved to AT first, when given, for a compositor gives the key
    to the window under the pointer."""
    moves = ["mousemove", str(at[0]), str(at[1])] if at else []
    run_on(display, "xdotool", *moves, "key", "a")


def query(display, *command):
    """The output of COMMAND run on DISPLAY, whether it succeeds or not."""
    return subprocess.run(list(command), capture_output=True, text=True,
                          env=clean(DISPLAY=display)).stdout


def client(display, *command):
    """A program started on DISPLAY, its output discarded, left running."""
    return subprocess.Popen(list(command), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL,
                            env=clean(DISPLAY=display))


def windows(display):
    return run_on(display, "xwininfo", "-root", "-children")


def find_window(display, size="640x480"):
    """The origin of the mapped top-level window of SIZE, or None."""
    for m in re.finditer(r"^\s*(0x[0-9a-f]+) .*\s%s\+-?\d+\+-?\d+"
                         r"\s+\+(-?\d+)\+(-?\d+)$" % size, windows(display),
                         re.M):
        # A window of an earlier run may be gone by now.
        info = query(display, "xwininfo", "-id", m.group(1))
        if "IsViewable" in info:
            return int(m.group(2)), int(m.group(3))
    return None


def window_name(display, size="640x480"):
    m = re.search(r'^\s*0x[0-9a-f]+ ("[^"]*"|\(has no name\)).*\s%s\+' % size,
                  windows(display), re.M)
    return m and m.group(1)


def grab(display, origin, width=640, height=480):
    """The area at ORIGIN as rows of (red, green, blue) planes."""
    data = subprocess.run(["xwd", "-root", "-silent"], check=True,
                          capture_output=True, env=clean(DISPLAY=display)
                          ).stdout
    return read_xwd(data, origin, width, height)


def listed(display):
    """The window manager's list of the windows it manages."""
    return query(display, "wmctrl", "-l")


def manages(display):
    """Whether the window manager manages a window mapped now.  One mapped
    while it starts up can go unmanaged for good, so each try is a new one."""
    probe = client(display, "xclock")
    try:
        wait_for(lambda: re.search(r" xclock$", listed(display), re.M),
                 "xclock under the window manager", timeout=3)
        return True
    except TimeoutError:
        return False
    finally:
        probe.kill()
        probe.wait()


@contextlib.contextmanager
def window_manager(display):
    """openbox on DISPLAY for the block, once it manages windows: the block
    gets its process."""
    manager = client(display, "openbox")
    try:
        # It answers before it manages windows, and the library waits for
        # ever for a window it does not map.
        wait_for(lambda: manages(display), "the window manager")
        yield manager
    finally:
        manager.kill()
        manager.wait()


def managed_origin(display, name):
    """Where the mapped window NAME shows its inside, on the root window,
    or None while there is none."""
    found = query(display, "xdotool", "search", "--onlyvisible", "--name",
                  "^%s$" % name).split()
    if not found:
        return None
    info = run_on(display, "xwininfo", "-id", found[0])
    return tuple(int(re.search(r"Absolute upper-left %s: +(-?\d+)" % axis,
                               info).group(1)) for axis in "XY")


# An xwd dump's header is big-endian whatever the machine; its pixels are in
# the byte order the header gives, the X server's own.
XWD_HEADER = struct.Struct(">20I")
XWD_COLOR = struct.Struct(">IHHHxx")
Z_PIXMAP = 2


def mask_byte(mask, size, byte_order):
    """Which byte of a pixel of SIZE bytes, in BYTE_ORDER, holds the colour
    of MASK, or None when MASK is not one whole byte of it."""
    for k in range(size):
        if mask == 0xff << 8 * k:
            return k if byte_order == 0 else size - 1 - k
    return None


def read_xwd(data, origin, width, height):
    """The area at ORIGIN of the xwd dump DATA as rows of (red, green, blue)
    planes, the pixels read as the dump's header lays them out."""
    (header_size, _, pixmap_format, _, _, _, _, byte_order, _, _, _, bpp,
     bytes_per_line, _, rmask, gmask, bmask, _, _, ncolors) = \
        XWD_HEADER.unpack_from(data)
    start = header_size + ncolors * XWD_COLOR.size
    ox, oy = origin
    rows = []
    if pixmap_format == Z_PIXMAP and bpp == 8:
        # An 8-bit screen shows each pixel through the installed colormap.
        planes = [bytearray(256) for _ in range(3)]
        for k in range(ncolors):
            pixel, *rgb = XWD_COLOR.unpack_from(
                data, header_size + XWD_COLOR.size * k)
            for plane, value in zip(planes, rgb):
                plane[pixel & 0xff] = value >> 8
        for y in range(height):
            at = start + (oy + y) * bytes_per_line + ox
            line = data[at:at + width]
            rows.append(tuple(line.translate(p) for p in planes))
        return rows
    size = bpp // 8
    offsets = [mask_byte(m, size, byte_order) for m in (rmask, gmask, bmask)]
    if pixmap_format != Z_PIXMAP or bpp not in (24, 32) or \
            byte_order not in (0, 1) or None in offsets:
        raise RuntimeError(
            "cannot read the screen's dump: format %d, %d bits per pixel, "
            "byte order %d, masks %#x %#x %#x; read are ZPixmap dumps of 8 "
            "bits through a colormap, or of 24 or 32 bits with one byte "
            "for each colour, in either byte order (0 or 1)"
            % (pixmap_format, bpp, byte_order, rmask, gmask, bmask))
    for y in range(height):
        at = start + (oy + y) * bytes_per_line + ox * size
        line = data[at:at + width * size]
        rows.append(tuple(line[k::size] for k in offsets))
    return rows
