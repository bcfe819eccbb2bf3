#pragma once

#include "mosaic/Color.h"
#include "mosaic/Random15.h"

#include <cstdint>
#include <vector>

class Surface;

// The mosaic: rows x cols tiles laid over the whole surface, all black at first.
// It draws only through the Surface interface and does not own the surface.
class ColorGrid {
public:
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
    // Paints every cell: as tiles, or pixel by pixel when each tile is exactly one pixel.
    void draw();
    void drawPixels();

    int getRows() const { return rows; }
    int getCols() const { return cols; }
    int getCellCount() const { return cellCount; }
    int getChunkCount() const { return chunkCount; }
    float getCellWidth() const { return cellWidth; }
    float getCellHeight() const { return cellHeight; }
    const std::vector<Color>& getCells() const { return cells; }

private:
    void drawTiles();

    int rows;
    int cols;
    int cellCount;
    float cellWidth;
    float cellHeight;
    Surface* surface;
    std::vector<Color> cells;
    int chunkCount;
    Random15 random;
};
