// Where each tile lies: every pixel belongs to exactly one tile, a pixel that the edges carried in
// single precision gave a tile shows that tile still (the later one where two shared it), the
// whole mosaic's drawing puts each tile there, and a mosaic of tiles far narrower than a pixel is
// laid out without a table of every column; and how many recoloured tiles a frame draws alone.
#include "RecordingSurface.h"
#include "mosaic/ColorGrid.h"
#include "mosaic/TileEdges.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Mosaic {
    int width, height, rows, cols;
};

std::string nameOf(const Mosaic& m)
{
    return std::to_string(m.width) + " x " + std::to_string(m.height) + ", " + std::to_string(m.rows) + " x " +
           std::to_string(m.cols);
}

// The edge examples of the rendering rules, the monitors whose gaps people saw, screen sizes that
// divide, and a sweep of odd ones (tiles narrower than a pixel among them).
std::vector<Mosaic> mosaics()
{
    std::vector<Mosaic> all = {
        {1024, 768, 48, 64},  {1024, 768, 48, 48},  {1024, 768, 7, 64},     {1024, 768, 14, 3},
        {600, 480, 10, 14},   {640, 480, 4, 3},     {1366, 768, 37, 100},   {1920, 1080, 48, 64},
        {3840, 2160, 48, 64}, {1280, 1024, 48, 64}, {1280, 800, 48, 64},    {2560, 1600, 48, 64},
        {3840, 1600, 48, 64}, {3024, 1964, 48, 64}, {1024, 768, 384, 1024}, {100, 50, 5, 150},
    };
    for (int width = 97; width < 1400; width += 131) {
        for (int cols = 1; cols <= width + 40; cols += 1 + cols / 3) {
            all.push_back({width, 89 + width % 50, 1 + cols % 17, cols});
        }
    }
    return all;
}

float cellSize(int pixels, int tiles) { return static_cast<float>(static_cast<double>(pixels) / tiles); }

TileEdges edgesOf(const Mosaic& m)
{
    return TileEdges(m.rows, m.cols, cellSize(m.width, m.cols), cellSize(m.height, m.rows), m.width, m.height);
}

// The rectangles the edges carried in single precision give on their own: each tile from its
// carried corner to its carried corner plus its size, which can leave a pixel uncovered between
// two tiles or before the screen's edge, or give it to two.
std::vector<Rect> carriedRects(const Mosaic& m)
{
    const float width = cellSize(m.width, m.cols);
    const float height = cellSize(m.height, m.rows);
    std::vector<Rect> rects;
    float carriedY = -height;
    for (int row = 0; row < m.rows; ++row) {
        const double y = static_cast<double>(carriedY) + height;
        rects.push_back(
            {0, static_cast<int>(y), static_cast<int>(static_cast<double>(width)), static_cast<int>(y + height)});
        carriedY = static_cast<float>(y);
        float carriedX = 0.0f;
        for (int col = 1; col < m.cols; ++col) {
            const double x = static_cast<double>(carriedX) + width;
            rects.push_back({static_cast<int>(x), static_cast<int>(static_cast<double>(carriedY)),
                             static_cast<int>(x + width), static_cast<int>(static_cast<double>(carriedY) + height)});
            carriedX = static_cast<float>(x);
        }
    }
    return rects;
}

// Which tile each pixel shows when the rectangles are painted in order: the last that covers it,
// -1 for none.
std::vector<int> owners(const Mosaic& m, const std::vector<Rect>& rects)
{
    std::vector<int> owner(static_cast<std::size_t>(m.width) * m.height, -1);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        for (int y = std::max(r.y1, 0); y < std::min(r.y2, m.height); ++y) {
            for (int x = std::max(r.x1, 0); x < std::min(r.x2, m.width); ++x) {
                owner[static_cast<std::size_t>(y) * m.width + x] = static_cast<int>(i);
            }
        }
    }
    return owner;
}

TEST(TileEdges, EveryPixelBelongsToExactlyOneTile)
{
    for (const Mosaic& m : mosaics()) {
        const TileEdges edges = edgesOf(m);
        std::vector<int> covers(static_cast<std::size_t>(m.width) * m.height, 0);
        for (int row = 0; row < m.rows; ++row) {
            for (int col = 0; col < m.cols; ++col) {
                const Rect r = edges.rectOf(row, col);
                ASSERT_TRUE(r.x1 <= r.x2 && r.y1 <= r.y2 && r.x1 >= 0 && r.y1 >= 0 && r.x2 <= m.width &&
                            r.y2 <= m.height)
                    << nameOf(m) << ", tile " << row << "," << col;
                for (int y = r.y1; y < r.y2; ++y) {
                    for (int x = r.x1; x < r.x2; ++x) {
                        ++covers[static_cast<std::size_t>(y) * m.width + x];
                    }
                }
            }
        }
        for (std::size_t pixel = 0; pixel < covers.size(); ++pixel) {
            ASSERT_EQ(covers[pixel], 1) << nameOf(m) << ", pixel " << pixel % m.width << "," << pixel / m.width;
        }
    }
}

// So every picture without a gap stays exactly as it was, and a pixel two tiles shared shows the
// later of them; only the pixels that no tile had change.
TEST(TileEdges, APixelTheCarriedEdgesGaveATileShowsItStill)
{
    int gapsClosed = 0;
    for (const Mosaic& m : mosaics()) {
        const TileEdges edges = edgesOf(m);
        std::vector<Rect> rects;
        for (int row = 0; row < m.rows; ++row) {
            for (int col = 0; col < m.cols; ++col) {
                rects.push_back(edges.rectOf(row, col));
            }
        }
        const std::vector<int> carried = owners(m, carriedRects(m));
        const std::vector<int> closed = owners(m, rects);
        for (std::size_t pixel = 0; pixel < carried.size(); ++pixel) {
            if (carried[pixel] < 0) {
                ++gapsClosed;
                continue;
            }
            ASSERT_EQ(closed[pixel], carried[pixel])
                << nameOf(m) << ", pixel " << pixel % m.width << "," << pixel / m.width;
        }
    }
    EXPECT_GT(gapsClosed, 0) << "the table holds no mosaic whose carried edges leave a gap";
}

TEST(TileEdges, TheWholeMosaicsDrawingPutsEachTileThere)
{
    for (const Mosaic& m : mosaics()) {
        RecordingSurface layout(m.width, m.height);
        ColorGrid grid(m.rows, m.cols, &layout, 1);
        grid.draw();
        const TileEdges edges = edgesOf(m);
        ASSERT_EQ(layout.rects.size(), static_cast<std::size_t>(m.rows) * m.cols) << nameOf(m);
        for (int row = 0; row < m.rows; ++row) {
            for (int col = 0; col < m.cols; ++col) {
                const RecordingSurface::Rect& drawn = layout.rects[static_cast<std::size_t>(row) * m.cols + col];
                ASSERT_EQ(edges.rectOf(row, col), (Rect{drawn.x1, drawn.y1, drawn.x2, drawn.y2}))
                    << nameOf(m) << ", tile " << row << "," << col;
            }
        }
    }
}

// Beyond about 2^24 columns a tile is narrower than the rounding of the edge it is added to, and
// the carried edge stops moving: every later tile starts where it stopped and the last reaches
// the screen's edge, as the rows do.
TEST(TileEdges, TilesNarrowerThanTheRoundingStartWhereTheEdgeStopped)
{
    const int cols = 1 << 30;
    const TileEdges edges(2, cols, cellSize(64, cols), cellSize(48, 2), 64, 48);
    const int stopped = edges.left(cols - 1);
    EXPECT_GT(stopped, 0);
    EXPECT_LT(stopped, 64);
    for (const int col : {cols / 2, cols / 2 + 1, cols - 2}) {
        EXPECT_EQ(edges.left(col), stopped) << col;
    }
    EXPECT_EQ(edges.rectOf(1, cols - 1), (Rect{stopped, 24, 64, 48}));

    const int rows = 1 << 30;
    const TileEdges tall(rows, 2, cellSize(64, 2), cellSize(48, rows), 64, 48);
    const int top = tall.top(rows - 1, 1);
    EXPECT_GT(top, 0);
    EXPECT_LT(top, 48);
    EXPECT_EQ(tall.rectOf(rows - 1, 1), (Rect{32, top, 64, 48}));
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
