#!/usr/bin/python3
"""Checks a screenshot of the mosaic: tiles.py RGB WIDTH HEIGHT ROWS COLS LEAST.

RGB is the screen as 8-bit RGB triples, row after row. Each of the ROWS x COLS tiles must show one
colour over the pixels the rendering rules give it on a screen of WIDTH x HEIGHT (edges carried
from tile to tile in single precision, each tile reaching to where the next one in its row and
the one below it in its column begin, and the last ones to the screen's edges), and at least
LEAST colours must show. Says what is wrong and exits 1.
"""
import struct
import sys


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def tile_rects(width, height, rows, cols):
    """The tiles' rectangles (x1, y1, x2, y2) in drawing order, as the mosaic draws them."""
    cell_width, cell_height = single(width / cols), single(height / rows)
    lefts, carried_x = [0], 0.0
    for _ in range(1, cols):
        x = carried_x + cell_width
        lefts.append(min(int(x), width))
        carried_x = single(x)
    lefts.append(width)
    # The first tile of a row takes its top edge unrounded, the others the rounded one.
    first_tops, other_tops, carried_y = [], [], -cell_height
    for _ in range(rows):
        y = carried_y + cell_height
        first_tops.append(min(int(y), height))
        carried_y = single(y)
        other_tops.append(min(int(carried_y), height))
    first_tops.append(height)
    other_tops.append(height)
    rects = []
    for row in range(rows):
        for col in range(cols):
            tops = first_tops if col == 0 else other_tops
            rects.append((lefts[col], tops[row], lefts[col + 1], tops[row + 1]))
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
            if row[x] < 0:
                sys.exit(f"pixels of no tile in row {y}, columns {x} to {end - 1}")
            expected = colour.setdefault(row[x], pixels[:3])
            if pixels != expected * (end - x):
                sys.exit(f"tile {row[x]} is not one colour in row {y}, columns {x} to {end - 1}")
            x = end
    shown = len(set(colour.values()))
    if shown < least:
        sys.exit(f"only {shown} colours for {rows * cols} tiles")


if __name__ == "__main__":
    main()
