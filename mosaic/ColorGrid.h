#pragma once

#include "canvas/Canvas.h"
#include "mosaic/Random15.h"
#include "mosaic/TileEdges.h"
#include "mosaic/ZeroPages.h"

#include "surface/Surface.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

// The mosaic: rows x cols tiles laid over the whole surface, all black at first.
// It draws only through the Surface interface and does not own the surface.
class ColorGrid {
public:
    // Black at first, in pages the system fills in as they are reached.
    using Cells = std::vector<Color, ZeroPages<Color>>;

    // Sizes the tiles to the surface and seeds the generator from the clock.
    ColorGrid(int rows, int cols, Surface* surface);
    // The same with a chosen seed: two mosaics seeded alike recolour alike.
    ColorGrid(int rows, int cols, Surface* surface, std::uint32_t seed);

    ColorGrid(const ColorGrid&) = delete;
    ColorGrid& operator=(const ColorGrid&) = delete;

    // A cell index from 0 to cellCount - 1, from one draw, or two above 32767 cells.
    int randomIndex();
    // Gives one random cell a random colour: draws for the index, then red, green, blue.
    void randomizeCell();
    // Paints every cell: as tiles, or pixel by pixel when each tile is exactly one pixel. Where
    // the surface still holds the frame it showed last (Surface::restoreShownFrame) and few tiles
    // were recoloured since, it paints only those: the tiles cover the screen without
    // overlapping, so the pixels come out as painting every cell would leave them.
    void draw() { drawOn(*surface); }
    void drawPixels() { paintPixels(*surface); }
    // The same on `screen`, usually the mosaic's own surface reached as the type its creator
    // knows: when that type is final, the pixel path's putPixel is bound statically and can be
    // inlined. A long tile path asks `stopRequested` between every so many tiles and stops when it
    // answers true; returns whether every cell was drawn.
    template <typename Screen>
    bool drawOn(Screen& screen, const std::function<bool()>& stopRequested = {});

    int getRows() const { return rows; }
    int getCols() const { return cols; }
    int getCellCount() const { return cellCount; }
    int getChunkCount() const { return chunkCount; }
    float getCellWidth() const { return cellWidth; }
    float getCellHeight() const { return cellHeight; }
    const Cells& getCells() const { return cells; }

private:
    bool onePixelPerTile() const { return cellHeight == 1.0f && cellWidth == 1.0f; }
    bool drawTiles(Surface& screen, const std::function<bool()>& stopRequested);
    bool drawChangedTiles(Surface& screen, const std::function<bool()>& stopRequested);
    void forgetChanges();
    template <typename Screen>
    void paintPixels(Screen& screen);

    int rows;
    int cols;
    int cellCount;
    Surface* surface;
    int surfaceWidth;
    int surfaceHeight;
    float cellWidth;
    float cellHeight;
    Cells cells;
    int chunkCount;
    Random15 random;
    // The tiles recoloured since the mosaic was last drawn, while they are at most
    // changedLimit (tilesDrawnAlone); past that, manyChanged. Where the limit is 0 any change is
    // many.
    std::size_t changedLimit;
    std::vector<int> changed;
    bool manyChanged = false;
    TileEdges edges;
};

template <typename Screen>
bool ColorGrid::drawOn(Screen& screen, const std::function<bool()>& stopRequested)
{
    bool drawn = true;
    if (!manyChanged && screen.restoreShownFrame()) {
        drawn = drawChangedTiles(screen, stopRequested);
    } else if (onePixelPerTile()) {
        paintPixels(screen);
    } else {
        drawn = drawTiles(screen, stopRequested);
    }
    forgetChanges();
    return drawn;
}

// One lock, every pixel of the mosaic in row order, one unlock; never past the screen's edge.
template <typename Screen>
void ColorGrid::paintPixels(Screen& screen)
{
    const int visibleRows = std::min(rows, surfaceHeight);
    const int visibleCols = std::min(cols, surfaceWidth);
    screen.lock();
    const Color* rowCells = cells.data();
    for (int y = 0; y < visibleRows; ++y, rowCells += cols) {
        for (int x = 0; x < visibleCols; ++x) {
            screen.putPixel(x, y, rowCells[x]);
        }
    }
    screen.unlock();
}
