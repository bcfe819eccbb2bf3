#include "mosaic/Random15.h"
#include "surface/RowPainter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int width = 61;
constexpr int height = 37;
// Rows carry padding past the last pixel; nothing may ever be written there.
constexpr int paddingBytes = 7;
constexpr std::uint8_t untouched = 0xA5;

// Plain memory with rows of padding, painted through a RowPainter, beside a reference that fills
// every rectangle at once, pixel by pixel, in call order.
class PaintedBeside {
    int bytesPerPixel;
    int pitch;
    PixelArea clip{0, 0, width, height};

public:
    explicit PaintedBeside(int bytesPerPixel)
        : bytesPerPixel(bytesPerPixel), pitch(width * bytesPerPixel + paddingBytes),
          painted(static_cast<std::size_t>(pitch) * height, untouched), reference(painted)
    {
    }

    void fill(PixelArea area, std::uint32_t value)
    {
        painter.fill(view(painted), area, value);
        const PixelArea within{std::max(area.left, clip.left), std::max(area.top, clip.top),
                               std::min(area.right, clip.right), std::min(area.bottom, clip.bottom)};
        fillReference(within, value);
    }

    void clear()
    {
        painter.clear(view(painted));
        fillReference(clip, 0);
    }

    void clipTo(PixelArea area) { clip = area; }
    void paint() { painter.paint(view(painted)); }

    // The first row whose bytes, padding included, differ from the reference once painted, or -1.
    int firstDifferentRow()
    {
        paint();
        for (int y = 0; y < height; ++y) {
            const auto at = static_cast<std::ptrdiff_t>(y) * pitch;
            if (!std::equal(painted.begin() + at, painted.begin() + at + pitch, reference.begin() + at)) {
                return y;
            }
        }
        return -1;
    }

    RowPainter painter;
    std::vector<std::uint8_t> painted;

private:
    std::vector<std::uint8_t> reference;

    PixelView view(std::vector<std::uint8_t>& memory) const { return {memory.data(), pitch, bytesPerPixel, clip}; }

    void fillReference(const PixelArea& area, std::uint32_t value)
    {
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                storePixel(&reference[static_cast<std::size_t>(y * pitch + x * bytesPerPixel)], bytesPerPixel, value);
            }
        }
    }
};

class RowPainterDepth : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(PixelSizes, RowPainterDepth, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "bytes"; });

std::uint32_t valueOfWidth(int bytesPerPixel, Random15& random)
{
    const std::uint32_t value = static_cast<std::uint32_t>(random.draw()) << 17 ^ static_cast<std::uint32_t>(random.draw()) << 2
        ^ static_cast<std::uint32_t>(random.draw());
    return bytesPerPixel == 4 ? value | 1u : (value & ((1u << (8 * bytesPerPixel)) - 1u)) | 1u;
}

TEST_P(RowPainterDepth, PaintsWhatFillingInCallOrderLeaves)
{
    struct Run {
        const char* name;
        int fills;
        int largest;    // the largest width and height of a rectangle
        int clearEvery; // a clear after every so many fills, or never
        int paintEvery; // painted after every so many fills, or never
        int clipAt;     // the clip area narrowed after this many fills and widened 140 fills later, or never
    };
    const Run runs[] = {
        {"rectangles in any order, many outside", 300, 40, 0, 0, 0},
        {"clears between them", 400, 40, 97, 0, 0},
        {"painted on the way", 400, 40, 89, 31, 0},
        {"more than are held at once", 70000, 6, 30011, 0, 0},
        {"clears and fills under different clip areas", 400, 40, 150, 0, 180},
        {"single pixels and rows", 500, 2, 250, 0, 0},
    };
    for (const Run& run : runs) {
        PaintedBeside check(GetParam());
        Random15 random(2024);
        for (int n = 1; n <= run.fills; ++n) {
            const int left = random.draw() % 90 - 15;
            const int top = random.draw() % 60 - 12;
            check.fill({left, top, left + random.draw() % run.largest, top + random.draw() % run.largest},
                       valueOfWidth(GetParam(), random));
            if (run.clearEvery != 0 && n % run.clearEvery == 0) {
                check.clear();
            }
            if (n == run.clipAt) {
                check.clipTo({5, 3, 45, 28});
            }
            if (run.clipAt != 0 && n == run.clipAt + 140) {
                check.clipTo({0, 0, width, height});
            }
            if (run.paintEvery != 0 && n % run.paintEvery == 0) {
                check.paint();
            }
        }
        EXPECT_EQ(check.firstDifferentRow(), -1) << run.name;
    }
}

// Frames as the mosaic draws them: a clear, then rows of tiles that overlap by a pixel here and
// leave a pixel out there, the first tile of a row starting a row higher; and a clear of a clip
// area narrower than the tiles, whose rows cannot be copies of the row above.
TEST_P(RowPainterDepth, FramesOfTilesUnderAClearAreFilledAsIfOneByOne)
{
    for (const PixelArea clip : {PixelArea{0, 0, width, height}, PixelArea{8, 4, 50, 30}}) {
        PaintedBeside check(GetParam());
        check.clipTo(clip);
        for (int frame = 0; frame < 3; ++frame) {
            check.clear();
            for (int row = 0; row < 5; ++row) {
                for (int col = 0; col < 7; ++col) {
                    const int left = col * width / 7 - (col % 3 == 1 ? 1 : 0);
                    const int right = (col + 1) * width / 7 - (col % 4 == 2 ? 1 : 0);
                    const int top = row * height / 5 - (col == 0 && row % 2 == 1 ? 1 : 0);
                    const int bottom = (row + 1) * height / 5 - (row == 4 ? 1 : 0);
                    check.fill({left, top, right, bottom}, static_cast<std::uint32_t>(frame * 70 + row * 9 + col + 1));
                }
            }
            EXPECT_EQ(check.firstDifferentRow(), -1) << "frame " << frame << ", clip left " << clip.left;
        }
    }
}

TEST(RowPainter, HoldsEverythingUntilPainted)
{
    PaintedBeside check(4);
    const std::vector<std::uint8_t> before = check.painted;
    check.clear();
    check.fill({1, 1, 9, 9}, 0x01020304u);
    EXPECT_TRUE(check.painter.pending());
    EXPECT_EQ(check.painted, before);
    check.paint();
    EXPECT_FALSE(check.painter.pending());
    EXPECT_NE(check.painted, before);
    check.fill({2, 2, 3, 3}, 7u);
    check.painter.forget();
    EXPECT_FALSE(check.painter.pending());
    EXPECT_EQ(check.firstDifferentRow(), 2) << "a forgotten fill is never painted";
}

TEST(RowPainter, StorePixelWritesItsBytesLowestFirst)
{
    const std::uint32_t value = 0x44332211u;
    for (int size = 1; size <= 4; ++size) {
        std::uint8_t bytes[6] = {0, 0, 0, 0, 0, 0};
        storePixel(bytes + 1, size, value);
        for (int at = 0; at < 6; ++at) {
            const bool written = at >= 1 && at <= size;
            EXPECT_EQ(bytes[at], written ? static_cast<std::uint8_t>(value >> (8 * (at - 1))) : 0) << size << " bytes, at " << at;
        }
    }
}

}
