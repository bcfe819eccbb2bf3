// Who keeps the display's pace, at what rate, and what a flip waits for: the runtime's flip where
// it waits for the refresh itself, the surface where it returns at once, nobody on a screen that
// shows nothing; the reported rate, its fallback and its clamp; the monitor that shows a window;
// the refreshes; and, where the system tells the display's power, a display that is off.
#include "surface/FramePace.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace std::chrono_literals;
using Clock = RefreshClock::Clock;

// The settings are plain text in the order sync, renderer, acceleration, and Presentation is
// filled by position, so swapping two of them still compiles and quietly tests another case. The
// hardware flip is fixed at false, since only the classic cases vary it.
Presentation onSdl2(const char* driver, const char* sync, const char* renderer, const char* acceleration)
{
    return {SdlRuntime::OnSdl2, driver, false, {sync, renderer, acceleration}};
}

// The settings are held at values that give another answer on SDL2. With driver x11, "1",
// "software" and "" mean ByRuntime there, while the classic runtime on x11 expects ByRefresh. A
// pacingOf that read these settings for the classic runtime would therefore fail the table.
Presentation classic(const char* driver, bool hardwareFlip)
{
    return {SdlRuntime::Classic, driver, hardwareFlip, {"1", "software", ""}};
}

// The cases fix which fact outranks which. A driver that shows nothing is Unpaced even with sync
// "1" and an opengl renderer, and the windows driver is ByRefresh even with sync and acceleration
// on. Otherwise sync must read as a number other than zero: "2" counts as on, "yes" as off. On x11
// the acceleration matters only beside the software renderer: "0" gives ByRefresh there, but
// ByRuntime beside opengl.
TEST(FramePace, WhoKeepsThePace)
{
    struct Case {
        const char* name;
        Presentation presentation;
        Pacing pacing;
    };
    const Case cases[] = {
        {"the saver's own settings on X11: shared memory, which returns at once", onSdl2("x11", "1", "software", "0"),
         Pacing::ByRefresh},
        {"the saver's settings on Wayland: OpenGL's framebuffer with vertical sync",
         onSdl2("wayland", "1", "software", ""), Pacing::ByRuntime},
        {"X11 with OpenGL's framebuffer, as the user asked", onSdl2("x11", "1", "software", "1"), Pacing::ByRuntime},
        {"X11 with OpenGL's framebuffer by default", onSdl2("x11", "1", "software", ""), Pacing::ByRuntime},
        {"X11, a framebuffer of a renderer named", onSdl2("x11", "1", "software", "opengl"), Pacing::ByRuntime},
        {"X11, the framebuffer's acceleration off in words", onSdl2("x11", "1", "Software", "FALSE"),
         Pacing::ByRefresh},
        {"X11, a renderer of its own with vertical sync", onSdl2("x11", "1", "opengl", "0"), Pacing::ByRuntime},
        {"vertical sync off on Wayland", onSdl2("wayland", "0", "software", ""), Pacing::ByRefresh},
        {"vertical sync off, as the runtime reads a word", onSdl2("wayland", "yes", "software", ""), Pacing::ByRefresh},
        {"vertical sync off by default", onSdl2("x11", "", "opengl", ""), Pacing::ByRefresh},
        {"vertical sync as a number other than 1", onSdl2("kmsdrm", "2", "software", ""), Pacing::ByRuntime},
        {"SDL2 on Windows draws with GDI whatever it is told", onSdl2("windows", "1", "software", "1"),
         Pacing::ByRefresh},
        {"the dummy driver shows nothing", onSdl2("dummy", "1", "software", ""), Pacing::Unpaced},
        {"nor does the off-screen one", onSdl2("offscreen", "1", "opengl", ""), Pacing::Unpaced},
        {"the classic runtime on X11", classic("x11", false), Pacing::ByRefresh},
        {"the classic runtime on Windows (windib)", classic("windib", false), Pacing::ByRefresh},
        {"the classic runtime's double-buffered hardware flip", classic("directx", true), Pacing::ByRuntime},
        {"the classic runtime's dummy driver", classic("dummy", false), Pacing::Unpaced},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the streamed
    // name tells which row failed, since all rows share one line.
    for (const Case& c : cases) {
        EXPECT_EQ(pacingOf(c.presentation), c.pacing) << c.name;
    }
}

// Only the patch number tells the runtimes apart here, and the pair 49 and 50 pins both sides of
// the boundary.
TEST(FramePace, TheRuntimeIsKnownByItsVersion)
{
    EXPECT_EQ(sdlRuntimeOf(1, 2, 15), SdlRuntime::Classic);
    EXPECT_EQ(sdlRuntimeOf(1, 2, 49), SdlRuntime::Classic);
    EXPECT_EQ(sdlRuntimeOf(1, 2, 50), SdlRuntime::OnSdl2);
    EXPECT_EQ(sdlRuntimeOf(1, 2, 68), SdlRuntime::OnSdl2);
}

// Two kinds of bad rate are treated differently. One that says nothing (zero, negative, not a
// number, infinite) becomes 60, while a finite positive one is clamped to 20 through 500, both
// ends included. So -75 gives 60 and not 20, and infinity gives 60 and not 500. A clamp alone
// would let not-a-number through, because every comparison with it is false.
TEST(FramePace, AReportedRateIsMadeFitToPaceBy)
{
    struct Case {
        const char* name;
        double reported;
        double sane;
    };
    const Case cases[] = {
        {"60 Hz", 60, 60},
        {"a fraction", 59.94, 59.94},
        {"a fast monitor", 240, 240},
        {"not reported (a virtual server's mode)", 0, 60},
        {"negative", -75, 60},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 60},
        {"infinite", std::numeric_limits<double>::infinity(), 60},
        {"absurdly slow", 1, 20},
        {"absurdly fast", 100000, 500},
        {"the slowest kept", 20, 20},
        {"the fastest kept", 500, 500},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(RefreshRate::sane(c.reported), c.sane) << c.name;
    }
}

// The rate is the dot clock divided by the product of the totals, doubled for interlacing and
// halved for a doubled scan. For example 74250000 / (2200 * 1125) is 30 frames, which interlaced
// makes 60. A zero clock or total must give 0, which RefreshRate::sane then turns into 60;
// dividing by a zero total would give infinity instead.
TEST(FramePace, AModesRateComesFromItsTimings)
{
    struct Case {
        const char* name;
        unsigned long dotClock;
        unsigned hTotal, vTotal;
        bool interlaced, doubleScan;
        double hz;
    };
    const Case cases[] = {
        {"1920 x 1080 at 60 Hz", 148500000, 2200, 1125, false, false, 60},
        {"1024 x 768 at 30 Hz", 31500000, 1344, 781, false, false, 31500000.0 / (1344.0 * 781.0)},
        {"interlaced: two fields a frame", 74250000, 2200, 1125, true, false, 60},
        {"doubled scan: each line twice", 25175000, 800, 525, false, true, 25175000.0 / (800.0 * 525.0) / 2},
        {"no clock (a virtual server's mode)", 0, 0, 0, false, false, 0},
        {"a clock without totals", 148500000, 0, 1125, false, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(modeRefreshHz(c.dotClock, c.hTotal, c.vTotal, c.interlaced, c.doubleScan), c.hz) << c.name;
    }
}

// The monitor is chosen by shared area. The window from 1800 to 2200 has 120 columns on the first
// monitor and 280 on the second, so the answer is 1; from 1700 to 2100 it is 220 against 180, so
// 0. A tie goes to the lower index. The answer is -1 only when the count is 0, so a caller must
// check for it before using it as an index.
TEST(FramePace, AWindowKeepsThePaceOfTheMonitorThatShowsMostOfIt)
{
    // The third entry repeats the first and is seen only by the case that passes a count of 3; the
    // others pass fewer, so the array's length says nothing about the monitors in play.
    const Rect monitors[] = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}, {0, 0, 1920, 1080}};
    struct Case {
        const char* name;
        Rect window;
        int count;
        int monitor;
    };
    const Case cases[] = {
        {"full screen on the first", {0, 0, 1920, 1080}, 2, 0},
        {"a cover over the second", {1920, 0, 3200, 1024}, 2, 1},
        {"a part of the second", {2000, 100, 2300, 300}, 2, 1},
        {"more on the second than on the first", {1800, 0, 2200, 400}, 2, 1},
        {"more on the first than on the second", {1700, 0, 2100, 400}, 2, 0},
        {"cloned monitors: the first of them", {0, 0, 1920, 1080}, 3, 0},
        {"outside every monitor: the first", {5000, 5000, 5010, 5010}, 2, 0},
        {"no monitor", {0, 0, 1024, 768}, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(monitorShowing(c.window, monitors, c.count), c.monitor) << c.name;
    }
}

// The result is strictly later than now, so a time exactly on a refresh gets the following one.
// Two and a half periods after the origin gives the third. Before the origin the answer is the
// origin itself, not an earlier multiple.
TEST(FramePace, TheNextRefreshComesEveryPeriodFromTheOrigin)
{
    const Clock::time_point origin{10s};
    const RefreshClock sixty(60, origin);
    // The expected times are multiples of the clock's own period, not of 1/60 s, which is no whole
    // number of nanoseconds. Otherwise the rounding would add up over the case of 1001 periods.
    const auto period = sixty.period();
    EXPECT_NEAR(std::chrono::duration<double>(period).count(), 1.0 / 60, 1e-9);
    struct Case {
        const char* name;
        Clock::time_point now;
        Clock::time_point next;
    };
    const Case cases[] = {
        {"at the origin: the one after", origin, origin + period},
        {"just after a refresh", origin + period + 1ns, origin + 2 * period},
        {"just before a refresh", origin + 2 * period - 1ns, origin + 2 * period},
        {"a frame longer than a period shows at the refresh after it", origin + period * 5 / 2, origin + 3 * period},
        {"long after: no refresh owed for the time behind", origin + 1000 * period + 1ns, origin + 1001 * period},
        {"before the origin", origin - 1s, origin},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sixty.nextAfter(c.now), c.next) << c.name;
    }
    // The constructor puts its rate through the same limits as RefreshRate::sane; a raw 0 would
    // have no finite period.
    EXPECT_EQ(RefreshClock(0, origin).period(), RefreshClock(60, origin).period()) << "a rate not reported";
    EXPECT_EQ(RefreshClock(1e9, origin).period(), RefreshClock(500, origin).period()) << "an absurd rate";
}

// The answer is settled in this order: an unpaced screen never waits, even with its display off;
// then a display that is off waits for DisplayBack, whoever keeps the pace; then the runtime's own
// pace needs no wait, but only for a whole present. Everything else waits for the next refresh.
TEST(FramePace, WhatAFlipWaitsFor)
{
    const Clock::time_point origin{0s};
    const RefreshClock refresh(60, origin);
    // 5 ms lies inside the first period of about 16.7 ms, so the next refresh is one period after
    // the origin.
    const Clock::time_point now = origin + 5ms;
    const FlipWait none{};
    const FlipWait nextRefresh{FlipWait::Kind::Refresh, origin + refresh.period()};
    // This wait is counted from now and not from the refresh grid, so it differs from nextRefresh
    // in its time as well as its kind.
    const FlipWait displayBack{FlipWait::Kind::DisplayBack, now + FlipWait::displayLookStep};
    struct Case {
        const char* name;
        Pacing pacing;
        DisplayPower power;
        Present present;
        FlipWait wait;
    };
    const Case cases[] = {
        {"the surface keeps the pace", Pacing::ByRefresh, DisplayPower::On, Present::Whole, nextRefresh},
        {"a dimmed display still shows", Pacing::ByRefresh, DisplayPower::Dimmed, Present::Whole, nextRefresh},
        {"the runtime keeps it", Pacing::ByRuntime, DisplayPower::On, Present::Whole, none},
        {"the runtime shows the parts later, if at all", Pacing::ByRuntime, DisplayPower::On, Present::Damage,
         nextRefresh},
        {"nothing shown: nothing waits for the display but the surface", Pacing::ByRuntime, DisplayPower::On,
         Present::Nothing, nextRefresh},
        {"nothing shown, where the surface keeps the pace", Pacing::ByRefresh, DisplayPower::On, Present::Nothing,
         nextRefresh},
        {"a display that is off: wait for it, a step at a time", Pacing::ByRefresh, DisplayPower::Off, Present::Whole,
         displayBack},
        {"off, whoever keeps the pace", Pacing::ByRuntime, DisplayPower::Off, Present::Whole, displayBack},
        {"a screen in memory", Pacing::Unpaced, DisplayPower::On, Present::Whole, none},
        {"a screen in memory, showing nothing", Pacing::Unpaced, DisplayPower::On, Present::Nothing, none},
        {"a screen in memory has no display to wait for", Pacing::Unpaced, DisplayPower::Off, Present::Whole, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flipWait(c.pacing, c.power, c.present, refresh, now), c.wait) << c.name;
    }
    EXPECT_LE(FlipWait::displayLookStep, 1s) << "a stop request must end the saver within a second";
}

// The classic runtime shows a frame's parts at once; the runtime on SDL2 a whole number of
// milliseconds after its last present ended, which with its clock's tick and the present is more
// than a refresh of the saver's pace at any rate the display reports, or none.
TEST(FramePace, WhetherTheRuntimeShowsAFramesPartsInTime)
{
    struct Case {
        const char* name;
        SdlRuntime runtime;
        double reportedHz;
        bool inTime;
    };
    // At 60 Hz a refresh lasts 16.67 ms, and 16 ms plus a tick and the present overruns it. The
    // last two rows go past the clamp of the pace: 1000 Hz is paced at 500, so 1 ms and a tick of
    // 2 miss a 2 ms refresh, and 1.05 Hz is paced at 20, so a delay of about 952 ms misses one of
    // 50 ms.
    const Case cases[] = {
        {"the classic runtime, at 60 Hz", SdlRuntime::Classic, 60, true},
        {"the classic runtime, at an absurd rate", SdlRuntime::Classic, 1, true},
        {"on SDL2 at 60 Hz: 16 ms, a tick and the present", SdlRuntime::OnSdl2, 60, false},
        {"on SDL2 at 59.94 Hz", SdlRuntime::OnSdl2, 59.94, false},
        {"on SDL2 at 144 Hz: 6 ms, a tick and the present", SdlRuntime::OnSdl2, 144, false},
        {"on SDL2 at 30 Hz", SdlRuntime::OnSdl2, 30, false},
        {"on SDL2, a rate not reported: the runtime may know 60 Hz", SdlRuntime::OnSdl2, 0, false},
        {"on SDL2, faster than the saver's pace: 1 ms and a tick of 2", SdlRuntime::OnSdl2, 1000, false},
        {"on SDL2, slower than the saver's pace", SdlRuntime::OnSdl2, 1.05, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(showsPartsInTime(c.runtime, c.reportedHz), c.inTime) << c.name;
    }
}

// An unknown state has to count as on because flipWait holds frames back for a display that is
// off; taken as off, a visible display would get its frames at the pace of displayLookStep instead
// of its refresh.
TEST(FramePace, WindowsConsoleDisplayState)
{
    EXPECT_EQ(consoleDisplayPower(0), DisplayPower::Off);
    EXPECT_EQ(consoleDisplayPower(1), DisplayPower::On);
    EXPECT_EQ(consoleDisplayPower(2), DisplayPower::Dimmed);
    EXPECT_EQ(consoleDisplayPower(7), DisplayPower::On) << "a state not known here counts as on";
}

}
