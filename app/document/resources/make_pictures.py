#!/usr/bin/env python3
"""Draws the project window's pictures (the tutorials' first import step: camera files dropped on
the import list; their first edit step: a clip dragged from the edit bin onto a template's
storyboard; the edit bin's picture of a sound clip) and writes them as PNG files beside this
script.

Run it again after changing a picture; the PNGs are committed."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "utilities", "resources"))

import pictures  # noqa: E402  (found through the path above)


def write_png(name, width, height, pixel):
    pictures.write_png(os.path.join(HERE, name + ".png"), width, height, pixel)


def inside(x, y, left, top, right, bottom):
    return left <= x < right and top <= y < bottom


def import_step1(x, y):
    width, height = 600, 340
    # The ground: the window's dark grey, lighter towards the top.
    g = 38 + 22 * (1 - y / height)
    colour = (g, g, g, 255)
    # The import list: a panel of rows on the left.
    if inside(x, y, 40, 40, 300, 300):
        colour = (20, 20, 20, 255)
        row = (y - 48) // 36
        if 0 <= row < 7 and inside(x, y, 48, 48 + row * 36, 292, 48 + row * 36 + 30):
            shade = 72 if row != 2 else 110
            colour = (shade, shade, shade + (40 if row == 2 else 0), 255)
            if inside(x, y, 54, 54 + row * 36, 100, 72 + row * 36):
                colour = (150, 150, 150, 255)
    # A camera file on its way in, with an arrow pointing at the list.
    if inside(x, y, 430, 90, 520, 200):
        colour = (210, 210, 210, 255)
        if inside(x, y, 440, 100, 510, 150):
            colour = (0, 159, 223, 255)
    ay = 145
    if inside(x, y, 330, ay - 6, 410, ay + 6):
        colour = (0, 159, 223, 255)
    if 310 <= x < 340 and abs(y - ay) <= (x - 310) * 0.8:
        colour = (0, 159, 223, 255)
    return colour


def audio_bin_icon(x, y):
    width, height = 160, 90
    colour = (28, 28, 28, 255)
    # A sound wave across the middle, in the studio's blue.
    cy = height / 2
    amplitude = 30 * math.sin(math.pi * x / width) * abs(math.sin(x / 5.0))
    if 16 <= x < width - 16 and x % 4 < 2 and abs(y - cy) <= amplitude + 1:
        colour = (0, 159, 223, 255)
    return colour


def edit_step1(x, y):
    width, height = 600, 340
    g = 38 + 22 * (1 - y / height)
    colour = (g, g, g, 255)
    # The edit bin: clips on the left.
    if inside(x, y, 30, 30, 190, 210):
        colour = (20, 20, 20, 255)
        row = (y - 38) // 42
        if 0 <= row < 4 and inside(x, y, 38, 38 + row * 42, 182, 38 + row * 42 + 34):
            colour = (110, 110, 150, 255) if row == 1 else (72, 72, 72, 255)
    # The storyboard along the bottom: template slots, the second waiting for a clip.
    if inside(x, y, 30, 250, 570, 310):
        colour = (20, 20, 20, 255)
        slot = (x - 38) // 106
        if 0 <= slot < 5 and inside(x, y, 38 + slot * 106, 258, 38 + slot * 106 + 98, 302):
            colour = (0, 159, 223, 255) if slot == 1 else (90, 90, 90, 255)
    # The arrow from the chosen clip down to the empty slot.
    if inside(x, y, 195, 100, 250, 110) or inside(x, y, 240, 100, 250, 230):
        colour = (0, 159, 223, 255)
    if 220 <= y < 250 and abs(x - 245) <= (250 - y) * 0.8:
        colour = (0, 159, 223, 255)
    return colour


if __name__ == "__main__":
    write_png("Import_Step1_bg", 600, 340, import_step1)
    write_png("Edit_Step1_Background", 600, 340, edit_step1)
    write_png("audio_bin_icon", 160, 90, audio_bin_icon)
