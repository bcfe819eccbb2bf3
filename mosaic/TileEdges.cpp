/*
 * Works out every tile's pixel edges in advance, so that a single tile can be looked up and
 * painted without walking the mosaic. The constructor fills the per-column and per-row tables,
 * rectOf joins one entry of each into a rectangle, and within clips one rectangle to another.
 * tilesDrawnAlone sets how many tiles may be painted this way.
 */
#include "mosaic/TileEdges.h"

#include <algorithm>

namespace {

// Beyond this many, a frame that changed so many tiles draws them all.
constexpr std::size_t mostTilesDrawnAlone = std::size_t{1} << 16;

}

TileRect TileRect::within(const TileRect& other) const
{
    // Rectangles that do not overlap give x1 >= x2 or y1 >= y2, which empty() reports: columns 0
    // to 2 within 5 to 7 give x1 = 5, x2 = 2.
    return {std::max(x1, other.x1), std::max(y1, other.y1), std::min(x2, other.x2), std::min(y2, other.y2)};
}

// The same arithmetic as ColorGrid::drawTiles: each edge in double precision from the carried
// single-precision one, which is then rounded to carry on.
TileEdges::TileEdges(int rows, int cols, float cellWidth, float cellHeight)
    : left(static_cast<std::size_t>(cols)), right(static_cast<std::size_t>(cols)),
      firstTop(static_cast<std::size_t>(rows)), firstBottom(static_cast<std::size_t>(rows)),
      top(static_cast<std::size_t>(rows)), bottom(static_cast<std::size_t>(rows))
{
    // Starting one height above the surface makes the first row's top come out as 0.
    float carriedY = -cellHeight;
    for (std::size_t row = 0; row < top.size(); ++row) {
        const double y = static_cast<double>(carriedY) + cellHeight;
        firstTop[row] = static_cast<int>(y);
        firstBottom[row] = static_cast<int>(y + cellHeight);
        carriedY = static_cast<float>(y);
        top[row] = static_cast<int>(static_cast<double>(carriedY));
        bottom[row] = static_cast<int>(static_cast<double>(carriedY) + cellHeight);
    }
    float carriedX = 0.0f;
    for (std::size_t col = 0; col < left.size(); ++col) {
        // left[0] keeps the 0 the vector gave it, and carriedX stays 0, so column 1 starts one
        // width in: at width 2.5, column 0 is 0 to 2 and column 1 is 2 to 5.
        if (col == 0) {
            right[0] = static_cast<int>(static_cast<double>(cellWidth));
            continue;
        }
        const double x = static_cast<double>(carriedX) + cellWidth;
        left[col] = static_cast<int>(x);
        right[col] = static_cast<int>(x + cellWidth);
        carriedX = static_cast<float>(x);
    }
}

TileRect TileEdges::rectOf(int row, int col) const
{
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(col);
    return col == 0 ? TileRect{left[c], firstTop[r], right[c], firstBottom[r]}
                    : TileRect{left[c], top[r], right[c], bottom[r]};
}

std::size_t tilesDrawnAlone(int cellCount, float cellWidth, float cellHeight)
{
    const bool onePixel = cellWidth == 1.0f && cellHeight == 1.0f;
    if (onePixel || !(cellWidth >= 1.0f && cellHeight >= 1.0f) || cellCount <= 0) {
        return 0;
    }
    // 1000 cells give 250; from 262144 cells on, the cap of 65536 holds.
    return std::min(static_cast<std::size_t>(cellCount) / 4, mostTilesDrawnAlone);
}
