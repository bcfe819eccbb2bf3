#pragma once

#include <cstddef>
#include <vector>

// A tile's pixels: x1 <= x < x2, y1 <= y < y2.
struct TileRect {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    bool empty() const { return x1 >= x2 || y1 >= y2; }
    TileRect within(const TileRect& other) const;
    bool operator==(const TileRect&) const = default;
};

// Where each tile of a mosaic lies, worked out once by the carrying in single precision that the
// whole mosaic's drawing does tile by tile, so that one tile can be drawn alone. The left and right
// edges are the same in every row; in each row the first tile takes its top edge unrounded and
// the others the rounded one, so a row has two pairs of top and bottom edges.
class TileEdges {
public:
    TileEdges(int rows, int cols, float cellWidth, float cellHeight);

    TileRect rectOf(int row, int col) const;

private:
    std::vector<int> left, right;                        // by column
    std::vector<int> firstTop, firstBottom, top, bottom; // by row
};

// How many of the tiles recoloured since the screen last showed the mosaic a frame draws alone,
// each with what its neighbours put on its edges; past that many it draws the whole mosaic, which
// paints by rows and costs less than a quarter of the tiles drawn one by one. None where each
// tile is exactly one pixel (the pixel path) or less than a pixel one way: then a tile's pixels
// can belong to tiles further away than its eight neighbours. The number bounds the memory kept
// for the tiles recoloured, whatever the speed.
std::size_t tilesDrawnAlone(int cellCount, float cellWidth, float cellHeight);
