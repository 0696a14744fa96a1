#!/usr/bin/env python3
"""Draws the storyboard timeline's icons (track headers, audio on/off/disabled, title and music
entries, template badges) at the standard and the doubled size, and writes them as PNG files
beside this script under the names the timeline asks for: <stem>_<width>x<height>.png.

Run it again after changing an icon; the PNGs are committed."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "utilities", "resources"))

import pictures  # noqa: E402  (found through the path above)


def write_png(name, width, height, pixel):
    """pixel(u, v) -> (r, g, b, a): u, v in 0..1 at the sample point, v downwards."""
    # Four samples a pixel keep the edges smooth at both sizes.
    pictures.write_png(os.path.join(HERE, "%s_%dx%d.png" % (name, width, height)), width, height,
                       pictures.supersampled(pixel, width, height, 2))


CLEAR = (0, 0, 0, 0)
LIGHT = (200, 200, 200, 255)
DIM = (120, 120, 120, 255)
RED = (220, 50, 40, 255)
AMBER = (240, 190, 20, 255)


def inside_rect(u, v, x0, y0, x1, y1):
    return x0 <= u <= x1 and y0 <= v <= y1


def film(u, v):
    """A strip of film: a frame with sprocket holes along top and bottom."""
    if not inside_rect(u, v, 0.04, 0.06, 0.96, 0.94):
        return CLEAR
    if inside_rect(u, v, 0.04, 0.22, 0.96, 0.78):
        return LIGHT if not inside_rect(u, v, 0.14, 0.3, 0.86, 0.7) else (90, 90, 90, 255)
    hole = (u * 6) % 1.0
    return CLEAR if 0.3 < hole < 0.7 else LIGHT


def letter_t(u, v):
    """A capital T with a text line under it."""
    if inside_rect(u, v, 0.15, 0.1, 0.85, 0.28) or inside_rect(u, v, 0.41, 0.1, 0.59, 0.72):
        return LIGHT
    if inside_rect(u, v, 0.15, 0.8, 0.85, 0.9):
        return DIM
    return CLEAR


def note(u, v):
    """A musical note: a round head and a stem."""
    if math.hypot((u - 0.38) / 0.3, (v - 0.78) / 0.2) <= 1.0:
        return LIGHT
    if inside_rect(u, v, 0.58, 0.08, 0.74, 0.8):
        return LIGHT
    if inside_rect(u, v, 0.58, 0.08, 0.95, 0.22):
        return LIGHT
    return CLEAR


def speaker(u, v, waves, cross=False, colour=LIGHT):
    body = inside_rect(u, v, 0.1, 0.38, 0.3, 0.62) or (0.3 <= u <= 0.52 and abs(v - 0.5) <= 0.12 + (u - 0.3) * 1.2)
    if body:
        return colour
    if waves:
        d = math.hypot(u - 0.5, v - 0.5)
        if u > 0.58 and (abs(d - 0.2) < 0.04 or abs(d - 0.34) < 0.04) and abs(v - 0.5) < (u - 0.5) * 1.6:
            return colour
    if cross:
        if (abs((u - 0.6) - (v - 0.3)) < 0.06 or abs((u - 0.6) - (0.7 - v)) < 0.06) and inside_rect(u, v, 0.6, 0.3, 1.0, 0.7):
            return RED
    return CLEAR


def disabled(u, v):
    p = speaker(u, v, True, colour=DIM)
    if abs(u - v) < 0.07:
        return RED
    return p


def badge(u, v, mark):
    """A round badge with an exclamation mark or a cross."""
    d = math.hypot(u - 0.5, v - 0.5)
    if d > 0.46:
        return CLEAR
    if d > 0.4:
        return (40, 40, 40, 255)
    colour = AMBER if mark == "!" else RED
    if mark == "!":
        if inside_rect(u, v, 0.44, 0.2, 0.56, 0.6) or math.hypot(u - 0.5, v - 0.74) < 0.07:
            return (30, 30, 30, 255)
    else:
        if (abs(u - v) < 0.07 or abs(u - (1 - v)) < 0.07) and 0.25 < u < 0.75:
            return (255, 255, 255, 255)
    return colour


ICONS = [
    ("VideoTrackHeaderIcon", (25, 17), film),
    ("TitleTrackHeaderIcon", (29, 21), letter_t),
    ("AudioTrackHeaderIcon", (13, 20), note),
    ("AudioOnIcon", (16, 16), lambda u, v: speaker(u, v, True)),
    ("AudioOffIcon", (16, 16), lambda u, v: speaker(u, v, False, cross=True)),
    ("AudioDisabledIcon", (16, 16), disabled),
    ("TrackAudioEntryIcon", (12, 12), note),
    ("TrackTitleEntryIcon", (12, 12), letter_t),
    ("TemplateRestrictionReplacementRequiredBadge", (32, 32), lambda u, v: badge(u, v, "!")),
    ("TemplateRestrictionReplacementInvalidBadge", (32, 32), lambda u, v: badge(u, v, "x")),
]

if __name__ == "__main__":
    for name, (w, h), draw in ICONS:
        for scale in (1, 2):
            write_png(name, w * scale, h * scale, draw)
