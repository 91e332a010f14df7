#!/usr/bin/env python3
"""Draws the player's skin bitmaps as 16-colour BMP files in res/bitmaps/.

Simple flat artwork of the right sizes: bevelled grey buttons with a glyph,
and the black display panel with its logo. Run: python3 res/make-bitmaps.py
"""
import os
import struct
import sys

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, NAVY, SILVER, GREY, RED, LIME, YELLOW, CYAN, WHITE, TEAL = 0, 4, 7, 8, 9, 10, 11, 14, 15, 6

FONT = {  # 5 x 7 capitals, one string of five bits per row
    'K': "10001 10010 10100 11000 10100 10010 10001", 'E': "11111 10000 10000 11110 10000 10000 11111",
    'S': "01111 10000 10000 01110 00001 00001 11110", 'T': "11111 00100 00100 00100 00100 00100 00100",
    'R': "11110 10001 10001 11110 10100 10010 10001", 'O': "01110 10001 10001 10001 10001 10001 01110",
    'F': "11111 10000 10000 11110 10000 10000 10000", 'N': "10001 11001 10101 10011 10001 10001 10001",
    'V': "10001 10001 10001 10001 10001 01010 00100", 'L': "10000 10000 10000 10000 10000 10000 11111",
    'U': "10001 10001 10001 10001 10001 10001 01110", 'M': "10001 11011 10101 10101 10001 10001 10001",
    'H': "10001 10001 10001 11111 10001 10001 10001", '1': "00100 01100 00100 00100 00100 00100 01110",
}


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # x1, y1 exclusive
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = c

    def bevel(self, raised, soft=False):
        hi, lo = (WHITE, GREY) if raised else (GREY, WHITE)
        outer = BLACK if raised else GREY
        for x in range(self.w):
            self.set(x, 0, hi if not soft else SILVER)
            self.set(x, self.h - 1, outer)
            self.set(x, self.h - 2, lo)
        for y in range(self.h):
            self.set(0, y, hi if not soft else SILVER)
            self.set(self.w - 1, y, outer)
            self.set(self.w - 2, y, lo)

    def triangle(self, x, y, w, h, c, left=False):
        for i in range(w):
            span = h * (w - i) // w if not left else h * (i + 1) // w
            top = y + (h - span) // 2
            self.rect(x + i, top, x + i + 1, top + span, c)

    def circle(self, cx, cy, r, c, thick=2):
        for y in range(cy - r - 1, cy + r + 2):
            for x in range(cx - r - 1, cx + r + 2):
                d2 = (x - cx) ** 2 + (y - cy) ** 2
                if (r - thick) ** 2 <= d2 <= r ** 2:
                    self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            rows = FONT.get(ch)
            if rows:
                for j, row in enumerate(rows.split()):
                    for i, bit in enumerate(row):
                        if bit == '1':
                            self.rect(x + i * scale, y + j * scale, x + (i + 1) * scale, y + (j + 1) * scale, c)
            x += 6 * scale

    def save(self, path):
        stride = ((self.w + 1) // 2 + 3) & ~3
        rows = bytearray()
        for y in range(self.h - 1, -1, -1):
            row = bytearray(stride)
            for x in range(self.w):
                row[x // 2] |= self.px[y][x] << (0 if x % 2 else 4)
            rows += row
        header_size = 14 + 40 + 64
        info = struct.pack('<IiiHHIIiiII', 40, self.w, self.h, 1, 4, 0, len(rows), 2835, 2835, 16, 16)
        pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
        head = struct.pack('<2sIHHI', b'BM', header_size + len(rows), 0, 0, header_size)
        with open(path, 'wb') as f:
            f.write(head + info + pal + rows)


def glyph(c, name, colour):
    w, h = c.w, c.h
    cx, cy = w // 2, h // 2
    if name == 'play':
        c.triangle(cx - 6, cy - 8, 12, 16, colour)
    elif name == 'pause':
        c.rect(cx - 5, cy - 7, cx - 1, cy + 7, colour)
        c.rect(cx + 2, cy - 7, cx + 6, cy + 7, colour)
    elif name == 'stop':
        c.rect(cx - 6, cy - 6, cx + 6, cy + 6, colour)
    elif name == 'prev':
        c.rect(cx - 8, cy - 6, cx - 6, cy + 6, colour)
        c.triangle(cx - 6, cy - 6, 7, 12, colour, left=True)
        c.triangle(cx + 1, cy - 6, 7, 12, colour, left=True)
    elif name == 'next':
        c.triangle(cx - 8, cy - 6, 7, 12, colour)
        c.triangle(cx - 1, cy - 6, 7, 12, colour)
        c.rect(cx + 6, cy - 6, cx + 8, cy + 6, colour)
    elif name == 'eject':
        for i in range(7):
            c.rect(cx - i, cy - 7 + i, cx + i + 1, cy - 6 + i, colour)
        c.rect(cx - 7, cy + 3, cx + 8, cy + 6, colour)
    elif name == 'minimise':
        c.rect(cx - 6, cy + 4, cx + 6, cy + 7, colour)
    elif name == 'power':
        c.circle(cx, cy, 9, colour)
        c.rect(cx - 4, cy - 11, cx + 4, cy - 1, SILVER)
        c.rect(cx - 1, cy - 11, cx + 1, cy + 1, colour)
    elif name == 'list':
        for i in range(4):
            c.rect(cx - 9, cy - 7 + i * 4, cx + 9, cy - 5 + i * 4, colour)
    elif name == 'repeat1':
        c.circle(cx, cy, 9, colour)
        c.text(cx - 2, cy - 3, '1', colour)
    elif name == 'repeat':
        c.circle(cx, cy, 9, colour)
        c.triangle(cx + 5, cy - 3, 5, 8, colour)
        c.triangle(cx - 9, cy - 3, 5, 8, colour, left=True)
    elif name == 'shuffle':
        for i, ch in enumerate('SHUF'):
            c.text(2 + (i % 2) * 11, 6 + (i // 2) * 10, ch, colour)


def button(path, w, name, pressed, normal_glyph=NAVY):
    c = Canvas(w, 30, SILVER)
    c.bevel(raised=not pressed)
    glyph(c, name, RED if pressed else normal_glyph)
    c.save(path)


def image(path, w, name, on, hover):
    c = Canvas(w, 30, GREY if on and not hover and name != 'list' else SILVER)
    c.bevel(raised=not on, soft=hover)
    glyph(c, name, RED if on else NAVY)
    c.save(path)


def display(path, pressed):
    c = Canvas(427, 70, BLACK)
    c.disc(22, 24, 14, YELLOW)
    c.disc(22, 24, 4, BLACK)
    c.text(44, 14, 'KESTROFON', YELLOW, scale=2)
    if pressed:
        for i in range(6):
            c.rect(8 + i * 16, 50, 20 + i * 16, 54, CYAN)
    else:
        c.text(44, 2, 'KESTROFON', TEAL)
    c.text(194, 2, 'VOLUME', CYAN)
    c.save(path)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'bitmaps')
    os.makedirs(out, exist_ok=True)
    p = lambda n: os.path.join(out, f'{n}.bmp')
    for normal, pressed, w, name in [(134, 133, 82, 'play'), (132, 131, 25, 'pause'), (138, 137, 25, 'stop'),
                                     (136, 135, 25, 'prev'), (141, 140, 25, 'next'), (143, 142, 25, 'eject'),
                                     (146, 148, 25, 'minimise')]:
        button(p(normal), w, name, False)
        button(p(pressed), w, name, True)
    button(p(144), 91, 'power', False, normal_glyph=LIME)
    button(p(145), 91, 'power', True)
    display(p(169), False)
    display(p(168), True)
    for off, on, hover_off, hover_on, w, name in [(151, 149, 152, 150, 40, 'list'), (177, 175, 178, 176, 25, 'repeat1'),
                                                  (155, 156, 158, 157, 25, 'repeat'), (161, 159, 162, 160, 25, 'shuffle')]:
        image(p(off), w, name, False, False)
        image(p(on), w, name, True, False)
        image(p(hover_off), w, name, False, True)
        image(p(hover_on), w, name, True, True)
    icon = Canvas(32, 32, BLACK)
    icon.disc(15, 15, 14, YELLOW)
    icon.disc(15, 15, 4, BLACK)
    icon.save(p(128))
    return 0


if __name__ == '__main__':
    sys.exit(main())
