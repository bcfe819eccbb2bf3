#include "mosaic/ColorGrid.h"

#include <ctime>

namespace {

// The largest draw of the generator, and the width of one stretch of indices.
constexpr int stretch = Random15::max;
// Channels take 0 to 254: a draw modulo 255.
constexpr int channelModulus = 255;
// A long tile path asks whether to give up after this many tiles (a few milliseconds).
constexpr int tilesBetweenLooks = 1 << 16;

}

ColorGrid::ColorGrid(int rows, int cols, Surface* surface)
    : ColorGrid(rows, cols, surface, static_cast<std::uint32_t>(std::time(nullptr)))
{
}

ColorGrid::ColorGrid(int rows, int cols, Surface* surface, std::uint32_t seed)
    : rows(rows), cols(cols), cellCount(rows * cols), surface(surface),
      chunkCount(cellCount / stretch + (cellCount % stretch != 0 ? 1 : 0)), random(seed)
{
    // The exact quotient of two integers, rounded once to single precision.
    surfaceWidth = surface->getWidth();
    surfaceHeight = surface->getHeight();
    cellWidth = static_cast<float>(static_cast<double>(surfaceWidth) / cols);
    cellHeight = static_cast<float>(static_cast<double>(surfaceHeight) / rows);
    cells.resize(static_cast<std::size_t>(cellCount));
    changedLimit = tilesDrawnAlone(cellCount, cellWidth, cellHeight);
    if (changedLimit > 0) {
        changed.reserve(changedLimit);
        edges.emplace(rows, cols, cellWidth, cellHeight);
    }
}

int ColorGrid::randomIndex()
{
    for (;;) {
        int index = random.draw() % cellCount;
        if (cellCount > stretch) {
            index += (random.draw() % chunkCount) * stretch;
        }
        // The last stretch can reach past the mosaic: such a pair is drawn again.
        if (index < cellCount) {
            return index;
        }
    }
}

void ColorGrid::randomizeCell()
{
    const int index = randomIndex();
    Color& cell = cells[static_cast<std::size_t>(index)];
    cell.r = random.draw() % channelModulus;
    cell.g = random.draw() % channelModulus;
    cell.b = random.draw() % channelModulus;
    if (manyChanged) {
        return;
    }
    if (changed.size() < changedLimit) {
        changed.push_back(index);
    } else {
        manyChanged = true;
    }
}

void ColorGrid::forgetChanges()
{
    changed.clear();
    manyChanged = false;
}

// Each tile recoloured is painted with every tile that reaches into it, clipped to it, in the
// order of the whole mosaic's drawing, so that an edge pixel shared with a neighbour keeps the
// colour the later of the two gives it. Tiles of a pixel or more each way reach no further than
// their eight neighbours.
bool ColorGrid::drawChangedTiles(Surface& screen, const std::function<bool()>& giveUp)
{
    int tilesUntilLook = tilesBetweenLooks;
    for (const int index : changed) {
        if (--tilesUntilLook == 0) {
            tilesUntilLook = tilesBetweenLooks;
            if (giveUp && giveUp()) {
                return false;
            }
        }
        const int row = index / cols;
        const int col = index % cols;
        const TileRect changedTile = edges->rectOf(row, col);
        for (int r = std::max(row - 1, 0); r <= std::min(row + 1, rows - 1); ++r) {
            for (int c = std::max(col - 1, 0); c <= std::min(col + 1, cols - 1); ++c) {
                const TileRect part = edges->rectOf(r, c).within(changedTile);
                if (!part.empty()) {
                    screen.fillRect(part.x1, part.y1, part.x2, part.y2, cells[static_cast<std::size_t>(r) * cols + c]);
                }
            }
        }
    }
    return true;
}

// Tile edges are carried from tile to tile in single precision while each tile's corners are
// computed in double precision from the carried value. The rounding is deliberate: it decides
// which pixel column or row a boundary falls on, and the picture depends on it.
bool ColorGrid::drawTiles(Surface& screen, const std::function<bool()>& giveUp)
{
    float carriedY = -cellHeight;
    const Color* cell = cells.data();
    int tilesUntilLook = tilesBetweenLooks;
    const auto givingUp = [&] {
        if (--tilesUntilLook != 0) {
            return false;
        }
        tilesUntilLook = tilesBetweenLooks;
        return giveUp && giveUp();
    };
    for (int row = 0; row < rows; ++row) {
        if (givingUp()) {
            return false;
        }
        // The first tile of a row takes its top edge unrounded, the others the rounded one.
        const double y = static_cast<double>(carriedY) + cellHeight;
        screen.fillRect(0, static_cast<int>(y), static_cast<int>(static_cast<double>(cellWidth)),
                        static_cast<int>(y + cellHeight), *cell++);
        carriedY = static_cast<float>(y);
        float carriedX = 0.0f;
        const int y1 = static_cast<int>(static_cast<double>(carriedY));
        const int y2 = static_cast<int>(static_cast<double>(carriedY) + cellHeight);
        for (int col = 1; col < cols; ++col) {
            if (givingUp()) {
                return false;
            }
            const double x = static_cast<double>(carriedX) + cellWidth;
            screen.fillRect(static_cast<int>(x), y1, static_cast<int>(x + cellWidth), y2, *cell++);
            carriedX = static_cast<float>(x);
        }
    }
    return true;
}
