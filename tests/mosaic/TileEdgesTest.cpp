// Where each tile lies, worked out once, is where the whole mosaic's drawing puts it; a tile of a
// pixel or more each way meets no tile but its eight neighbours; and how many recoloured tiles a
// frame draws alone.
#include "RecordingSurface.h"
#include "mosaic/ColorGrid.h"
#include "mosaic/TileEdges.h"

#include <gtest/gtest.h>

namespace {

struct Mosaic {
    int width, height, rows, cols;
};

// The edge examples of the rendering rules, screen sizes, and a sweep of odd ones.
std::vector<Mosaic> mosaics()
{
    std::vector<Mosaic> all = {{1024, 768, 48, 64},  {1024, 768, 48, 48},   {1024, 768, 7, 64},   {1024, 768, 14, 3},
                               {600, 480, 10, 14},   {640, 480, 4, 3},      {1366, 768, 37, 100}, {1920, 1080, 48, 64},
                               {3840, 2160, 48, 64}, {1024, 768, 384, 1024}};
    for (int width = 97; width < 1400; width += 131) {
        for (int cols = 1; cols <= width; cols += 1 + cols / 3) {
            all.push_back({width, 89 + width % 50, 1 + cols % 17, cols});
        }
    }
    return all;
}

TEST(TileEdges, EachTileLiesWhereTheWholeMosaicsDrawingPutsIt)
{
    for (const Mosaic& m : mosaics()) {
        RecordingSurface layout(m.width, m.height);
        ColorGrid grid(m.rows, m.cols, &layout, 1);
        grid.draw();
        const TileEdges edges(m.rows, m.cols, grid.getCellWidth(), grid.getCellHeight());
        ASSERT_EQ(layout.rects.size(), static_cast<std::size_t>(m.rows) * m.cols);
        for (int row = 0; row < m.rows; ++row) {
            for (int col = 0; col < m.cols; ++col) {
                const RecordingSurface::Rect& drawn = layout.rects[static_cast<std::size_t>(row) * m.cols + col];
                ASSERT_EQ(edges.rectOf(row, col), (TileRect{drawn.x1, drawn.y1, drawn.x2, drawn.y2}))
                    << m.width << " x " << m.height << ", " << m.rows << " x " << m.cols << ", tile " << row << ","
                    << col;
            }
        }
    }
}

// So a tile drawn alone needs only what its neighbours put on its edges.
TEST(TileEdges, ATileOfAPixelOrMoreMeetsOnlyItsNeighbours)
{
    for (const Mosaic& m : mosaics()) {
        const auto width = static_cast<float>(static_cast<double>(m.width) / m.cols);
        const auto height = static_cast<float>(static_cast<double>(m.height) / m.rows);
        if (width < 1.0f || height < 1.0f) {
            continue;
        }
        const TileEdges edges(m.rows, m.cols, width, height);
        for (int row = 0; row < m.rows; ++row) {
            for (int col = 0; col < m.cols; ++col) {
                const TileRect tile = edges.rectOf(row, col);
                // The tiles two rows or two columns away, as far as the tiles the mosaic has.
                for (const auto& [r, c] :
                     {std::pair{row + 2, col}, {row, col + 2}, {row + 2, col + 2}, {row + 2, col - 2}}) {
                    if (r < m.rows && c >= 0 && c < m.cols) {
                        ASSERT_TRUE(edges.rectOf(r, c).within(tile).empty())
                            << m.width << " x " << m.height << ", " << m.rows << " x " << m.cols << ", tile " << row
                            << "," << col << " meets " << r << "," << c;
                    }
                }
            }
        }
    }
}

TEST(TileEdges, HowManyRecolouredTilesAFrameDrawsAlone)
{
    struct Case {
        const char* name;
        int cellCount;
        float width, height;
        std::size_t alone;
    };
    const Case cases[] = {
        {"the default mosaic: a quarter of its tiles", 3072, 16.0f, 16.0f, 768},
        {"tiles of a pixel and a bit", 100, 1.25f, 1.5f, 25},
        {"one pixel wide, two high", 393216, 1.0f, 2.0f, 65536},
        {"one pixel a tile: the pixel path draws them all", 786432, 1.0f, 1.0f, 0},
        {"narrower than a pixel", 4000, 0.5f, 16.0f, 0},
        {"lower than a pixel", 4000, 16.0f, 0.75f, 0},
        {"three tiles", 3, 300.0f, 400.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tilesDrawnAlone(c.cellCount, c.width, c.height), c.alone) << c.name;
    }
}

}
