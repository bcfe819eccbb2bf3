#!/usr/bin/python3
"""Checks a screenshot of the mosaic: tiles.py RGB WIDTH HEIGHT ROWS COLS LEAST.

RGB is the screen as 8-bit RGB triples, row after row. Each of the ROWS x COLS tiles must show one
colour over the pixels the rendering rules give it on a screen of WIDTH x HEIGHT (edges carried
from tile to tile in single precision, a later tile over an earlier one), the pixels no tile
covers must be black, and at least LEAST colours must show. Says what is wrong and exits 1.
"""
import struct
import sys


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def tile_rects(width, height, rows, cols):
    """The tiles' rectangles (x1, y1, x2, y2) in drawing order, as the mosaic draws them."""
    cell_width, cell_height = single(width / cols), single(height / rows)
    rects = []
    carried_y = -cell_height
    for _ in range(rows):
        y = carried_y + cell_height
        rects.append((0, int(y), int(cell_width), int(y + cell_height)))
        carried_y = single(y)
        carried_x = 0.0
        for _ in range(1, cols):
            x = carried_x + cell_width
            rects.append((int(x), int(carried_y), int(x + cell_width), int(carried_y + cell_height)))
            carried_x = single(x)
    return rects


def main():
    path = sys.argv[1]
    width, height, rows, cols, least = map(int, sys.argv[2:7])
    data = open(path, "rb").read()
    if len(data) != width * height * 3:
        sys.exit(f"the picture holds {len(data)} bytes, not {width * height * 3}")
    owner = [[-1] * width for _ in range(height)]
    for tile, (x1, y1, x2, y2) in enumerate(tile_rects(width, height, rows, cols)):
        x1, x2 = max(x1, 0), min(x2, width)
        for y in range(max(y1, 0), min(y2, height)):
            owner[y][x1:x2] = [tile] * (x2 - x1)
    colour = {}
    for y in range(height):
        row, x = owner[y], 0
        while x < width:
            end = x
            while end < width and row[end] == row[x]:
                end += 1
            start = (y * width + x) * 3
            pixels = data[start:(y * width + end) * 3]
            expected = colour.setdefault(row[x], b"\0\0\0" if row[x] < 0 else pixels[:3])
            if pixels != expected * (end - x):
                what = "an uncovered pixel is not black" if row[x] < 0 else f"tile {row[x]} is not one colour"
                sys.exit(f"{what} in row {y}, columns {x} to {end - 1}")
            x = end
    shown = len(set(colour.values()))
    if shown < least:
        sys.exit(f"only {shown} colours for {rows * cols} tiles")


if __name__ == "__main__":
    main()
