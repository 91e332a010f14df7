#!/usr/bin/env python3
"""Finds the player window, drawn whole, in a screenshot: its leftmost and
rightmost buttons and the top rows of its display, each exactly as its bitmap
has it, where the window's table puts them. Prints the window's top-left
corner "X Y", or fails.
Usage: find-player.py SCREENSHOT.png BITMAP_DIR"""
import subprocess
import sys


def load(path):
    """An image as (width, height, RGB bytes), through ImageMagick."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # P6 width height maxval, whitespace apart
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos:pos + width * height * 3]


def row(image, x, y, width):
    w, _, pixels = image
    start = (y * w + x) * 3
    return pixels[start:start + width * 3]


def holds(shot, x, y, bitmap, rows=None):
    bw, bh, _ = bitmap
    sw, sh, _ = shot
    if x < 0 or y < 0 or x + bw > sw or y + bh > sh:
        return False
    return all(row(shot, x, y + r, bw) == row(bitmap, 0, r, bw) for r in range(rows or bh))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    shot = load(sys.argv[1])
    bitmaps = sys.argv[2]
    left, right, display = (load(f"{bitmaps}/{n}.bmp") for n in (151, 144, 168))
    first = row(left, 0, 0, left[0])
    sw, sh, pixels = shot
    for y in range(sh):
        line = row(shot, 0, y, sw)
        at = line.find(first)
        while at >= 0:
            if at % 3 == 0:
                x = at // 3
                wx, wy = x, y - 70  # button 1010 lies at (0, 70) of the window, 1008 at (336, 70)
                if holds(shot, x, y, left) and holds(shot, wx + 336, y, right) and holds(shot, wx, wy, display, 10):
                    print(wx, wy)
                    return
            at = line.find(first, at + 1)
    sys.exit("find-player: no whole player window in " + sys.argv[1])


main()
