#!/usr/bin/env python3
"""Draws examples/hello.bid: two lines of text, with blank rows above and
below, for trying the tool out. Run from anywhere; it writes beside itself."""
import os

FONT = {  # 5 x 7 glyphs, one string a row, '#' is a set pixel
    'H': ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'E': ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    'L': ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    'O': [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'B': ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    'I': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    'D': ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    ' ': ["....."] * 7,
}
WIDTH = 75          # not a multiple of 8: the last byte of each row has spare bits
SCALE = 2
LEFT = 4


def text_rows(text):
    rows = []
    for y in range(7):
        line = [0] * WIDTH
        for i, ch in enumerate(text):
            for x, c in enumerate(FONT[ch][y]):
                for dx in range(SCALE):
                    px = LEFT + (i * 6 + x) * SCALE + dx
                    if c == '#' and px < WIDTH:
                        line[px] = 1
        rows += [line] * SCALE
    return rows


def pack(line):
    out = bytearray((WIDTH + 7) // 8)
    for p, bit in enumerate(line):
        if bit:
            out[p // 8] |= 0x80 >> (p % 8)
    return bytes(out)


blank = [[0] * WIDTH]
image = blank * 12 + text_rows("HELLO") + blank * 6 + text_rows("BID") + blank * 12
data = b"%4dx%4d Bit Image Data     \r\n\x1a" % (WIDTH, len(image))
data += b"".join(pack(line) for line in image)
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "hello.bid"), "wb") as f:
    f.write(data)
