#!/usr/bin/env python3
"""Draws the application icon (a dark rounded tile holding a camera lens in the studio's link
blue, with two offset pupils for the stereo pair) at the sizes the desktop asks for, and writes
them as PNG files beside this script.

Run it again after changing the picture; the PNGs are committed."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "utilities", "resources"))

import pictures  # noqa: E402  (found through the path above)

SIZES = (32, 64, 128, 256)
SAMPLES = 4  # per axis, for smooth edges


def over(top, bottom):
    """Porter-Duff over of two straight-alpha colours with components 0..1."""
    ta, ba = top[3], bottom[3]
    a = ta + ba * (1 - ta)
    if a == 0:
        return (0, 0, 0, 0)
    return tuple((top[i] * ta + bottom[i] * ba * (1 - ta)) / a for i in range(3)) + (a,)


def shade(u, v):
    """Colour of the point (u, v) of the unit square, straight alpha, 0..1."""
    colour = (0, 0, 0, 0)
    # Tile: rounded square with a vertical dark gradient.
    r = 0.18
    dx = max(abs(u - 0.5) - (0.5 - r), 0)
    dy = max(abs(v - 0.5) - (0.5 - r), 0)
    if math.hypot(dx, dy) <= r - 0.02:
        g = 0.24 - 0.14 * v
        colour = (g, g, g, 1)
    d = math.hypot(u - 0.5, v - 0.52)
    # Lens barrel and its blue ring.
    if d <= 0.34:
        colour = over((0.05, 0.05, 0.06, 1), colour)
    if 0.27 <= d <= 0.32:
        colour = over((0.0, 0.623, 0.875, 1), colour)
    # The stereo pair: two pupils, the left one warmer.
    for cx, tint in ((0.43, (0.85, 0.35, 0.25)), (0.57, (0.25, 0.75, 0.85))):
        if math.hypot(u - cx, v - 0.52) <= 0.11:
            colour = over(tint + (0.85,), colour)
    # Highlight.
    if math.hypot(u - 0.40, v - 0.42) <= 0.035:
        colour = over((1, 1, 1, 0.8), colour)
    return colour


def pixel_for(size):
    smooth = pictures.supersampled(shade, size, size, SAMPLES)
    return lambda x, y: tuple(c * 255 for c in smooth(x, y))


if __name__ == "__main__":
    for size in SIZES:
        pictures.write_png(os.path.join(HERE, "ZorviQuorbeamStudio_%d.png" % size), size, size, pixel_for(size))
