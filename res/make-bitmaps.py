#!/usr/bin/env python3
"""Draws the player's skin bitmaps as 16-colour BMP files.

Every picture is described once, in units of the plain bitmap's pixels, as
rectangles, polygons, rings and pixel-font lettering, and drawn twice: into
res/bitmaps/ at its own size and into res/bitmaps/2x/ at twice the size for
screens with a device pixel ratio of 2. Nothing is blended: each pixel takes
the colour of the shape under its centre, so both sets stay crisp in the
standard 16-colour palette.

Light falls from the top left on every bevel: raised faces are white at the
top and left and black and dark grey at the bottom and right; sunken ones are
the reverse, and their glyph sits one pixel lower and further right.

Run: python3 res/make-bitmaps.py
"""
import math
import os
import struct
import sys

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, TEAL, SILVER, GREY = 0, 1, 2, 3, 4, 6, 7, 8
RED, LIME, YELLOW, BLUE, CYAN, WHITE = 9, 10, 11, 12, 14, 15

FONT5 = {  # 5 x 7 capitals and digits, one string of five bits per row
    'A': "01110 10001 10001 11111 10001 10001 10001", 'B': "11110 10001 10001 11110 10001 10001 11110",
    'D': "11110 10001 10001 10001 10001 10001 11110", 'E': "11111 10000 10000 11110 10000 10000 11111",
    'F': "11111 10000 10000 11110 10000 10000 10000", 'H': "10001 10001 10001 11111 10001 10001 10001",
    'I': "01110 00100 00100 00100 00100 00100 01110", 'K': "10001 10010 10100 11000 10100 10010 10001",
    'L': "10000 10000 10000 10000 10000 10000 11111", 'M': "10001 11011 10101 10101 10001 10001 10001",
    'N': "10001 11001 10101 10011 10001 10001 10001", 'O': "01110 10001 10001 10001 10001 10001 01110",
    'P': "11110 10001 10001 11110 10000 10000 10000", 'R': "11110 10001 10001 11110 10100 10010 10001",
    'S': "01111 10000 10000 01110 00001 00001 11110", 'T': "11111 00100 00100 00100 00100 00100 00100",
    'U': "10001 10001 10001 10001 10001 10001 01110", 'V': "10001 10001 10001 10001 10001 01010 00100",
    'Y': "10001 10001 01010 00100 00100 00100 00100", 'Z': "11111 00001 00010 00100 01000 10000 11111",
    '1': "00100 01100 00100 00100 00100 00100 01110", '3': "11110 00001 00001 01110 00001 00001 11110",
    ' ': "00000 00000 00000 00000 00000 00000 00000", '-': "00000 00000 00000 01110 00000 00000 00000",
    '.': "00000 00000 00000 00000 00000 00000 00100",
}

FONT_LOGO = {  # 7 x 10 capitals of the logo lettering
    'K': ["1100011", "1100110", "1101100", "1111000", "1110000", "1111000", "1101100", "1100110", "1100011",
          "1100011"],
    'E': ["1111111", "1111111", "1100000", "1100000", "1111110", "1111110", "1100000", "1100000", "1111111",
          "1111111"],
    'S': ["0111110", "1111111", "1100000", "1100000", "1111110", "0111111", "0000011", "0000011", "1111111",
          "0111110"],
    'T': ["1111111", "1111111", "0011100", "0011100", "0011100", "0011100", "0011100", "0011100", "0011100",
          "0011100"],
    'R': ["1111110", "1111111", "1100011", "1100011", "1111111", "1111110", "1101100", "1100110", "1100011",
          "1100011"],
    'O': ["0111110", "1111111", "1100011", "1100011", "1100011", "1100011", "1100011", "1100011", "1111111",
          "0111110"],
    'F': ["1111111", "1111111", "1100000", "1100000", "1111110", "1111110", "1100000", "1100000", "1100000",
          "1100000"],
    'N': ["1100011", "1110011", "1111011", "1111011", "1101111", "1101111", "1100111", "1100111", "1100011",
          "1100011"],
}


class Canvas:
    """A picture of w x h units drawn at scale pixels per unit."""

    def __init__(self, w, h, scale, fill):
        self.w, self.h, self.s = w, h, scale
        self.px = [[fill] * (w * scale) for _ in range(h * scale)]

    def fill(self, inside, c, box=None):
        """Colours every pixel whose centre lies inside the shape."""
        s = self.s
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        for py in range(max(0, math.floor(y0 * s)), min(self.h * s, math.ceil(y1 * s))):
            for px in range(max(0, math.floor(x0 * s)), min(self.w * s, math.ceil(x1 * s))):
                if inside((px + 0.5) / s, (py + 0.5) / s):
                    self.px[py][px] = c

    def rect(self, x0, y0, x1, y1, c):  # x1, y1 exclusive
        s = self.s
        for py in range(max(0, round(y0 * s)), min(self.h * s, round(y1 * s))):
            for px in range(max(0, round(x0 * s)), min(self.w * s, round(x1 * s))):
                self.px[py][px] = c

    def poly(self, points, c, dx=0.0, dy=0.0):
        pts = [(x + dx, y + dy) for x, y in points]

        def inside(x, y):
            hit = False
            for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    hit = not hit
            return hit
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self.fill(inside, c, (min(xs), min(ys), max(xs) + 1, max(ys) + 1))

    def ring(self, cx, cy, r_out, r_in, c, gap=None):
        """A ring (a disc when r_in is 0); gap: (from, to) angles in degrees left open, 0 at the top."""
        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            if not (r_in <= d <= r_out):
                return False
            if gap:
                a = math.degrees(math.atan2(x - cx, cy - y)) % 360
                lo, hi = gap
                return not (a >= lo or a <= hi) if lo > hi else not (lo <= a <= hi)
            return True
        self.fill(inside, c, (cx - r_out - 1, cy - r_out - 1, cx + r_out + 1, cy + r_out + 1))

    def text5(self, x, y, s, c, pitch=6):
        for ch in s:
            rows = FONT5.get(ch, FONT5[' ']).split()
            for j, row in enumerate(rows):
                for i, bit in enumerate(row):
                    if bit == '1':
                        self.rect(x + i, y + j, x + i + 1, y + j + 1, c)
            x += pitch

    def logo_text(self, x, y, s, c):
        for ch in s:
            for j, row in enumerate(FONT_LOGO[ch]):
                for i, bit in enumerate(row):
                    if bit == '1':
                        self.rect(x + i, y + j, x + i + 1, y + j + 1, c)
            x += 8

    def bevel(self, w, raised, lit=False):
        """A two-pixel bevel around the visible w units of the face; the
        columns past w lie under the next button and are dark."""
        h = self.h
        one = 1 / self.s  # one device pixel
        self.rect(w, 0, self.w, h, BLACK)
        if raised:
            outer_hi, inner_hi = WHITE, (WHITE if lit else SILVER)
            outer_lo, inner_lo = BLACK, GREY
        else:
            outer_hi, inner_hi = GREY, BLACK
            outer_lo, inner_lo = WHITE, (WHITE if lit else SILVER)
        # Inner ring first, outer ring over it.
        self.rect(1, 1, w - 1, 2, inner_hi)
        self.rect(1, 1, 2, h - 1, inner_hi)
        self.rect(1, h - 2, w - 1, h - 1, inner_lo)
        self.rect(w - 2, 1, w - 1, h - 1, inner_lo)
        self.rect(0, 0, w, 1, outer_hi)
        self.rect(0, 0, 1, h, outer_hi)
        self.rect(0, h - 1, w, h, outer_lo)
        self.rect(w - 1, 0, w, h, outer_lo)
        if self.s > 1 and raised:  # a finer sheen on the double-size set
            self.rect(2, 2, w - 2, 2 + one, WHITE)

    def save(self, path):
        w, h = self.w * self.s, self.h * self.s
        stride = ((w + 1) // 2 + 3) & ~3
        rows = bytearray()
        for y in range(h - 1, -1, -1):
            row = bytearray(stride)
            for x in range(w):
                row[x // 2] |= self.px[y][x] << (0 if x % 2 else 4)
            rows += row
        header_size = 14 + 40 + 64
        info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, len(rows), 2835, 2835, 16, 16)
        pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
        head = struct.pack('<2sIHHI', b'BM', header_size + len(rows), 0, 0, header_size)
        with open(path, 'wb') as f:
            f.write(head + info + pal + rows)


def glyph(c, name, cx, cy, colour, d=0.0):
    """Draws a symbol centred at (cx, cy), shifted by d both ways."""
    cx, cy = cx + d, cy + d
    if name == 'play':
        c.poly([(cx - 6, cy - 8), (cx + 8, cy), (cx - 6, cy + 8)], colour)
    elif name == 'pause':
        c.rect(cx - 5, cy - 6, cx - 1, cy + 6, colour)
        c.rect(cx + 1, cy - 6, cx + 5, cy + 6, colour)
    elif name == 'stop':
        c.rect(cx - 5, cy - 5, cx + 5, cy + 5, colour)
    elif name == 'prev':
        c.rect(cx - 7, cy - 5, cx - 5, cy + 5, colour)
        c.poly([(cx, cy - 5), (cx - 5, cy), (cx, cy + 5)], colour)
        c.poly([(cx + 6, cy - 5), (cx + 1, cy), (cx + 6, cy + 5)], colour)
    elif name == 'next':
        c.poly([(cx - 6, cy - 5), (cx - 1, cy), (cx - 6, cy + 5)], colour)
        c.poly([(cx, cy - 5), (cx + 5, cy), (cx, cy + 5)], colour)
        c.rect(cx + 5, cy - 5, cx + 7, cy + 5, colour)
    elif name == 'eject':
        c.poly([(cx - 6, cy + 1), (cx, cy - 6), (cx + 6, cy + 1)], colour)
        c.rect(cx - 6, cy + 3, cx + 6, cy + 6, colour)
    elif name == 'minimise':
        c.rect(cx - 5, cy + 3, cx + 5, cy + 6, colour)
    elif name == 'power':
        c.ring(cx, cy, 8, 5.6, colour, gap=(325, 35))
        c.rect(cx - 1.2, cy - 10, cx + 1.2, cy + 0.5, colour)
    elif name == 'list':
        for i in range(4):
            c.rect(cx - 9, cy - 7 + i * 4, cx - 6, cy - 5 + i * 4, colour)
            c.rect(cx - 4, cy - 7 + i * 4, cx + 9, cy - 5 + i * 4, colour)
    elif name == 'repeat1':
        c.ring(cx, cy, 8, 5.6, colour, gap=(20, 60))
        c.poly([(cx + 3, cy - 10.5), (cx + 8, cy - 7), (cx + 3, cy - 3.5)], colour)
        c.rect(cx - 0.5, cy - 3.5, cx + 1.5, cy + 4, colour)
        c.rect(cx - 2, cy - 2, cx, cy - 1, colour)
    elif name == 'repeat':
        c.ring(cx, cy, 8, 5.6, colour, gap=(60, 105))
        c.poly([(cx + 3, cy - 10.5), (cx + 8, cy - 7), (cx + 3, cy - 3.5)], colour)
        c.poly([(cx - 3, cy + 10.5), (cx - 8, cy + 7), (cx - 3, cy + 3.5)], colour)
    elif name == 'shuffle':
        c.text5(cx - 5.5, cy - 8, 'SH', colour)
        c.text5(cx - 5.5, cy + 1, 'UF', colour)


def symbol(c, name, w, colour, sunken, face):
    """The glyph in its colour, embossed: a one-pixel edge below and to the
    right on a raised face (white, or dark green under the light green power
    symbol), none on a sunken one."""
    d = 1 if sunken else 0
    cx, cy = w / 2, c.h / 2
    if not sunken and face == SILVER:
        glyph(c, name, cx, cy, GREEN if colour == LIME else WHITE, d + 1 / c.s)
    glyph(c, name, cx, cy, colour, d)


def button(scale, w, visible, name, pressed, normal_glyph=NAVY):
    c = Canvas(w, 30, scale, SILVER)
    c.bevel(visible, raised=not pressed)
    symbol(c, name, visible, RED if pressed else normal_glyph, pressed, SILVER)
    return c


def image(scale, w, visible, name, on, hover):
    face = GREY if on and not hover and name != 'list' else SILVER
    c = Canvas(w, 30, scale, face)
    c.bevel(visible, raised=not on, lit=hover)
    if name == 'list' and on and not hover:
        # The two on pictures of the list differ in the bevel only.
        c.rect(1, 1, visible - 1, 2, GREY)
        c.rect(1, 1, 2, 29, GREY)
    symbol(c, name, visible, RED if on else NAVY, on, face)
    return c


def display(scale, pressed):
    c = Canvas(427, 70, scale, BLACK)
    # The panel's frame: a dark rim with a lit lower edge, as set into the case.
    c.rect(0, 0, 427, 1, GREY)
    c.rect(0, 0, 1, 70, GREY)
    c.rect(1, 1, 426, 2, BLACK)
    c.rect(0, 69, 427, 70, GREY)
    c.rect(426, 0, 427, 70, GREY)
    # The disc: a yellow record with grooves and a black hole.
    cx, cy = 24, 27
    c.ring(cx, cy, 17, 0, YELLOW)
    for r in (14, 11):
        c.ring(cx, cy, r, r - 0.7, OLIVE)
    c.ring(cx, cy, 7, 0, OLIVE)
    c.ring(cx, cy, 5, 0, YELLOW)
    c.ring(cx, cy, 2, 0, BLACK)
    c.ring(cx, cy, 15.5, 14.8, WHITE, gap=(0, 300))
    # The lettering and its tag line.
    c.logo_text(47, 17, 'KESTROFON', YELLOW)
    c.text5(48, 31, 'MP3  PLAYER', OLIVE)
    if pressed:
        # A row of level bars under the logo.
        heights = [3, 5, 8, 6, 9, 7, 4, 6, 8, 5, 3, 6, 7, 4, 2, 5]
        for i, bar in enumerate(heights):
            x = 8 + i * 7
            c.rect(x, 62 - bar, x + 5, 62, CYAN)
            c.rect(x, 62 - bar, x + 5, 63 - bar, WHITE)
    else:
        c.text5(47, 4, 'ZEBKOLA AUDIO', TEAL)
        c.rect(8, 60, 122, 61, TEAL)
    # The title's well, a teal line on the bottom and right.
    c.rect(132, 36, 286, 37, GREY)
    c.rect(132, 36, 133, 56, GREY)
    c.rect(132, 55, 286, 56, TEAL)
    c.rect(285, 36, 286, 56, TEAL)
    # VOLUME beside the volume readout, and the time readout's well.
    c.text5(150, 19, 'VOLUME', CYAN)
    c.rect(288, 9, 422, 10, GREY)
    c.rect(288, 9, 289, 59, GREY)
    c.rect(288, 58, 422, 59, TEAL)
    c.rect(421, 9, 422, 59, TEAL)
    return c


def main():
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'bitmaps')
    for scale, out in ((1, top), (2, os.path.join(top, '2x'))):
        os.makedirs(out, exist_ok=True)

        def save(n, canvas):
            canvas.save(os.path.join(out, f'{n}.bmp'))
        # Transport buttons: 25 pixels wide, of which the last column lies
        # under the next button; play 82 (two under pause), power 91.
        for normal, pressed, w, visible, name in [
                (134, 133, 82, 80, 'play'), (132, 131, 25, 24, 'pause'), (138, 137, 25, 24, 'stop'),
                (136, 135, 25, 24, 'prev'), (141, 140, 25, 24, 'next'), (143, 142, 25, 24, 'eject'),
                (146, 148, 25, 24, 'minimise')]:
            save(normal, button(scale, w, visible, name, False))
            save(pressed, button(scale, w, visible, name, True))
        save(144, button(scale, 91, 91, 'power', False, normal_glyph=LIME))
        save(145, button(scale, 91, 91, 'power', True))
        save(169, display(scale, False))
        save(168, display(scale, True))
        for off, on, hover_off, hover_on, w, visible, name in [
                (151, 149, 152, 150, 40, 40, 'list'), (177, 175, 178, 176, 25, 24, 'repeat1'),
                (155, 156, 158, 157, 25, 24, 'repeat'), (161, 159, 162, 160, 25, 24, 'shuffle')]:
            save(off, image(scale, w, visible, name, False, False))
            save(on, image(scale, w, visible, name, True, False))
            save(hover_off, image(scale, w, visible, name, False, True))
            save(hover_on, image(scale, w, visible, name, True, True))
    return 0


if __name__ == '__main__':
    sys.exit(main())
