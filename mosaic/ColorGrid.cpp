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
    : rows(rows), cols(cols), cellCount(rows * cols), surface(surface), surfaceWidth(surface->getWidth()),
      surfaceHeight(surface->getHeight()),
      // The exact quotient of two integers, rounded once to single precision.
      cellWidth(static_cast<float>(static_cast<double>(surfaceWidth) / cols)),
      cellHeight(static_cast<float>(static_cast<double>(surfaceHeight) / rows)),
      chunkCount(cellCount / stretch + (cellCount % stretch != 0 ? 1 : 0)), random(seed),
      changedLimit(tilesDrawnAlone(cellCount, cellWidth, cellHeight)),
      edges(rows, cols, cellWidth, cellHeight, surfaceWidth, surfaceHeight)
{
    cells.resize(static_cast<std::size_t>(cellCount));
    changed.reserve(changedLimit);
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

// The tiles cover the screen without overlapping: a tile recoloured is painted alone.
bool ColorGrid::drawChangedTiles(Surface& screen, const std::function<bool()>& stopRequested)
{
    int tilesUntilLook = tilesBetweenLooks;
    for (const int index : changed) {
        if (--tilesUntilLook == 0) {
            tilesUntilLook = tilesBetweenLooks;
            if (stopRequested && stopRequested()) {
                return false;
            }
        }
        const Rect tile = edges.rectOf(index / cols, index % cols);
        screen.fillRect(tile.x1, tile.y1, tile.x2, tile.y2, cells[static_cast<std::size_t>(index)]);
    }
    return true;
}

// Row by row, each tile from the left edge of its own column to that of the next.
bool ColorGrid::drawTiles(Surface& screen, const std::function<bool()>& stopRequested)
{
    const Color* cell = cells.data();
    int tilesUntilLook = tilesBetweenLooks;
    const auto givingUp = [&] {
        if (--tilesUntilLook != 0) {
            return false;
        }
        tilesUntilLook = tilesBetweenLooks;
        return stopRequested && stopRequested();
    };
    for (int row = 0; row < rows; ++row) {
        if (givingUp()) {
            return false;
        }
        int x1 = edges.left(1);
        screen.fillRect(0, edges.top(row, 0), x1, edges.top(row + 1, 0), *cell++);
        const int y1 = edges.top(row, 1);
        const int y2 = edges.top(row + 1, 1);
        for (int col = 1; col < cols; ++col) {
            if (givingUp()) {
                return false;
            }
            const int x2 = edges.left(col + 1);
            screen.fillRect(x1, y1, x2, y2, *cell++);
            x1 = x2;
        }
    }
    return true;
}
