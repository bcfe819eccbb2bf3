/*
 * Checks SdlSurface against SDL itself: size and depth, single pixels, rectangle fills, clearing,
 * the full-screen flag and the lock rule. A test draws on a fresh SdlScreen, which starts out all
 * zero, so a pixel that still reads zero counts as untouched. Expected values come from mapped(),
 * which asks SDL rather than the surface under test. Tests on SdlSurfaceDepth run once per depth;
 * the plain ones fix a depth of their own.
 */
#include "SdlScreen.h"
#include "mosaic/Random15.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <string>

namespace {

class SdlSurfaceDepth : public testing::TestWithParam<int> {};

// The parameter is bits per pixel; these four give pixels of one, two, three and four bytes, one
// for each branch of SdlScreen::memoryAt.
INSTANTIATE_TEST_SUITE_P(Depths, SdlSurfaceDepth, testing::Values(8, 16, 24, 32),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "bit"; });

TEST_P(SdlSurfaceDepth, ScreenHasTheRequestedSizeAndDepth)
{
    SdlScreen screen(64, 40, GetParam());
    EXPECT_EQ(screen.surface().getWidth(), 64);
    EXPECT_EQ(screen.surface().getHeight(), 40);
    EXPECT_EQ(screen.screen()->format->BitsPerPixel, GetParam());
}

// The second pixel, 31,23, is the last of a 32 by 24 screen. Looking at every other pixel as well
// catches a write that spills into a neighbour or lands on a wrong row.
TEST_P(SdlSurfaceDepth, PutPixelWritesTheMappedValueAtItsAddressOnly)
{
    SdlScreen screen(32, 24, GetParam());
    SdlSurface& surface = screen.surface();
    const Color colour{200, 100, 50};
    surface.lock();
    surface.putPixel(5, 7, colour);
    surface.putPixel(31, 23, colour);
    surface.unlock();
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool written = (x == 5 && y == 7) || (x == 31 && y == 23);
            ASSERT_EQ(screen.pixelAt(x, y), written ? screen.mapped(colour) : 0u) << x << "," << y;
        }
    }
}

TEST_P(SdlSurfaceDepth, OnlyTheLowEightBitsOfEachChannelCount)
{
    SdlScreen screen(8, 8, GetParam());
    SdlSurface& surface = screen.surface();
    surface.lock();
    // Pixels are put in pairs that must match: 256 keeps only 0 in its low eight bits, 286 keeps
    // 30 and 767 keeps 255, so pixel 0 equals pixel 1 and pixel 2 equals pixel 3.
    surface.putPixel(0, 0, Color{256, 10, 20});
    surface.putPixel(1, 0, Color{0, 10, 20});
    surface.putPixel(2, 0, Color{40, 256 + 30, 512 + 255});
    surface.putPixel(3, 0, Color{40, 30, 255});
    surface.unlock();
    EXPECT_EQ(screen.pixelAt(0, 0), screen.pixelAt(1, 0));
    EXPECT_EQ(screen.pixelAt(2, 0), screen.pixelAt(3, 0));
    // The same rule through fillRect: 256 in every channel comes out as black, not as white.
    surface.fillRect(0, 1, 1, 2, Color{256, 256, 256});
    EXPECT_EQ(screen.pixelAt(0, 1), screen.mapped(Color{0, 0, 0}));
}

TEST_P(SdlSurfaceDepth, FillRectCoversUpToItsExclusiveSecondCorner)
{
    SdlScreen screen(20, 10, GetParam());
    const Color colour{10, 220, 130};
    const Uint32 value = screen.mapped(colour);
    // If the colour mapped to zero, a filled pixel could not be told from an untouched one.
    ASSERT_NE(value, 0u);
    screen.surface().fillRect(3, 2, 7, 5, colour);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
            ASSERT_EQ(screen.pixelAt(x, y), inside ? value : 0u) << x << "," << y;
        }
    }
}

TEST_P(SdlSurfaceDepth, FillRectCasesAtTheEdges)
{
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        int expectedPainted;
    };
    // The last number is the area left after clipping to 20 by 10. From 15,8 to 40,30 only columns
    // 15 to 19 and rows 8 and 9 remain, 10 pixels; from -5,-3 to 2,1 only columns 0 and 1 of row 0
    // remain, 2 pixels.
    const Case cases[] = {
        {"empty width", 4, 4, 4, 9, 0},
        {"empty height", 2, 6, 9, 6, 0},
        {"whole screen", 0, 0, 20, 10, 200},
        {"past the right and bottom edges", 15, 8, 40, 30, 5 * 2},
        {"from above and left of the screen", -5, -3, 2, 1, 2 * 1},
    };
    for (const Case& c : cases) {
        // A new screen for each case, so that pixels painted by an earlier case are not counted
        // again.
        SdlScreen screen(20, 10, GetParam());
        const Color colour{250, 250, 250};
        screen.surface().fillRect(c.x1, c.y1, c.x2, c.y2, colour);
        int painted = 0;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 20; ++x) {
                painted += screen.pixelAt(x, y) == screen.mapped(colour) ? 1 : 0;
            }
        }
        EXPECT_EQ(painted, c.expectedPainted) << c.name;
    }
}

TEST_P(SdlSurfaceDepth, ClearSetsEveryPixelToZero)
{
    SdlScreen screen(16, 12, GetParam());
    screen.surface().fillRect(0, 0, 16, 12, Color{90, 180, 240});
    // Shows that there is something to clear; without it the last check would pass on a screen
    // that was never painted.
    ASSERT_FALSE(screen.allPixelsAre(0));
    screen.surface().clear();
    EXPECT_TRUE(screen.allPixelsAre(0));
}

TEST(SdlSurface, ThreeBytePixelsStoreTheLowestByteFirst)
{
    SdlScreen screen(4, 4, 24);
    const Color colour{0x12, 0x34, 0x56};
    const Uint32 value = screen.mapped(colour);
    screen.surface().lock();
    screen.surface().putPixel(1, 2, colour);
    screen.surface().unlock();
    const SDL_Surface* s = screen.screen();
    // Row 2, column 1, at three bytes a pixel. The bytes are looked at one by one, without
    // memoryAt, so the order is not checked with the helper that assumes it.
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + 2 * s->pitch + 1 * 3;
    EXPECT_EQ(p[0], value & 0xFF);
    EXPECT_EQ(p[1], (value >> 8) & 0xFF);
    EXPECT_EQ(p[2], (value >> 16) & 0xFF);
}

TEST(SdlSurface, LineAndCircleOnlyWarn)
{
    SdlScreen screen(10, 10, 32);
    testing::internal::CaptureStderr();
    screen.surface().drawLine(0, 0, 9, 9, Color{255, 255, 255});
    screen.surface().drawCircle(5, 5, 3, Color{255, 255, 255});
    // A second line warns again: the warning is given on each call, not once per process.
    screen.surface().drawLine(1, 1, 2, 2, Color{1, 1, 1});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: SdlSurface::drawLine() not implemented\n"
              "WARNING: SdlSurface::drawCircle() not implemented\n"
              "WARNING: SdlSurface::drawLine() not implemented\n");
    EXPECT_TRUE(screen.allPixelsAre(0));
}

TEST(SdlSurface, FullScreenFlagReachesTheVideoMode)
{
    {
        // The inner block ends the windowed screen, and SDL with it, before the full-screen one
        // starts SDL anew.
        SdlScreen windowed(32, 32, 32, false);
        EXPECT_EQ(windowed.screen()->flags & SDL_FULLSCREEN, 0u);
    }
    SdlScreen fullscreen(32, 32, 32, true);
    EXPECT_EQ(fullscreen.screen()->flags & SDL_FULLSCREEN, static_cast<Uint32>(SDL_FULLSCREEN));
}

TEST(SdlSurfaceDeathTest, RefusedModeEndsTheProcessWithStatusOne)
{
    // The threadsafe style runs the test binary again for the child, rather than going on from a
    // fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child has to exit by itself with status 1; being ended by a signal would not match.
    EXPECT_EXIT(
        {
            SdlScreen screen(-5, 10, 32);
        },
        testing::ExitedWithCode(1), "");
}

}

namespace {

// The pixel value mapping is worked out from the format without asking SDL; it must agree with
// SDL_MapRGB for every value of every channel.
TEST_P(SdlSurfaceDepth, PixelValuesAreExactlyWhatSdlMapsForEveryChannelValue)
{
    SdlScreen screen(4, 1, GetParam());
    SdlSurface& surface = screen.surface();
    // Keeps only the bits a pixel of this depth stores, since pixelAt cannot return more: 0xFF at
    // 8 bits, 0xFFFFFF at 24. Depth 32 is set apart because shifting a 32-bit one by 32 is
    // undefined.
    const Uint32 keep = GetParam() >= 32 ? 0xFFFFFFFFu : (1u << GetParam()) - 1u;
    // One channel runs through all 256 values while the other two stay at a low, middle or high
    // level: 3 levels, 256 values and 3 channels make 2304 colours for each depth.
    for (const int other : {0, 77, 255}) {
        for (int value = 0; value < 256; ++value) {
            const Color colours[] = {{value, other, other}, {other, value, other}, {other, other, value}};
            for (const Color& colour : colours) {
                surface.lock();
                surface.putPixel(0, 0, colour);
                surface.unlock();
                // Pixel 0 is written by putPixel, pixels 1 and 2 by fillRect, so both ways of
                // writing are held to the same value. Pixel 3 is the exclusive edge and must stay
                // zero.
                surface.fillRect(1, 0, 3, 1, colour);
                const Uint32 expected = screen.mapped(colour) & keep;
                ASSERT_EQ(screen.pixelAt(0, 0), expected) << colour.r << "," << colour.g << "," << colour.b;
                ASSERT_EQ(screen.pixelAt(1, 0), expected) << colour.r << "," << colour.g << "," << colour.b;
                ASSERT_EQ(screen.pixelAt(2, 0), expected) << colour.r << "," << colour.g << "," << colour.b;
                ASSERT_EQ(screen.pixelAt(3, 0), 0u);
            }
        }
    }
}

// fillRect writes rows itself on a screen that needs no lock; every pixel must come out as
// SDL_FillRect would leave it, clipping included.
TEST_P(SdlSurfaceDepth, FillRectAgreesWithSdlsOwnFill)
{
    SdlScreen screen(61, 37, GetParam());
    SDL_Surface* s = screen.screen();
    // The reference shares the screen's depth and masks, so a value mapped for the screen can be
    // filled into it unchanged.
    SDL_Surface* reference = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, s->format->BitsPerPixel,
                                                  s->format->Rmask, s->format->Gmask, s->format->Bmask, s->format->Amask);
    ASSERT_NE(reference, nullptr);
    SDL_FillRect(reference, nullptr, 0);
    Random15 random(4242);
    for (int n = 0; n < 300; ++n) {
        // The corners can lie left of or above the screen, and reach 74 and 47, beyond its 61
        // columns and 37 rows, so rectangles partly or wholly outside are tried too.
        const int x1 = random.draw() % 90 - 15;
        const int y1 = random.draw() % 60 - 12;
        const int x2 = x1 + random.draw() % 40;
        const int y2 = y1 + random.draw() % 30;
        const Color colour{random.draw() % 255, random.draw() % 255, random.draw() % 255};
        screen.surface().fillRect(x1, y1, x2, y2, colour);
        // SDL_Rect takes a corner and a size where fillRect takes two corners, hence the
        // differences. It is made anew each time because SDL_FillRect may write the clipped
        // rectangle back into it.
        SDL_Rect rect{static_cast<Sint16>(x1), static_cast<Sint16>(y1), static_cast<Uint16>(x2 - x1),
                      static_cast<Uint16>(y2 - y1)};
        SDL_FillRect(reference, &rect, screen.mapped(colour));
    }
    // Only the bytes of pixels are compared, 183 a row at 24 bits; each surface steps by its own
    // pitch, and padding after the last pixel does not count.
    const int rowBytes = s->w * s->format->BytesPerPixel;
    for (int y = 0; y < s->h; ++y) {
        const auto* got = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
        const auto* want = static_cast<const Uint8*>(reference->pixels) + y * reference->pitch;
        ASSERT_TRUE(std::equal(got, got + rowBytes, want)) << "row " << y;
    }
    SDL_FreeSurface(reference);
}

}

namespace {

// A screen that needs a lock gets pixels only while the lock is held.
TEST(SdlSurface, NoPixelWithoutTheLockAScreenNeeds)
{
    SdlScreen screen(8, 8, 32);
    SDL_Surface* s = screen.screen();
    const Uint32 flags = s->flags;
    s->flags |= SDL_ASYNCBLIT; // now SDL_MUSTLOCK holds, as for a hardware screen
    ASSERT_TRUE(SDL_MUSTLOCK(s));
    const Color colour{10, 20, 30};
    screen.surface().putPixel(1, 1, colour);
    // Read before the lock is first taken, so it shows what the put without a lock did on its own.
    const Uint32 outside = screen.pixelAt(1, 1);
    screen.surface().lock();
    screen.surface().putPixel(2, 2, colour);
    screen.surface().unlock();
    // Once unlocked, the surface must refuse pixels again: having held the lock earlier is not
    // enough.
    screen.surface().putPixel(3, 3, colour);
    // The borrowed flag is taken off again before the remaining reads and before the screen is
    // torn down.
    s->flags = flags;
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(screen.pixelAt(2, 2), screen.mapped(colour));
    EXPECT_EQ(screen.pixelAt(3, 3), 0u);
}

}
