#include "RecordingSurface.h"
#include "SdlScreen.h"
#include "mosaic/ColorGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr std::uint32_t seed = 20261215;

bool isBlack(const Color& c) { return c.r == 0 && c.g == 0 && c.b == 0; }

// Recolours until no cell is black, so that every tile shows on the screen.
void colourEveryCell(ColorGrid& grid)
{
    // The reference sees each recolouring, so the loop condition tests the current cells. One pass
    // can fall short in two ways: a cell may not be picked, or may be given black, since 0 is a
    // possible value for each channel.
    const auto& cells = grid.getCells();
    while (std::any_of(cells.begin(), cells.end(), isBlack)) {
        // Eight draws per cell leave roughly one cell in 3000 untouched if indices are spread
        // evenly, so few passes, and few scans over all the cells, are needed.
        for (int i = 0; i < grid.getCellCount() * 8; ++i) {
            grid.randomizeCell();
        }
    }
}

// ---- Model: sizes, seeding and drawing from the generator -------------------------------------

TEST(ColorGridModel, SizesComeFromTheSurface)
{
    struct Case {
        int width, height, rows, cols;
        float cellWidth, cellHeight;
        int cellCount, chunkCount;
    };
    // The cell sizes are compared exactly, so the literals are the single-precision values: 1024 /
    // 48 is stored as 21.33333396911621. The last four rows straddle the chunk limits. A chunk
    // holds 32767 cells and a part chunk counts as one, so 32767 cells give 1, 32768 and 65534
    // give 2, and 65535 gives 3.
    const Case cases[] = {
        {1024, 768, 48, 64, 16.0f, 16.0f, 3072, 1},
        {1024, 768, 48, 48, 21.33333396911621f, 16.0f, 2304, 1},
        {1024, 768, 7, 64, 16.0f, 109.71428680419922f, 448, 1},
        {600, 480, 10, 14, 42.85714340209961f, 48.0f, 140, 1},
        {32767, 1, 1, 32767, 1.0f, 1.0f, 32767, 1},
        {32768, 1, 1, 32768, 1.0f, 1.0f, 32768, 2},
        {65534, 1, 1, 65534, 1.0f, 1.0f, 65534, 2},
        {65535, 1, 1, 65535, 1.0f, 1.0f, 65535, 3},
    };
    for (const Case& c : cases) {
        RecordingSurface surface(c.width, c.height);
        ColorGrid grid(c.rows, c.cols, &surface, seed);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.rows << "x" << c.cols);
        EXPECT_EQ(grid.getCellWidth(), c.cellWidth);
        EXPECT_EQ(grid.getCellHeight(), c.cellHeight);
        EXPECT_EQ(grid.getCellCount(), c.cellCount);
        EXPECT_EQ(grid.getChunkCount(), c.chunkCount);
        // One query each for construction and all the getters above: the grid reads the surface's
        // size once and keeps what it derived.
        EXPECT_EQ(surface.widthQueries, 1);
        EXPECT_EQ(surface.heightQueries, 1);
        ASSERT_EQ(grid.getCells().size(), static_cast<std::size_t>(c.cellCount));
        EXPECT_TRUE(std::all_of(grid.getCells().begin(), grid.getCells().end(), isBlack));
    }
}

TEST(ColorGridModel, IndicesStayInsideTheMosaic)
{
    for (const int cellCount : {3072, 32767, 32768, 65534, 65535, 100000}) {
        RecordingSurface surface(cellCount, 1);
        ColorGrid grid(1, cellCount, &surface, seed);
        // Both bounds start outside the valid range, so the first draw replaces them whatever it
        // is.
        int lowest = cellCount;
        int highest = -1;
        // With 100000 cells and even draws, one given index is still missed in about 2 percent of
        // such runs (e to the power of -4). The fixed seed is what keeps the demand for index 0
        // below from failing now and then.
        for (int draw = 0; draw < 400000; ++draw) {
            const int index = grid.randomIndex();
            ASSERT_GE(index, 0) << cellCount;
            ASSERT_LT(index, cellCount) << cellCount;
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
        // Both ends of the mosaic are reached, so no stretch is left out.
        EXPECT_EQ(lowest, 0) << cellCount;
        // The top end is allowed a margin of one percent: for 100000 cells some draw must reach
        // 99000, for 3072 cells it must reach 3042.
        EXPECT_GE(highest, cellCount - cellCount / 100) << cellCount;
    }
}

// The draws of one recolouring, in order: the index (one draw, or a pair above 32767 cells,
// drawn again while it lies past the mosaic), then red, green and blue, each modulo 255. The
// expected cells are those of the generator's draws for `seed`, worked out once: with 32768
// cells the second and third recolourings draw their index twice, with 65535 the third draws it
// five times.
TEST(ColorGridModel, RecolouringDrawsIndexThenRedGreenBlue)
{
    struct Recoloured {
        int index;
        Color colour;
    };
    struct Case {
        int cellCount;
        std::vector<Recoloured> recoloured;
    };
    // All rows read one stream of draws. With 12 cells the first draw is the index and the next
    // three are 138, 241, 38. With 32768 cells the index takes two draws, so the colour starts one
    // later, at 241, 38, 135. The colour 193, 10, 98 is draws 10 to 12: the third recolouring of
    // 12 cells (4 + 4 + 1 draws before it), and the second of 32768 cells (5 + 4, its index being
    // drawn twice).
    const Case cases[] = {
        {12, {{1, {138, 241, 38}}, {9, {105, 225, 95}}, {4, {193, 10, 98}}, {0, {254, 125, 173}}}},
        {32768, {{6049, {241, 38, 135}}, {31970, {193, 10, 98}}, {25370, {187, 158, 101}}, {1494, {130, 85, 150}}}},
        {65535, {{6049, {241, 38, 135}}, {19230, {95, 205, 193}}, {43833, {3, 47, 59}}, {1494, {130, 85, 150}}}},
    };
    for (const Case& c : cases) {
        RecordingSurface surface(c.cellCount, 1);
        ColorGrid grid(1, c.cellCount, &surface, seed);
        for (std::size_t n = 0; n < c.recoloured.size(); ++n) {
            grid.randomizeCell();
        }
        // Cells that no recolouring names keep a default Color here, so the comparison also
        // catches a write to a wrong cell.
        std::vector<Color> expected(static_cast<std::size_t>(c.cellCount));
        for (const Recoloured& r : c.recoloured) {
            expected[static_cast<std::size_t>(r.index)] = r.colour;
        }
        ASSERT_EQ(grid.getCells().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Color& cell = grid.getCells()[i];
            ASSERT_TRUE(cell.r == expected[i].r && cell.g == expected[i].g && cell.b == expected[i].b)
                << "cell " << i << " of " << c.cellCount << ": " << cell.r << " " << cell.g << " " << cell.b;
        }
    }
}

TEST(ColorGridModel, ChannelsStayBelow255)
{
    RecordingSurface surface(4, 4);
    ColorGrid grid(4, 4, &surface, seed);
    int highest = 0;
    for (int n = 0; n < 100000; ++n) {
        grid.randomizeCell();
        // Looking at all 16 cells after every single recolouring means no channel value can be
        // overwritten before it is seen.
        for (const Color& c : grid.getCells()) {
            highest = std::max({highest, c.r, c.g, c.b});
        }
    }
    // Equality checks two things at once: 255 never appears, and 254, the largest remainder modulo
    // 255, does.
    EXPECT_EQ(highest, 254);
}

TEST(ColorGridModel, MosaicsSeededAlikeRecolourAlike)
{
    RecordingSurface surface(640, 480);
    // The three grids can share one surface because nothing is drawn; it only supplies the size.
    ColorGrid first(30, 40, &surface, 77);
    ColorGrid second(30, 40, &surface, 77);
    ColorGrid other(30, 40, &surface, 78);
    for (int n = 0; n < 2000; ++n) {
        first.randomizeCell();
        second.randomizeCell();
        other.randomizeCell();
    }
    const auto same = [](const ColorGrid& a, const ColorGrid& b) {
        // This form of std::equal takes its length from the first range alone, so both grids need
        // the same number of cells, here 30 x 40.
        return std::equal(a.getCells().begin(), a.getCells().end(), b.getCells().begin(),
                          [](const Color& x, const Color& y) { return x.r == y.r && x.g == y.g && x.b == y.b; });
    };
    EXPECT_TRUE(same(first, second));
    EXPECT_FALSE(same(first, other));
}

// ---- Rendering: the rectangles handed to the surface ------------------------------------------

struct Drawn {
    // Members are initialised in the order declared, so the surface must stay above the grid,
    // which receives its address and asks for its size while being built. A copy of Drawn would
    // hold a grid still bound to the first object's surface.
    RecordingSurface surface;
    ColorGrid grid;
    Drawn(int width, int height, int rows, int cols) : surface(width, height), grid(rows, cols, &surface, seed)
    {
        grid.draw();
    }
    // Rectangles are recorded in drawing order, which is cell order, so a cell index finds its
    // tile. An index past the end throws instead of reading stray memory.
    const RecordingSurface::Rect& rect(int index) const { return surface.rects.at(static_cast<std::size_t>(index)); }
};

TEST(ColorGridTiles, SixteenPixelTilesMeetEdgeToEdge)
{
    Drawn d(1024, 768, 48, 64);
    ASSERT_EQ(d.surface.rects.size(), 3072u);
    EXPECT_EQ(d.surface.locks, 0);
    for (int k = 0; k < 48; ++k) {
        for (int m = 0; m < 64; ++m) {
            // The right and bottom edges are exclusive: tile 65 (k = 1, m = 1) runs from 16,16 to
            // 32,32 and shares no pixel with its neighbours.
            const auto& r = d.rect(k * 64 + m);
            ASSERT_EQ(r.x1, 16 * m);
            ASSERT_EQ(r.y1, 16 * k);
            ASSERT_EQ(r.x2, 16 * m + 16);
            ASSERT_EQ(r.y2, 16 * k + 16);
            // Compares addresses, not colours. Every cell of this grid is still black, so a colour
            // could not tell which cell was drawn.
            ASSERT_EQ(r.cell, &d.grid.getCells()[static_cast<std::size_t>(k * 64 + m)]);
        }
    }
}

// Edges carried in single precision, each tile reaching to where the next begins: a boundary that
// falls between pixels goes to the later tile, and a pixel row or column that the carried edges
// would leave uncovered (under a row, before the screen's edge) goes to the tile before it.
TEST(ColorGridTiles, SinglePrecisionEdgeExamples)
{
    struct Edge {
        int index;
        int x1, y1, x2, y2;
    };
    struct Case {
        const char* name;
        int width, height, rows, cols;
        std::vector<Edge> edges;
    };
    const Case cases[] = {
        {"48 columns on 1024 pixels",
         1024,
         768,
         48,
         48,
         {{14, 298, 0, 319, 16}, {15, 319, 0, 341, 16}, {48 + 14, 298, 16, 319, 32}}},
        {"7 rows on 768 pixels", 1024, 768, 7, 64, {{6 * 64, 0, 658, 16, 768}, {6 * 64 + 63, 1008, 658, 1024, 768}}},
        {"14 rows and 3 columns on 1024 x 768",
         1024,
         768,
         14,
         3,
         {{18, 0, 329, 341, 383},
          {19, 341, 329, 682, 384},
          {20, 682, 329, 1024, 384},
          {21, 0, 383, 341, 438},
          {22, 341, 384, 682, 438},
          {23, 682, 384, 1024, 438}}},
        {"14 columns on 600 pixels",
         600,
         480,
         10,
         14,
         {{6, 257, 0, 299, 48}, {7, 299, 0, 342, 48}, {13, 557, 0, 600, 48}}},
        {"3 columns on 640 pixels",
         640,
         480,
         4,
         3,
         {{0, 0, 0, 213, 120}, {1, 213, 0, 426, 120}, {2, 426, 0, 640, 120}}},
    };
    for (const Case& c : cases) {
        Drawn d(c.width, c.height, c.rows, c.cols);
        ASSERT_EQ(d.surface.rects.size(), static_cast<std::size_t>(c.rows * c.cols)) << c.name;
        for (const Edge& e : c.edges) {
            const auto& r = d.rect(e.index);
            EXPECT_EQ((std::vector<int>{r.x1, r.y1, r.x2, r.y2}), (std::vector<int>{e.x1, e.y1, e.x2, e.y2}))
                << c.name << ", tile " << e.index;
        }
    }
}

TEST(ColorGridTiles, OnePixelWideTwoHighTilesTakeTheTilePath)
{
    // 768 / 384 gives cells one pixel wide but two high. Being one pixel in one direction is not
    // enough for the path that writes single pixels. Tile 1025, for example, is expected at x = 1,
    // y = 2.
    Drawn d(1024, 768, 384, 1024);
    EXPECT_EQ(d.surface.locks, 0);
    EXPECT_TRUE(d.surface.pixels.empty());
    ASSERT_EQ(d.surface.rects.size(), 1024u * 384u);
    for (std::size_t i = 0; i < d.surface.rects.size(); ++i) {
        const auto& r = d.surface.rects[i];
        ASSERT_EQ(r.x2 - r.x1, 1) << i;
        ASSERT_EQ(r.y2 - r.y1, 2) << i;
        ASSERT_EQ(r.x1, static_cast<int>(i % 1024)) << i;
        ASSERT_EQ(r.y1, static_cast<int>(i / 1024) * 2) << i;
    }
}

// Either path draws on the surface it is handed, never on another.
TEST(ColorGridTiles, DrawOnDrawsOnTheSurfaceItIsGiven)
{
    // One size for each path: 16-pixel tiles come out as rectangles, one cell per pixel as single
    // pixels. Adding both recorded counts lets the same check serve either.
    const struct {
        int rows, cols;
    } cases[] = {{48, 64}, {768, 1024}};
    for (const auto& c : cases) {
        RecordingSurface own(1024, 768);
        RecordingSurface given(1024, 768);
        ColorGrid grid(c.rows, c.cols, &own, 1);
        EXPECT_TRUE(grid.drawOn(given));
        EXPECT_EQ(own.rects.size() + own.pixels.size(), 0u) << c.rows << " x " << c.cols;
        EXPECT_EQ(given.rects.size() + given.pixels.size(), static_cast<std::size_t>(c.rows * c.cols))
            << c.rows << " x " << c.cols;
    }
}

TEST(ColorGridTiles, MoreColumnsThanPixelsLeaveSomeCellsUnseen)
{
    // A column is 100 / 150 of a pixel wide, so cut edges often coincide: the first tile runs from
    // 0 to 0.67 and becomes empty. Empty rectangles are still handed to the surface and are
    // counted here.
    Drawn d(100, 50, 5, 150);
    int empty = 0;
    for (const auto& r : d.surface.rects) {
        ASSERT_GE(r.x2 - r.x1, 0);
        ASSERT_LE(r.x2 - r.x1, 1);
        empty += r.x2 == r.x1 ? 1 : 0;
    }
    EXPECT_GT(empty, 0);
    EXPECT_LT(empty, 5 * 150);
}

TEST(ColorGridPixels, OneCellPerPixelWritesPixelsInsideOneLock)
{
    Drawn d(1024, 768, 768, 1024);
    EXPECT_TRUE(d.surface.rects.empty());
    // Exactly one lock and one unlock enclose all 786432 writes; whileLocked below shows that none
    // falls outside them.
    EXPECT_EQ(d.surface.locks, 1);
    EXPECT_EQ(d.surface.unlocks, 1);
    ASSERT_EQ(d.surface.pixels.size(), 1024u * 768u);
    for (std::size_t i = 0; i < d.surface.pixels.size(); ++i) {
        const auto& p = d.surface.pixels[i];
        ASSERT_TRUE(p.whileLocked) << i;
        ASSERT_EQ(p.x, static_cast<int>(i % 1024)) << i;
        ASSERT_EQ(p.y, static_cast<int>(i / 1024)) << i;
        ASSERT_EQ(p.cell, &d.grid.getCells()[i]) << i;
    }
}

// ---- Rendering: the pixels on a real SDL screen -----------------------------------------------

// A mosaic with every cell coloured, drawn onto a fresh SDL screen.
struct OnScreen {
    // The screen must stay above the grid, whose constructor is given the screen's surface.
    SdlScreen screen;
    ColorGrid grid;
    OnScreen(int width, int height, int bpp, int rows, int cols)
        : screen(width, height, bpp), grid(rows, cols, &screen.surface(), seed)
    {
        // Has to come before the drawing: a black cell could not be told from an uncovered pixel,
        // which holds 0.
        colourEveryCell(grid);
        grid.draw();
    }
    Uint32 cellValue(int index) const { return screen.mapped(grid.getCells().at(static_cast<std::size_t>(index))); }
    // Checks every pixel against the cell that `cellAt` names for it (-1 for uncovered).
    void expectEveryPixel(const std::function<int(int, int)>& cellAt) const
    {
        const int width = screen.screen()->w;
        const int height = screen.screen()->h;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int index = cellAt(x, y);
                // The assertion returns from this function at the first mismatch, so a misplaced
                // tile reports one pixel instead of hundreds of thousands.
                ASSERT_EQ(screen.pixelAt(x, y), index < 0 ? 0u : cellValue(index)) << "pixel " << x << "," << y;
            }
        }
    }
};

TEST(ColorGridOnScreen, DefaultTilesCoverTheScreenExactly)
{
    OnScreen s(1024, 768, 32, 48, 64);
    // The division by 16 has to happen before the multiplication, as it drops the position inside
    // the tile: pixel 40,20 gives 1 * 64 + 2 = cell 66.
    s.expectEveryPixel([](int x, int y) { return y / 16 * 64 + x / 16; });
}

TEST(ColorGridOnScreen, OnePixelWideTwoHighTiles)
{
    OnScreen s(1024, 768, 32, 384, 1024);
    s.expectEveryPixel([](int x, int y) { return y / 2 * 1024 + x; });
}

// The parameter is the screen's depth in bits per pixel.
class ColorGridPixelPath : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Depths, ColorGridPixelPath, testing::Values(8, 16, 24, 32),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "bit"; });

// Expected values go through the screen's own colour mapping, so one check fits all depths. At 8
// bits many colours share a value, so a swap between two such cells would go unnoticed there.
TEST_P(ColorGridPixelPath, EachPixelShowsItsCell)
{
    OnScreen s(1024, 768, GetParam(), 768, 1024);
    s.expectEveryPixel([](int x, int y) { return y * 1024 + x; });
}

TEST(ColorGridOnScreen, SinglePrecisionEdgesLandOnThePixels)
{
    struct Probe {
        int x, y;
        int cell;
    };
    struct Case {
        const char* name;
        int width, height, rows, cols;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"48 columns on 1024 pixels",
         1024,
         768,
         48,
         48,
         {{297, 0, 13}, {298, 0, 14}, {318, 0, 14}, {319, 0, 15}, {318, 767, 47 * 48 + 14}, {319, 767, 47 * 48 + 15}}},
        {"7 rows on 768 pixels",
         1024,
         768,
         7,
         64,
         {{0, 658, 6 * 64},
          {1023, 766, 6 * 64 + 63},
          {0, 767, 6 * 64},
          {500, 767, 6 * 64 + 31},
          {1023, 767, 6 * 64 + 63}}},
        {"14 rows and 3 columns on 1024 x 768",
         1024,
         768,
         14,
         3,
         {{100, 382, 18},
          {100, 383, 21},
          {500, 383, 19},
          {900, 383, 20},
          {500, 382, 19},
          {500, 384, 22},
          {900, 384, 23},
          {500, 437, 22},
          {500, 438, 25}}},
        {"14 columns on 600 pixels",
         600,
         480,
         10,
         14,
         {{256, 0, 5},
          {257, 0, 6},
          {298, 0, 6},
          {299, 0, 7},
          {341, 0, 7},
          {598, 0, 13},
          {599, 0, 13},
          {599, 479, 139}}},
        {"3 columns on 640 pixels",
         640,
         480,
         4,
         3,
         {{212, 0, 0}, {213, 0, 1}, {425, 0, 1}, {426, 0, 2}, {638, 479, 11}, {639, 0, 2}, {639, 479, 11}}},
    };
    for (const Case& c : cases) {
        OnScreen s(c.width, c.height, 32, c.rows, c.cols);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(s.screen.pixelAt(p.x, p.y), s.cellValue(p.cell)) << c.name << ", pixel " << p.x << "," << p.y;
        }
    }
}

// ---- Frames drawn over the frame shown last: only the tiles recoloured since ------------------

// Forwards every call to the SDL screen's surface, and counts what a frame asks of it.
class CountingScreen final : public Surface {
public:
    // Keeps a reference only, so the SDL surface has to outlive this wrapper.
    explicit CountingScreen(SdlSurface& surface) : surface(surface) {}

    void flip() override { surface.flip(); }
    void clear() override { surface.clear(); }
    int getHeight() override { return surface.getHeight(); }
    int getWidth() override { return surface.getWidth(); }
    void lock() override { surface.lock(); }
    void unlock() override { surface.unlock(); }
    void putPixel(int x, int y, const Color& colour) override { surface.putPixel(x, y, colour); }
    void drawLine(int x1, int y1, int x2, int y2, const Color& colour) override
    {
        surface.drawLine(x1, y1, x2, y2, colour);
    }
    void drawCircle(int x, int y, int radius, const Color& colour) override
    {
        surface.drawCircle(x, y, radius, colour);
    }
    void fillRect(int x1, int y1, int x2, int y2, const Color& colour) override
    {
        ++fills;
        surface.fillRect(x1, y1, x2, y2, colour);
    }
    bool restoreShownFrame() override
    {
        const bool restored = surface.restoreShownFrame();
        // Only successful restores count; a refusal is passed on to the caller without being
        // recorded.
        restores += restored ? 1 : 0;
        return restored;
    }

    SdlSurface& surface;
    int fills = 0;
    int restores = 0;
};

// The pixels of the whole mosaic drawn tile by tile on a cleared screen, as the screen maps them.
std::vector<Uint32> wholeMosaic(const SdlScreen& screen, const ColorGrid& grid)
{
    const int width = screen.screen()->w;
    const int height = screen.screen()->h;
    // A second grid of the same shape is drawn on a recording surface just to obtain the
    // rectangles. Its cells stay black and its seed does not matter. The shape must not be one
    // cell per pixel, since that path records no rectangles and the result would be all zeros.
    RecordingSurface layout(width, height);
    ColorGrid drawn(grid.getRows(), grid.getCols(), &layout, seed);
    drawn.draw();
    std::vector<Uint32> pixels(static_cast<std::size_t>(width) * height, 0);
    for (const RecordingSurface::Rect& r : layout.rects) {
        // The recorded address minus the start of the second grid's cells is the cell's index,
        // which then picks the colour from the grid under test.
        const std::size_t index = static_cast<std::size_t>(r.cell - drawn.getCells().data());
        const Uint32 value = screen.mapped(grid.getCells()[index]);
        // Clamping keeps a rectangle that reaches past the screen from writing outside the vector.
        for (int y = std::max(r.y1, 0); y < std::min(r.y2, height); ++y) {
            for (int x = std::max(r.x1, 0); x < std::min(r.x2, width); ++x) {
                // Later rectangles overwrite earlier ones, so an overlapped pixel ends with the
                // later tile, as it does when the whole mosaic is drawn in order.
                pixels[static_cast<std::size_t>(y) * width + x] = value;
            }
        }
    }
    return pixels;
}

// A frame drawn over the frame shown last paints only the tiles recoloured since and leaves the
// pixels the whole mosaic's drawing would: where edges fall between pixels, where the carried
// edges would overlap by one or leave a column uncovered, or where the first tile of a row starts
// a pixel above the rest; one tile a frame, several, and the same tile twice.
TEST(ColorGridOnScreen, TilesRedrawnAloneLeaveThePixelsOfTheWholeMosaic)
{
    struct Case {
        const char* name;
        int width, height, rows, cols;
    };
    // No case has one cell per pixel, which wholeMosaic could not lay out.
    const Case cases[] = {
        {"37 rows and 100 columns on 1366 x 768", 1366, 768, 37, 100},
        {"48 columns on 1024 pixels", 1024, 768, 48, 48},
        {"7 rows on 768 pixels", 1024, 768, 7, 64},
        {"14 rows and 3 columns on 1024 x 768", 1024, 768, 14, 3},
        {"14 columns on 600 pixels", 600, 480, 10, 14},
        {"tiles of two and a half pixels", 160, 120, 48, 64},
        {"tiles of a pixel and a bit", 97, 89, 83, 71},
        {"tiles one pixel wide, two high", 200, 100, 50, 200},
    };
    for (const Case& c : cases) {
        SdlScreen screen(c.width, c.height, 32);
        CountingScreen counting(screen.surface());
        ColorGrid grid(c.rows, c.cols, &counting, seed);
        for (int frame = 0; frame < 12; ++frame) {
            // Up to as many as a frame draws alone: a quarter of the tiles.
            const int recoloured = frame % 3 == 0 ? 1 : frame % 3 == 1 ? 7 : grid.getCellCount() / 4;
            // The same cell may be picked more than once, so this is an upper limit on the tiles
            // that changed. Frames cycle through 1, 7 and a quarter of the cells; 14 x 3 cells
            // make that quarter 10.
            for (int i = 0; i < recoloured; ++i) {
                grid.randomizeCell();
            }
            // The fill count is per frame, whereas restores keeps adding up over all twelve.
            counting.fills = 0;
            ASSERT_TRUE(grid.drawOn(counting)) << c.name;
            // Makes this frame the one shown last, which the next drawOn builds upon.
            counting.flip();
            const std::vector<Uint32> expected = wholeMosaic(screen, grid);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    ASSERT_EQ(screen.memoryAt(x, y), expected[static_cast<std::size_t>(y) * c.width + x])
                        << c.name << ", frame " << frame << ", pixel " << x << "," << y;
                }
            }
            if (frame > 0) {
                // A recoloured tile may need itself and its eight neighbours painted, hence nine
                // fills. For 48 x 48 cells, 7 recoloured tiles allow 63 fills against 2304 for a
                // full drawing. The first frame is exempt, having no shown frame to start from.
                EXPECT_LE(counting.fills, recoloured * 9) << c.name << ", frame " << frame;
            }
            // Comes after the comparison, because the pixels of this frame are still being read
            // until then.
            counting.clear();
        }
        EXPECT_EQ(counting.restores, 11) << c.name << ": every frame after the first goes over the one shown";
    }
}

// No pixel stays black once every tile has a colour, drawn whole or tile by tile: on the monitors
// where the carried edges left lines between rows or before the screen's edge, and at the sizes
// of the rendering rules' examples.
TEST(ColorGridOnScreen, NoPixelStaysBlackOnceEveryTileHasAColour)
{
    const struct {
        int width, height, rows, cols;
    } cases[] = {{1280, 1024, 48, 64}, {1280, 800, 48, 64}, {2560, 1600, 48, 64}, {3840, 1600, 48, 64},
                 {3024, 1964, 48, 64}, {1024, 768, 7, 64},  {1024, 768, 14, 3},   {600, 480, 10, 14},
                 {640, 480, 4, 3},     {1024, 768, 48, 48}, {97, 89, 83, 71}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                                 std::to_string(c.rows) + " x " + std::to_string(c.cols);
        {
            // One SDL screen at a time: a second mode would free this one's.
            OnScreen whole(c.width, c.height, 32, c.rows, c.cols);
            EXPECT_FALSE(whole.screen.anyPixelIs(0)) << name << ", drawn whole";
        }

        SdlScreen screen(c.width, c.height, 32);
        CountingScreen counting(screen.surface());
        ColorGrid grid(c.rows, c.cols, &counting, seed);
        const auto& cells = grid.getCells();
        while (std::any_of(cells.begin(), cells.end(), isBlack)) {
            for (int i = 0; i < grid.getCellCount() / 4; ++i) {
                grid.randomizeCell();
            }
            ASSERT_TRUE(grid.drawOn(counting)) << name;
            counting.flip();
            counting.clear();
        }
        ASSERT_GT(counting.restores, 0) << name << ": no frame drew its tiles alone";
        ASSERT_TRUE(grid.drawOn(counting)) << name;
        EXPECT_FALSE(screen.anyPixelIs(0)) << name << ", tile by tile";
    }
}

}
