# SPDX-License-Identifier: MIT
"""The lines a program prints, as patterns that its runs are checked by."""
import re


def pattern(text, *fields):
    """TEXT, one line of a texts.py, as a pattern: its %... fields match, in
    turn, the patterns FIELDS, and past them a count (%d) or any text (%s)."""
    parts = re.split(r"(%s|%d|%02d)", text.rstrip("\n"))
    out, field = [], iter(fields)
    for n, part in enumerate(parts):
        if n % 2 == 0:
            out.append(re.escape(part))
        else:
            out.append(next(field, r".+" if part == "%s" else r"\d+"))
    return re.compile("".join(out) + r"\Z")
