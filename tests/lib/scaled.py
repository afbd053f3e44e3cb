# SPDX-License-Identifier: MIT
"""blitpane's 640x480 screen as the compatibility library scales it into a
larger window (a tile, a full screen): the largest rectangle of its shape,
centred, with bars beside it.  What a point of the screen is on the
display, which points of the screen a pixel of the display shows, and
whether the display shows a picture so scaled."""
import math
import operator

SIZE = (640, 480)
SLACK = 2   # of a colour's 255: rounding in the scaling


class Viewport:
    """Where the screen is shown in the window at (x, y, width, height)."""

    def __init__(self, window):
        wx, wy, ww, wh = window
        w, h = SIZE
        if ww * h > wh * w:
            self.scale = wh / h
            vw, vh = math.floor(w * self.scale), wh
        else:
            self.scale = ww / w
            vw, vh = ww, math.floor(h * self.scale)
        self.x, self.y = wx + (ww - vw) // 2, wy + (wh - vh) // 2
        self.width, self.height = vw, vh

    def on_display(self, place):
        """The display pixel that shows the middle of the screen's PLACE."""
        return tuple(o + math.floor((p + 0.5) * self.scale)
                     for o, p in zip((self.x, self.y), place))

    def under(self, pixel):
        """The screen points, per axis, that display PIXEL shows."""
        return tuple(range(math.floor((p - o) / self.scale),
                           math.ceil((p + 1 - o) / self.scale))
                     for o, p in zip((self.x, self.y), pixel))


def bounds(want, spread=True):
    """The least and the most each screen pixel may show: under a filtered
    scaling (SPREAD) its own colour or one of its eight neighbours', give
    or take SLACK; else exactly its own.  WANT: a blitpane_runs.Picture."""
    planes = [[bytes(row[k]) for row in want.rows] for k in range(3)]
    if not spread:
        return planes, planes
    down = bytes(max(v - SLACK, 0) for v in range(256))
    up = bytes(min(v + SLACK, 255) for v in range(256))
    low = [[line.translate(down) for line in near(p, min)] for p in planes]
    high = [[line.translate(up) for line in near(p, max)] for p in planes]
    return low, high


def near(rows, pick):
    """ROWS with each value replaced by PICK of it and its neighbours."""
    out = []
    for y in range(len(rows)):
        line = bytes(map(pick, *rows[max(y - 1, 0):y + 2]))
        out.append(bytes(map(pick, line, line[:1] + line[:-1],
                             line[1:] + line[-1:])))
    return out


def differences(rows, viewport, want, limits, shown_at_most=8):
    """How many screen pixels the display ROWS (grabbed from its origin)
    show out of LIMITS, the bounds of WANT, and the first SHOWN_AT_MOST of
    them: (x, y, shown, wanted) each."""
    low, high = limits
    w, h = SIZE
    columns = operator.itemgetter(*[viewport.on_display((x, 0))[0]
                                    for x in range(w)])
    count, first = 0, []
    for y in range(h):
        row = rows[viewport.on_display((0, y))[1]]
        shown = [columns(plane) for plane in row]
        for k in range(3):
            lo, hi = low[k][y], high[k][y]
            # A value is never both below its least and above its most.
            out = 2 * w - sum(map(operator.le, lo, shown[k])) - \
                sum(map(operator.le, shown[k], hi))
            if not out:
                continue
            count += out
            for x in range(w):
                if len(first) < shown_at_most and \
                        not lo[x] <= shown[k][x] <= hi[x]:
                    first.append((x, y, tuple(p[x] for p in shown),
                                  tuple(p[x] for p in want.rows[y])))
            break
    return count, first
