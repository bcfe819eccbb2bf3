/*
 * Draws on SDL screens through SdlSurface and checks the pixels that come out, at 8, 16, 24 and 32
 * bits a pixel where the depth matters. SdlScreen supplies the surface under test, the SDL_Surface
 * behind it and, through mapped(), the expected values. Simple cases scan or count pixels against
 * the zero a new screen holds. Longer runs go through AgainstSdlsOwnFill, which repeats each fill
 * on a second surface with SDL_FillRect and compares the rows. Since fillRect and clear may be
 * held back, flip, lock, putPixel or paintHeldBack has to come before the screen's memory is read
 * directly.
 */
#include "SdlScreen.h"
#include "FillRuns.h"
#include "mosaic/Random15.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// The parameter is the depth in bits, not bytes as in RowPainterDepth, and goes to SdlScreen as it
// is.
class SdlSurfaceDepth : public testing::TestWithParam<int> {};

// The suffix makes a failing depth readable in the test's name, as in
// Depths/SdlSurfaceDepth.ClearSetsEveryPixelToZero/16bit.
INSTANTIATE_TEST_SUITE_P(Depths, SdlSurfaceDepth, testing::Values(8, 16, 24, 32),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "bit"; });

TEST_P(SdlSurfaceDepth, ScreenHasTheRequestedSizeAndDepth)
{
    SdlScreen screen(64, 40, GetParam());
    EXPECT_EQ(screen.surface().getWidth(), 64);
    EXPECT_EQ(screen.surface().getHeight(), 40);
    EXPECT_EQ(screen.screen()->format->BitsPerPixel, GetParam());
}

TEST_P(SdlSurfaceDepth, PutPixelWritesTheMappedValueAtItsAddressOnly)
{
    SdlScreen screen(32, 24, GetParam());
    SdlSurface& surface = screen.surface();
    const Color colour{200, 100, 50};
    surface.lock();
    surface.putPixel(5, 7, colour);
    // The last pixel of a 32 x 24 screen, where an address worked out too far would leave the
    // pixel memory.
    surface.putPixel(31, 23, colour);
    surface.unlock();
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool written = (x == 5 && y == 7) || (x == 31 && y == 23);
            // ASSERT ends the test at the first wrong pixel; a wrong row length could otherwise
            // report hundreds of the 768.
            ASSERT_EQ(screen.pixelAt(x, y), written ? screen.mapped(colour) : 0u) << x << "," << y;
        }
    }
}

TEST_P(SdlSurfaceDepth, OnlyTheLowEightBitsOfEachChannelCount)
{
    SdlScreen screen(8, 8, GetParam());
    SdlSurface& surface = screen.surface();
    surface.lock();
    // Each out-of-range channel is paired with its remainder modulo 256: 256 becomes 0 here, and
    // below 256 + 30 becomes 30 and 512 + 255 becomes 255. Clamping to 255 instead would make the
    // first pair differ.
    surface.putPixel(0, 0, Color{256, 10, 20});
    surface.putPixel(1, 0, Color{0, 10, 20});
    surface.putPixel(2, 0, Color{40, 256 + 30, 512 + 255});
    surface.putPixel(3, 0, Color{40, 30, 255});
    surface.unlock();
    EXPECT_EQ(screen.pixelAt(0, 0), screen.pixelAt(1, 0));
    EXPECT_EQ(screen.pixelAt(2, 0), screen.pixelAt(3, 0));
    surface.fillRect(0, 1, 1, 2, Color{256, 256, 256});
    EXPECT_EQ(screen.pixelAt(0, 1), screen.mapped(Color{0, 0, 0}));
}

TEST_P(SdlSurfaceDepth, FillRectCoversUpToItsExclusiveSecondCorner)
{
    SdlScreen screen(20, 10, GetParam());
    const Color colour{10, 220, 130};
    const Uint32 value = screen.mapped(colour);
    // If the colour mapped to 0, painted pixels would look like the background and the scan below
    // would prove nothing.
    ASSERT_NE(value, 0u);
    screen.surface().fillRect(3, 2, 7, 5, colour);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Columns 3 to 6 and rows 2 to 4 are inside, 4 x 3 = 12 pixels; column 7 and row 5
            // must stay 0.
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
    // The expected counts are what remains after clipping to 20 x 10. From (15, 8) to (40, 30)
    // columns 15 to 19 and rows 8 to 9 are left, 10 pixels; from (-5, -3) to (2, 1) columns 0 to 1
    // of row 0, 2 pixels.
    const Case cases[] = {
        {"empty width", 4, 4, 4, 9, 0},
        {"empty height", 2, 6, 9, 6, 0},
        {"whole screen", 0, 0, 20, 10, 200},
        {"past the right and bottom edges", 15, 8, 40, 30, 5 * 2},
        {"from above and left of the screen", -5, -3, 2, 1, 2 * 1},
    };
    for (const Case& c : cases) {
        // A new screen for each case, so that no count includes pixels painted by the case before.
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
    // Shows that the fill really left something, without which the check after clear would pass on
    // an untouched screen.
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
    // Row 2, pixel 1 at three bytes a pixel. Rows are stepped by pitch, since SDL may pad them
    // beyond width times 3.
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + 2 * s->pitch + 1 * 3;
    EXPECT_EQ(p[0], value & 0xFF);
    EXPECT_EQ(p[1], (value >> 8) & 0xFF);
    EXPECT_EQ(p[2], (value >> 16) & 0xFF);
}

TEST(SdlSurface, LineAndCircleOnlyWarn)
{
    SdlScreen screen(10, 10, 32);
    // Capturing starts after the screen is made, so only what the drawing calls print is compared.
    testing::internal::CaptureStderr();
    screen.surface().drawLine(0, 0, 9, 9, Color{255, 255, 255});
    screen.surface().drawCircle(5, 5, 3, Color{255, 255, 255});
    // A second line shows that the warning comes with every call, not just the first.
    screen.surface().drawLine(1, 1, 2, 2, Color{1, 1, 1});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: SdlSurface::drawLine() not implemented\n"
                                                      "WARNING: SdlSurface::drawCircle() not implemented\n"
                                                      "WARNING: SdlSurface::drawLine() not implemented\n");
    EXPECT_TRUE(screen.allPixelsAre(0));
}

TEST(SdlSurface, FullScreenFlagReachesTheVideoMode)
{
    {
        // The inner scope destroys this screen before the full-screen one is made; SDL 1.2 has a
        // single video surface at a time.
        SdlScreen windowed(32, 32, 32, false);
        EXPECT_EQ(windowed.screen()->flags & SDL_FULLSCREEN, 0u);
    }
    SdlScreen fullscreen(32, 32, 32, true);
    EXPECT_EQ(fullscreen.screen()->flags & SDL_FULLSCREEN, static_cast<Uint32>(SDL_FULLSCREEN));
}

// What SDL hands back is checked before anything is drawn: a row length that wrapped around
// SDL's 16 bits, pixels of another size than the rows were made for, no pixels at all.
TEST(SdlSurface, ScreensThatCannotBeDrawnSafelyAreRefused)
{
    SdlScreen screen(16, 8, 32);
    struct Case {
        const char* name;
        int bytesPerPixel;
        Uint16 pitch;
        bool pixels;
        Uint32 flags;
        std::string reason;
    };
    // An empty reason means the screen is accepted. Sixteen pixels of 4 bytes need 64 bytes, so a
    // pitch of 64 just fits and 80 is padded. Two bytes a pixel need 32, so 16 is too short. Five
    // bytes a pixel come with a full 80, which leaves the pixel size as the only reason to refuse.
    const Case cases[] = {
        {"as SDL gave it", 4, 64, true, 0, ""},
        {"rows padded", 4, 80, true, 0, ""},
        {"a row length that wrapped", 4, 0, true, 0,
         "the screen's rows are 0 bytes long, too short for 16 pixels of 4 bytes"},
        {"rows made for one byte a pixel", 2, 16, true, 0,
         "the screen's rows are 16 bytes long, too short for 16 pixels of 2 bytes"},
        {"five bytes a pixel", 5, 80, true, 0, "the screen has pixels of 5 bytes, which cannot be drawn"},
        {"no bytes a pixel", 0, 64, true, 0, "the screen has pixels of 0 bytes, which cannot be drawn"},
        {"no pixels", 4, 64, false, 0, "the screen has no pixels"},
        {"no pixels until it is locked", 4, 64, false, SDL_HWSURFACE, ""},
    };
    for (const Case& c : cases) {
        // The surface and its format are both copied, because the surface only points to its
        // format: changing that through the copy would change the real screen. The copies share
        // the screen's pixels and must not be given to SDL_FreeSurface.
        SDL_Surface copy = *screen.screen();
        SDL_PixelFormat format = *copy.format;
        format.BytesPerPixel = static_cast<Uint8>(c.bytesPerPixel);
        copy.format = &format;
        copy.pitch = c.pitch;
        copy.pixels = c.pixels ? copy.pixels : nullptr;
        copy.flags = c.flags;
        EXPECT_EQ(SdlSurface::unusableScreen(copy), c.reason) << c.name;
    }
}

TEST(SdlSurfaceDeathTest, RefusedModeEndsTheProcessWithStatusOne)
{
    // In this style the child process runs the test program afresh up to the death test, instead
    // of going on from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The screen is made inside the statement, so the exit ends only the child process.
    EXPECT_EXIT({ SdlScreen screen(-5, 10, 32); }, testing::ExitedWithCode(1), "");
}

}

namespace {

// The pixel value mapping is worked out from the format without asking SDL; it must agree with
// SDL_MapRGB for every value of every channel.
TEST_P(SdlSurfaceDepth, PixelValuesAreExactlyWhatSdlMapsForEveryChannelValue)
{
    SdlScreen screen(4, 1, GetParam());
    SdlSurface& surface = screen.surface();
    // Keeps just the bits a pixel stores, such as 0xFFFF at 16 bits, because SDL_MapRGB's result
    // may have bits above them. Depth 32 is a case of its own: shifting a 32-bit value by 32 is
    // undefined.
    const Uint32 keep = GetParam() >= 32 ? 0xFFFFFFFFu : (1u << GetParam()) - 1u;
    for (const int other : {0, 77, 255}) {
        for (int value = 0; value < 256; ++value) {
            // One channel runs through all its values while the other two stand at 0, 77 or 255,
            // so a channel leaking into another's bits shows up.
            const Color colours[] = {{value, other, other}, {other, value, other}, {other, other, value}};
            for (const Color& colour : colours) {
                surface.lock();
                surface.putPixel(0, 0, colour);
                surface.unlock();
                // Pixel 0 is written by putPixel and pixels 1 and 2 by fillRect, so both ways of
                // drawing are held to the same value; pixel 3 lies on the exclusive edge and stays
                // 0.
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

// On a screen that needs no lock, fillRect and clear are held back and painted row by row. The
// pixels must come out as SDL_FillRect leaves them call by call, clipping included: in any order
// of rectangles, with clears between them, painted at any point, however many are held back.
class AgainstSdlsOwnFill {
public:
    explicit AgainstSdlsOwnFill(int bitsPerPixel) : screen(61, 37, bitsPerPixel)
    {
        const SDL_Surface* s = screen.screen();
        // The same size, depth and masks as the screen, so that equal pixels have equal bytes in
        // both.
        reference = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, s->format->BitsPerPixel, s->format->Rmask,
                                         s->format->Gmask, s->format->Bmask, s->format->Amask);
        if (reference == nullptr) {
            // The destructor does not run when the constructor throws, but there is no reference
            // to free here, and the screen member is still destroyed.
            throw std::runtime_error(SDL_GetError());
        }
        SDL_FillRect(reference, nullptr, 0);
    }
    ~AgainstSdlsOwnFill() { SDL_FreeSurface(reference); }
    // The class owns the reference; a copy would free it a second time.
    AgainstSdlsOwnFill(const AgainstSdlsOwnFill&) = delete;
    AgainstSdlsOwnFill& operator=(const AgainstSdlsOwnFill&) = delete;

    void fillRect(int x1, int y1, int x2, int y2, const Color& colour)
    {
        screen.surface().fillRect(x1, y1, x2, y2, colour);
        // SDL takes a width and height, in unsigned 16-bit fields, so the corners must come in
        // order: x1 = 5 with x2 = 3 would give a width of 65534, not an empty rectangle.
        SDL_Rect rect{static_cast<Sint16>(x1), static_cast<Sint16>(y1), static_cast<Uint16>(x2 - x1),
                      static_cast<Uint16>(y2 - y1)};
        // SDL_FillRect stores the value as given, so at 8 bits palette indices are compared and
        // the reference's own palette plays no part.
        SDL_FillRect(reference, &rect, screen.mapped(colour));
    }

    void clear()
    {
        screen.surface().clear();
        SDL_FillRect(reference, nullptr, 0);
    }

    void clipTo(int left, int top, int right, int bottom)
    {
        SDL_Rect area{static_cast<Sint16>(left), static_cast<Sint16>(top), static_cast<Uint16>(right - left),
                      static_cast<Uint16>(bottom - top)};
        // Both surfaces get the same clip area, or their fills would differ at its edges for no
        // fault of the painting.
        SDL_SetClipRect(screen.screen(), &area);
        SDL_SetClipRect(reference, &area);
    }

    // A fill of a random colour, for playFillRun.
    void fill(int x1, int y1, int x2, int y2, Random15& random)
    {
        // A braced list is evaluated left to right, so the draws for red, green and blue keep
        // their order and a seed repeats the same colours.
        fillRect(x1, y1, x2, y2, Color{random.draw() % 255, random.draw() % 255, random.draw() % 255});
    }

    // The picture painted on the way by each of the operations that need it, in turn.
    void paint(int turn)
    {
        SdlSurface& surface = screen.surface();
        // Turns 0, 3 and 6 flip, turns 1, 4 and 7 lock and unlock, and turns 2, 5 and 8 paint
        // directly.
        switch (turn % 3) {
        case 0:
            surface.flip();
            break;
        case 1:
            surface.lock();
            surface.unlock();
            break;
        default:
            surface.paintHeldBack();
            break;
        }
    }

    // The first row whose bytes differ from the reference once painted, or -1.
    int firstDifferentRow()
    {
        // Without this, fills still held back would be missing from the memory read below.
        screen.surface().paintHeldBack();
        const SDL_Surface* s = screen.screen();
        // Only pixel bytes are compared: at 24 bits 61 pixels take 183, and any padding after them
        // is left out. Each surface is stepped by its own pitch.
        const int rowBytes = s->w * s->format->BytesPerPixel;
        for (int y = 0; y < s->h; ++y) {
            const auto* got = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
            const auto* want = static_cast<const Uint8*>(reference->pixels) + y * reference->pitch;
            if (!std::equal(got, got + rowBytes, want)) {
                return y;
            }
        }
        return -1;
    }

    SdlScreen screen;

private:
    SDL_Surface* reference = nullptr;
};

TEST_P(SdlSurfaceDepth, FillsAndClearsAgreeWithSdlsOwnFill)
{
    // The same helper runs PaintedBeside in the RowPainter tests, so a member it calls has to
    // exist in both classes.
    expectEveryFillRunAgrees<AgainstSdlsOwnFill>(GetParam(), 4242);
}

// Frames as the mosaic draws them: a clear, then rows of tiles that overlap by a pixel here and
// leave a pixel out there, the first tile of a row starting a row higher.
TEST_P(SdlSurfaceDepth, FramesOfTilesAgreeWithSdlsOwnFill)
{
    AgainstSdlsOwnFill check(GetParam());
    for (int frame = 0; frame < 3; ++frame) {
        forEachTileOfAFrame(61, 37, [&](int row, int col, int x1, int y1, int x2, int y2) {
            // Red moves with the frame, 2, 72 and 142 in row 2, so a tile left over from the frame
            // before was asked for in another colour.
            check.fillRect(x1, y1, x2, y2, Color{frame * 70 + row, col * 30, 200 - row * 20});
        });
        check.screen.surface().flip();
        EXPECT_EQ(check.firstDifferentRow(), -1) << "frame " << frame;
        // This clear opens the next frame and can be held back together with its tiles. After the
        // third frame nothing follows it, hence the separate check after the loop.
        check.clear();
    }
    EXPECT_EQ(check.firstDifferentRow(), -1) << "after the last clear";
}

// Whatever fillRect and clear hold back is in the screen's memory before flip presents it and
// before lock or putPixel opens the pixels.
TEST(SdlSurface, HeldBackWorkIsPaintedBeforeThePixelsAreUsed)
{
    struct Use {
        const char* name;
        void (*use)(SdlSurface&);
    };
    const Use uses[] = {
        {"flip", [](SdlSurface& surface) { surface.flip(); }},
        {"lock",
         [](SdlSurface& surface) {
             surface.lock();
             surface.unlock();
         }},
        {"putPixel",
         [](SdlSurface& surface) {
             // Called without a lock, which this screen does not need, and at (7, 7), away from
             // the two pixels read below.
             surface.putPixel(7, 7, Color{1, 2, 3});
         }},
    };
    for (const Use& use : uses) {
        SdlScreen screen(8, 8, 32);
        const Color colour{10, 20, 30};
        screen.surface().fillRect(2, 2, 5, 5, colour);
        use.use(screen.surface());
        EXPECT_EQ(screen.memoryAt(3, 3), screen.mapped(colour)) << use.name;
        EXPECT_EQ(screen.memoryAt(1, 1), 0u) << use.name;
        screen.surface().clear();
        // The same use again, now with a clear waiting instead of a fill; (3, 3) still holds the
        // colour unless the clear is painted.
        use.use(screen.surface());
        EXPECT_EQ(screen.memoryAt(3, 3), 0u) << use.name;
    }
}

}

namespace {

// A screen that needs a lock gets pixels only while the lock is held.
TEST(SdlSurface, NoPixelWithoutTheLockAScreenNeeds)
{
    SdlScreen screen(8, 8, 32);
    SDL_Surface* s = screen.screen();
    // The whole value is kept, so that restoring it also brings back an SDL_ASYNCBLIT bit that was
    // already set.
    const Uint32 flags = s->flags;
    s->flags |= SDL_ASYNCBLIT; // now SDL_MUSTLOCK holds, as for a hardware screen
    ASSERT_TRUE(SDL_MUSTLOCK(s));
    const Color colour{10, 20, 30};
    screen.surface().putPixel(1, 1, colour);
    // Read before the lock is taken, so it shows what the call outside the lock did by itself.
    const Uint32 outside = screen.pixelAt(1, 1);
    screen.surface().lock();
    screen.surface().putPixel(2, 2, colour);
    screen.surface().unlock();
    screen.surface().putPixel(3, 3, colour);
    // Nothing is held back on such a screen: SDL fills at once, under its own lock.
    screen.surface().fillRect(5, 5, 7, 7, colour);
    // Read while the screen still counts as needing a lock and before any other call could paint;
    // a later read could not tell an immediate fill from one held back.
    const Uint32 filledAtOnce = screen.memoryAt(6, 6);
    s->flags = flags;
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(screen.pixelAt(2, 2), screen.mapped(colour));
    EXPECT_EQ(screen.pixelAt(3, 3), 0u);
    EXPECT_EQ(filledAtOnce, screen.mapped(colour));
}

}
