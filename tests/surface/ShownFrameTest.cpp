// What a flip shows: the whole screen, only the parts a frame drawn over the frame shown last
// changed, or nothing; and the rectangles of those parts.
#include "surface/ShownFrame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr long long screenPixels = 1920LL * 1080;
const Rect tile = {30, 22, 60, 45};
const Rect otherTile = {600, 450, 630, 473};

// One frame after a first one that was shown whole, on a screen of 1920 x 1080.
struct Frame {
    const char* name;
    bool doubleBuffered = false;
    bool partsShownInTime = true;
    bool onlyAClearPending = true;
    bool paletteUnchanged = true;
    std::vector<Rect> fills = {};
    bool drawnAnywhere = false;
    bool exposed = false;
    bool restored = true;
    Present present = Present::Damage;
};

void PrintTo(const Frame& frame, std::ostream* out) { *out << frame.name; }

class ShownFrameStep : public testing::TestWithParam<Frame> {};

INSTANTIATE_TEST_SUITE_P(
    Frames, ShownFrameStep,
    testing::Values(
        Frame{"TwoTilesChangedShowThemAlone", false, true, true, true, {tile, otherTile}},
        Frame{"NothingChangedShowsNothing", false, true, true, true, {}, false, false, true, Present::Nothing},
        Frame{"ADoubleBufferHoldsAnOlderFrame", true, true, true, true, {tile}, false, false, false, Present::Whole},
        Frame{"AClearPaintedAlreadyStands", false, true, false, true, {tile}, false, false, false, Present::Whole},
        Frame{
            "AChangedPaletteChangesEveryPixel", false, true, true, false, {tile}, false, false, false, Present::Whole},
        Frame{"DrawingThatMayReachAnywhere", false, true, true, true, {tile}, true, false, true, Present::Whole},
        Frame{"AnExposedWindowIsShownWhole", false, true, true, true, {tile}, false, true, true, Present::Whole},
        Frame{"HalfTheScreenChangedIsShownWhole",
              false,
              true,
              true,
              true,
              {{0, 0, 1920, 540}},
              false,
              false,
              true,
              Present::Whole},
        Frame{"PartsTheRuntimeWouldShowLateAreShownWhole",
              false,
              false,
              true,
              true,
              {tile},
              false,
              false,
              true,
              Present::Whole},
        Frame{"ButNothingStaysNothing", false, false, true, true, {}, false, false, true, Present::Nothing}),
    [](const testing::TestParamInfo<Frame>& info) { return std::string(info.param.name); });

TEST_P(ShownFrameStep, ShowsWhatTheFrameChangedOrTheWhole)
{
    const Frame frame = GetParam();
    ShownFrame shown(frame.doubleBuffered, frame.partsShownInTime);
    // The first frame: nothing was shown before it.
    EXPECT_FALSE(shown.restore(true, true));
    shown.filled({0, 0, 1920, 1080});
    EXPECT_EQ(shown.flip(screenPixels), Present::Whole);

    EXPECT_EQ(shown.restore(frame.onlyAClearPending, frame.paletteUnchanged), frame.restored);
    EXPECT_EQ(shown.overShownFrame(), frame.restored);
    for (const Rect& area : frame.fills) {
        shown.filled(area);
    }
    if (frame.drawnAnywhere) {
        shown.drawnAnywhere();
    }
    if (frame.exposed) {
        shown.exposed();
    }
    EXPECT_EQ(shown.flip(screenPixels), frame.present);
    if (frame.present == Present::Damage) {
        EXPECT_EQ(shown.damage(), frame.fills);
    }
    // Whatever this flip showed, the screen holds it: the next frame may go over it, unless the
    // flip swapped buffers. An exposure is shown once.
    EXPECT_EQ(shown.restore(true, true), !frame.doubleBuffered);
    shown.filled(tile);
    EXPECT_EQ(shown.flip(screenPixels), frame.doubleBuffered     ? Present::Whole
                                        : frame.partsShownInTime ? Present::Damage
                                                                 : Present::Whole);
}

// A tile painted with the strips its neighbours put on its edges is one rectangle, whichever
// order they come in; other tiles are kept apart; past the limit the change is the whole screen.
TEST(Damage, KeepsEachTileOnceAndPastTheLimitTheWholeScreen)
{
    const Rect top = {30, 22, 60, 23};
    const Rect left = {30, 22, 31, 45};
    const Rect right = {59, 22, 60, 45};
    const Rect bottom = {30, 44, 60, 45};
    struct Case {
        const char* name;
        std::vector<Rect> added;
        std::vector<Rect> kept;
    };
    const Case cases[] = {
        {"a tile alone", {tile}, {tile}},
        {"its neighbours' strips before and after it", {top, left, tile, right, bottom}, {tile}},
        {"two tiles", {tile, otherTile}, {tile, otherTile}},
        {"a tile twice", {tile, otherTile, tile}, {tile, otherTile, tile}},
        {"nothing to show", {{5, 5, 5, 9}, {5, 5, 9, 5}}, {}},
    };
    for (const Case& c : cases) {
        Damage area(8);
        for (const Rect& added : c.added) {
            area.add(added);
        }
        EXPECT_EQ(area.areas(), c.kept) << c.name;
        EXPECT_FALSE(area.wholeScreen()) << c.name;
    }
    Damage area(2);
    area.add({0, 0, 1, 1});
    area.add({2, 2, 3, 3});
    EXPECT_FALSE(area.wholeScreen());
    EXPECT_EQ(area.pixels(), 2);
    area.add({4, 4, 5, 5});
    EXPECT_TRUE(area.wholeScreen());
    EXPECT_TRUE(area.areas().empty());
    area.clear();
    EXPECT_FALSE(area.wholeScreen());
}

}
