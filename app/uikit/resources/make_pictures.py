#!/usr/bin/env python3
"""Draws the UI kit's small pictures (pop-up caps and fill, scroller knob and slot, timeline
bar and pointer, bin badges) and writes them as PNG files beside this script.

Run it again after changing a picture; the PNGs are committed."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "utilities", "resources"))

import pictures  # noqa: E402  (found through the path above)


def write_png(name, width, height, pixel):
    pictures.write_png(os.path.join(HERE, name + ".png"), width, height, pixel)


def lerp(a, b, t):
    return a + (b - a) * t


def grey(v, a=255):
    return (v, v, v, a)


def vertical(top, bottom, height):
    return lambda y: lerp(top, bottom, y / max(1, height - 1))


def rounded_alpha(x, y, w, h, r, left, right):
    """Alpha of a pixel of a rectangle whose left and/or right corners are rounded by r."""
    cx = None
    if left and x < r:
        cx = r - 0.5
    if right and x >= w - r:
        cx = w - r - 0.5
    if cx is None:
        return 255
    cy = r - 0.5 if y < r else (h - r - 0.5 if y >= h - r else None)
    if cy is None:
        return 255
    d = math.hypot(x - cx, y - cy)
    return 255 * max(0.0, min(1.0, r - d + 0.5))


# Pop-up bezel: 20 points high, left and right caps 6 wide, fill 1 wide; N normal, P pressed.
POPUP_H = 20
for state, (top, bottom) in {"N": (74, 46), "P": (46, 30)}.items():
    shade = vertical(top, bottom, POPUP_H)
    write_png("DarkPopupFill" + state, 1, POPUP_H, lambda x, y: grey(shade(y)))
    write_png("DarkPopupLeft" + state, 6, POPUP_H,
              lambda x, y: grey(shade(y), rounded_alpha(x, y, 6, POPUP_H, 4, True, False)))

    def right(x, y, shade=shade):
        # The right cap carries the pop-up's small double arrow.
        v = shade(y)
        if 1 <= x <= 3 and (abs(y - 7) <= (3 - x) // 1 and y <= 8 or abs(y - 12) <= (3 - x) and y >= 11):
            v = 200
        return grey(v, rounded_alpha(x, y, 6, POPUP_H, 4, False, True))
    write_png("DarkPopupRight" + state, 6, POPUP_H, right)

# Dark scroller: 15 wide; knob caps 6 high, fill 1 high; slot caps 4 high, fill 1 high.
W = 15


def knob_alpha(x):
    return 255 if 3 <= x <= 11 else 0


write_png("knob_top", W, 6, lambda x, y: grey(110, knob_alpha(x) * min(1.0, (y + 1) / 4)))
write_png("knob_bg", W, 1, lambda x, y: grey(110, knob_alpha(x)))
write_png("knob_bottom", W, 6, lambda x, y: grey(110, knob_alpha(x) * min(1.0, (6 - y) / 4)))
write_png("slottop_15", W, 4, lambda x, y: grey(22 if 2 <= x <= 12 else 12))
write_png("slotbg_15", W, 1, lambda x, y: grey(22 if 2 <= x <= 12 else 12))
write_png("slotbbottom_15", W, 4, lambda x, y: grey(22 if 2 <= x <= 12 else 12))

# Timeline slider: bar 6 high (unselected grey, selected orange), pointer 18 x 18.
write_png("timelineBG_unselected", 1, 6, lambda x, y: grey(lerp(70, 50, y / 5)))
write_png("timelineBG_selected", 1, 6, lambda x, y: (lerp(255, 230, y / 5), lerp(42, 38, y / 5), 0, 255))


def pointer(x, y):
    # A downward triangle over a short stem.
    if y < 10:
        half = (10 - y) * 0.8
        inside = abs(x + 0.5 - 9) <= half
    else:
        inside = 8 <= x <= 9
    return grey(235, 255 if inside else 0)


write_png("timeline_pointer_2", 18, 18, pointer)

# Bin badges, 16 x 16, white on transparent.


def video_icon(x, y):
    body = 1 <= x <= 10 and 4 <= y <= 11
    lens = 11 <= x <= 14 and abs(y - 7.5) <= (x - 10) * 0.9
    return grey(240, 255 if body or lens else 0)


def timelapse_icon(x, y):
    d = math.hypot(x - 7.5, y - 7.5)
    ring = 5.5 <= d <= 7
    hands = (x in (7, 8) and 3 <= y <= 8) or (y in (7, 8) and 7 <= x <= 11)
    return grey(240, 255 if ring or hands else 0)


def audio_icon(x, y):
    head = math.hypot(x - 5, y - 12) <= 2.5
    stem = x in (7, 8) and 2 <= y <= 12
    flag = 8 <= x <= 12 and 2 <= y <= 4
    return grey(240, 255 if head or stem or flag else 0)


write_png("videoICON", 16, 16, video_icon)
write_png("timelapseICON", 16, 16, timelapse_icon)
write_png("mini_audio_icon", 16, 16, audio_icon)
