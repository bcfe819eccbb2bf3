#include "mosaic/TileEdges.h"

#include <algorithm>

namespace {

// Beyond this many, a frame that changed so many tiles draws them all.
constexpr std::size_t mostTilesDrawnAlone = std::size_t{1} << 16;

}

// The first tile of a row starts at x = 0, the first row at y = 0; each further edge is the
// carried single-precision edge plus a tile's size in double precision, rounded to carry on.
TileEdges::TileEdges(int rows, int cols, float cellWidth, float cellHeight, int width, int height)
    : lefts(cols, width), firstTops(rows, height), otherTops(rows, height)
{
    lefts.add(0);
    float carriedX = 0.0f;
    for (int col = 1; col < cols; ++col) {
        const double x = static_cast<double>(carriedX) + cellWidth;
        const auto next = static_cast<float>(x);
        lefts.add(std::min(static_cast<int>(x), width));
        if (next == carriedX) {
            break;
        }
        carriedX = next;
    }
    float carriedY = -cellHeight;
    for (int row = 0; row < rows; ++row) {
        const double y = static_cast<double>(carriedY) + cellHeight;
        const auto next = static_cast<float>(y);
        firstTops.add(std::min(static_cast<int>(y), height));
        otherTops.add(std::min(static_cast<int>(static_cast<double>(next)), height));
        if (next == carriedY) {
            break;
        }
        carriedY = next;
    }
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
