#pragma once

#include "canvas/Canvas.h"

#include <cstddef>
#include <vector>

// Where each tile of a mosaic lies: the one geometry of the whole mosaic's drawing and of a tile
// drawn alone. Tile edges are carried from tile to tile in single precision while each edge is
// computed in double precision from the carried value; the rounding is deliberate, it decides
// which pixel column or row a boundary falls on. In each row the first tile takes its top edge
// unrounded and the others the rounded one. Each tile reaches to the left edge of the next tile
// in its row (the screen's width for the last) and to the top edge of the tile below it in its
// column (the screen's height for the last row), so the tiles cover the screen without a gap and
// without overlapping: a pixel that carried edges would leave between two tiles belongs to the
// tile before it, and one that two tiles would share to the later of them.
class TileEdges {
public:
    TileEdges(int rows, int cols, float cellWidth, float cellHeight, int width, int height);

    // The left edge of a column's tiles; of column `cols`, the screen's width.
    int left(int col) const { return lefts.at(col); }
    // The top edge of a tile; of row `rows`, the screen's height.
    int top(int row, int col) const { return col == 0 ? firstTops.at(row) : otherTops.at(row); }
    Rect rectOf(int row, int col) const { return {left(col), top(row, col), left(col + 1), top(row + 1, col)}; }

private:
    // The edges of `count` tiles one after the other and the far edge of the screen after them.
    // Once the carried value stops moving (a tile narrower than its rounding), every later edge
    // is the same, so only the edges up to there are kept: the memory and the time to work them
    // out stay bounded however many tiles there are.
    class Run {
    public:
        Run(int count, int farEdge) : count(count), farEdge(farEdge) {}
        void add(int edge) { moving.push_back(edge); }
        int at(int index) const
        {
            if (index >= count) {
                return farEdge;
            }
            return static_cast<std::size_t>(index) < moving.size() ? moving[static_cast<std::size_t>(index)]
                                                                   : moving.back();
        }

    private:
        std::vector<int> moving;
        int count;
        int farEdge;
    };

    Run lefts;
    Run firstTops;
    Run otherTops;
};

// How many of the tiles recoloured since the screen last showed the mosaic a frame draws alone;
// past that many it draws the whole mosaic, which paints by rows and costs less than a quarter
// of the tiles drawn one by one. None where each tile is exactly one pixel (the pixel path) or
// less than a pixel one way, where most tiles are not seen and the whole mosaic is drawn. The
// number bounds the memory kept for the tiles recoloured, whatever the speed.
std::size_t tilesDrawnAlone(int cellCount, float cellWidth, float cellHeight);
