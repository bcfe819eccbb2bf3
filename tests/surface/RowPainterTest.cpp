#include "FillRuns.h"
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
    Rect clip{0, 0, width, height};

public:
    explicit PaintedBeside(int bytesPerPixel)
        : bytesPerPixel(bytesPerPixel), pitch(width * bytesPerPixel + paddingBytes),
          painted(static_cast<std::size_t>(pitch) * height, untouched), reference(painted)
    {
    }

    void fill(Rect area, std::uint32_t value)
    {
        if (painter.full()) {
            paint();
        }
        painter.fill(area, clip, value);
        const Rect within{std::max(area.x1, clip.x1), std::max(area.y1, clip.y1), std::min(area.x2, clip.x2),
                          std::min(area.y2, clip.y2)};
        fillReference(within, value);
    }

    void clear()
    {
        painter.clear(view(painted));
        fillReference(clip, 0);
    }

    void clipTo(int left, int top, int right, int bottom) { clip = {left, top, right, bottom}; }
    void paint(int = 0) { painter.paint(view(painted)); }

    // A fill of a random value, for playFillRun.
    void fill(int x1, int y1, int x2, int y2, Random15& random) { fill({x1, y1, x2, y2}, valueOfWidth(random)); }

    // A pixel value of the pixel size, never 0.
    std::uint32_t valueOfWidth(Random15& random) const
    {
        const std::uint32_t value = static_cast<std::uint32_t>(random.draw()) << 17 ^
                                    static_cast<std::uint32_t>(random.draw()) << 2 ^
                                    static_cast<std::uint32_t>(random.draw());
        return bytesPerPixel == 4 ? value | 1u : (value & ((1u << (8 * bytesPerPixel)) - 1u)) | 1u;
    }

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

    void fillReference(const Rect& area, std::uint32_t value)
    {
        for (int y = area.y1; y < area.y2; ++y) {
            for (int x = area.x1; x < area.x2; ++x) {
                storePixel(&reference[static_cast<std::size_t>(y * pitch + x * bytesPerPixel)], bytesPerPixel, value);
            }
        }
    }
};

class RowPainterDepth : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(PixelSizes, RowPainterDepth, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "bytes"; });

TEST_P(RowPainterDepth, PaintsWhatFillingInCallOrderLeaves)
{
    expectEveryFillRunAgrees<PaintedBeside>(GetParam(), 2024);
}

// Frames as the mosaic draws them: a clear, then rows of tiles that overlap by a pixel here and
// leave a pixel out there, the first tile of a row starting a row higher; and a clear of a clip
// area narrower than the tiles, whose rows cannot be copies of the row above.
TEST_P(RowPainterDepth, FramesOfTilesUnderAClearAreFilledAsIfOneByOne)
{
    for (const Rect clip : {Rect{0, 0, width, height}, Rect{8, 4, 50, 30}}) {
        PaintedBeside check(GetParam());
        check.clipTo(clip.x1, clip.y1, clip.x2, clip.y2);
        for (int frame = 0; frame < 3; ++frame) {
            check.clear();
            forEachTileOfAFrame(width, height, [&](int row, int col, int x1, int y1, int x2, int y2) {
                check.fill({x1, y1, x2, y2}, static_cast<std::uint32_t>(frame * 70 + row * 9 + col + 1));
            });
            EXPECT_EQ(check.firstDifferentRow(), -1) << "frame " << frame << ", clip left " << clip.x1;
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
            EXPECT_EQ(bytes[at], written ? static_cast<std::uint8_t>(value >> (8 * (at - 1))) : 0)
                << size << " bytes, at " << at;
        }
    }
}

}
