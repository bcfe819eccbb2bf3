// Which savers end and which start when the monitors change: a monitor is known by its
// rectangle and its name, so a moved, resized or renamed one is ended and started again, and one
// that stays is kept; and how the saver of a display's only monitor shows.
#include "group/LayoutChange.h"

#include <gtest/gtest.h>

namespace {

const Monitor left = {0, 0, 1920, 1080};
const Monitor right = {1920, 0, 1280, 1024};
const Monitor projector = {3200, 0, 1024, 768};
const Monitor rightMoved = {1920, 56, 1280, 1024};
const Monitor rightResized = {1920, 0, 1024, 768};
const Monitor rightRenamed = {1920, 0, 1280, 1024, "HDMI-2"};
// Outputs that Wayland tells at the same place, known apart by their names.
const Monitor outputOne = {0, 0, 1024, 768, "wl_output 4"};
const Monitor outputTwo = {0, 0, 1024, 768, "wl_output 5"};
const Monitor outputOneResized = {0, 0, 640, 480, "wl_output 4"};
const Monitor outputTwoResized = {0, 0, 640, 480, "wl_output 5"};

TEST(LayoutChange, EndsWhatWentAndStartsWhatCame)
{
    struct Case {
        const char* name;
        std::vector<Monitor> before;
        std::vector<Monitor> after;
        LayoutChange change;
    };
    const Case cases[] = {
        {"unchanged", {left, right}, {left, right}, {{}, {}}},
        {"the same monitors in another order", {left, right}, {right, left}, {{}, {}}},
        {"added", {left}, {left, projector}, {{}, {1}}},
        {"added before the others", {left, right}, {projector, left, right}, {{}, {0}}},
        {"removed", {left, right, projector}, {left, projector}, {{1}, {}}},
        {"moved", {left, right}, {left, rightMoved}, {{1}, {1}}},
        {"resized", {left, right}, {left, rightResized}, {{1}, {1}}},
        {"all of them at once", {left, right, projector}, {rightResized, left, {0, 1080, 800, 600}}, {{1, 2}, {0, 2}}},
        {"from none", {}, {left, right}, {{}, {0, 1}}},
        {"to none", {left, right}, {}, {{0, 1}, {}}},
        {"one of two identical monitors gone", {left, left}, {left}, {{1}, {}}},
        {"a second identical monitor", {left}, {left, left}, {{}, {1}}},
        {"two outputs of one rectangle, the second resized",
         {outputOne, outputTwo},
         {outputOne, outputTwoResized},
         {{1}, {1}}},
        {"two outputs of one rectangle, the first resized",
         {outputOne, outputTwo},
         {outputOneResized, outputTwo},
         {{0}, {0}}},
        {"one of two outputs of one rectangle gone", {outputOne, outputTwo}, {outputTwo}, {{0}, {}}},
        {"a monitor renamed", {left, right}, {left, rightRenamed}, {{1}, {1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(changeOf(c.before, c.after), c.change) << c.name;
    }
}

// The only monitor's saver goes full screen where a full-screen window fills just that monitor;
// where the screen is more than the monitor, the monitor is covered where it is.
TEST(LayoutChange, TheOnlyMonitorIsCoveredWhereItIs)
{
    struct Case {
        const char* name;
        Monitor monitor;
        std::optional<Monitor> screen;
        LoneSaver way;
    };
    const Case cases[] = {
        {"the screen is the monitor", {0, 0, 1024, 768, "left"}, Monitor{0, 0, 1024, 768}, LoneSaver::FullScreen},
        {"a screen wider than the monitor", {0, 0, 1024, 768, "left"}, Monitor{0, 0, 3072, 768}, LoneSaver::InCover},
        {"a monitor right of the screen's corner",
         {1024, 0, 1024, 768, "right"},
         Monitor{0, 0, 2048, 768},
         LoneSaver::InCover},
        {"a screen taller than the monitor", {0, 0, 1024, 768}, Monitor{0, 0, 1024, 1536}, LoneSaver::InCover},
        {"no screen of its own (Wayland, Windows)", {0, 0, 1024, 768}, std::nullopt, LoneSaver::FullScreen},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loneSaver(c.monitor, c.screen), c.way) << c.name;
    }
}

// An X server's monitors: RandR's, unless Xinerama tells more heads.
TEST(LayoutChange, EveryHeadXineramaTellsIsCovered)
{
    const Monitor whole = {0, 0, 2304, 800, "screen"};
    const Monitor left = {0, 0, 1280, 800};
    const Monitor right = {1280, 0, 1024, 768};
    const Monitor leftNamed = {0, 0, 1280, 800, "DP-1"};
    const Monitor rightNamed = {1280, 0, 1024, 768, "DP-2"};
    struct Case {
        const char* name;
        std::vector<Monitor> randr, xinerama, covered;
    };
    const Case cases[] = {
        {"Xephyr's two screens: RandR tells one monitor", {whole}, {left, right}, {left, right}},
        {"both tell the same heads: RandR's names", {leftNamed, rightNamed}, {left, right}, {leftNamed, rightNamed}},
        {"RandR splits a screen Xinerama tells as one", {leftNamed, rightNamed}, {whole}, {leftNamed, rightNamed}},
        {"no RandR 1.5: Xinerama's heads", {}, {left, right}, {left, right}},
        {"no Xinerama", {leftNamed}, {}, {leftNamed}},
        {"neither", {}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(x11MonitorsToCover(c.randr, c.xinerama), c.covered) << c.name;
    }
}

// The screen a saver opens: a host's window at its size; over its monitor at the monitor's own
// size in its own pixels whatever is configured (full screen on X11 and Wayland, a window without
// a frame on Windows); at the configured size only where the driver offers no monitor to size by.
// The pointer is hidden everywhere but in a host's own window.
TEST(LayoutChange, ASaverOpensItsMonitorAtTheMonitorsOwnSize)
{
    using Window = SaverScreen::Window;
    const MonitorShare panel = {0, {0, 0, 1920, 1080, "DP-1"}};
    const MonitorShare scaled = {1, {1920, 0, 960, 540, "HEADLESS-2", 2.0f}, 2.0f};
    const MonitorShare scaledInTheLayout = {1, {1920, 0, 960, 540, "HEADLESS-2", 2.0f}, 1.0f};
    const MonitorShare fractional = {0, {0, 0, 1280, 720, "HEADLESS-1", 1.5f}, 1.5f};
    const WindowSize host = {640, 480};
    struct Case {
        const char* name;
        int xRes, yRes;
        const char* driver;
        std::optional<MonitorShare> share;
        std::optional<WindowSize> host;
        SaverScreen screen;
    };
    const Case cases[] = {
        {"X11: the default file on a larger panel", 1024, 768, "x11", panel, {}, {Window::FullScreen, 1920, 1080}},
        {"X11: a size of 0", 0, 0, "x11", panel, {}, {Window::FullScreen, 1920, 1080}},
        {"X11: larger than the panel", 3840, 2160, "x11", panel, {}, {Window::FullScreen, 1920, 1080}},
        {"Wayland at scale 1", 1024, 768, "wayland", panel, {}, {Window::FullScreen, 1920, 1080}},
        {"Wayland at scale 2", 1024, 768, "wayland", scaled, {}, {Window::FullScreen, 1920, 1080}},
        {"Wayland at scale 1.5", 1024, 768, "wayland", fractional, {}, {Window::FullScreen, 1920, 1080}},
        {"Wayland, drawn at the layout's pixels",
         1024,
         768,
         "wayland",
         scaledInTheLayout,
         {},
         {Window::FullScreen, 960, 540}},
        {"Windows", 1024, 768, "windib", panel, {}, {Window::Frameless, 1920, 1080}},
        {"Windows, SDL 1.2's DirectX driver", 1024, 768, "directx", panel, {}, {Window::Frameless, 1920, 1080}},
        {"Windows, the runtime on SDL2", 1024, 768, "windows", panel, {}, {Window::Frameless, 1920, 1080}},
        {"the dummy driver, given a monitor", 1024, 768, "dummy", panel, {}, {Window::FullScreen, 1024, 768}},
        {"the dummy driver, 0", 0, 0, "dummy", std::nullopt, {}, {Window::FullScreen, 0, 0}},
        {"a driver without monitors of its own", 800, 600, "fbcon", panel, {}, {Window::FullScreen, 800, 600}},
        {"X11, no monitor to size by", 1024, 768, "x11", std::nullopt, {}, {Window::FullScreen, 1024, 768}},
        {"a refused size stays what it is", -5, 768, "dummy", std::nullopt, {}, {Window::FullScreen, -5, 768}},
        {"a refused size over a monitor", 1024, -1, "x11", panel, {}, {Window::FullScreen, 1024, -1}},
        {"a refused size over a monitor on Windows", -5, 768, "windib", panel, {}, {Window::FullScreen, -5, 768}},
        {"a host's window: the host's pointer",
         1024,
         768,
         "x11",
         std::nullopt,
         host,
         {Window::InHost, 640, 480, SaverScreen::Pointer::HostsChoice}},
        {"the leader's cover of a monitor: no pointer",
         1024,
         768,
         "x11",
         panel,
         host,
         {Window::InHost, 640, 480, SaverScreen::Pointer::Hidden}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saverScreen(c.xRes, c.yRes, c.driver, c.share, c.host), c.screen) << c.name;
    }
}

}

namespace {

// Of outputs of several scales, the savers of those of the largest draw at their scale; the
// others at the layout's pixels.
TEST(LayoutChange, OnlyTheOutputsOfTheLargestScaleDrawAtTheirScale)
{
    const auto at = [](float scale) { return Monitor{0, 0, 800, 600, "", scale}; };
    struct Case {
        const char* name;
        std::vector<Monitor> monitors;
        std::vector<bool> ownScale;
    };
    const Case cases[] = {
        {"one output", {at(2)}, {true}},
        {"all of one scale", {at(1), at(1)}, {true, true}},
        {"1 beside 2", {at(1), at(2)}, {false, true}},
        {"2 beside 1", {at(2), at(1)}, {true, false}},
        {"1 beside 1.5", {at(1), at(1.5f)}, {false, true}},
        {"two of 2 and one of 1", {at(2), at(1), at(2)}, {true, false, true}},
    };
    for (const Case& c : cases) {
        std::vector<bool> ownScale;
        for (std::size_t i = 0; i < c.monitors.size(); ++i) {
            ownScale.push_back(drawsAtItsScale(c.monitors, i));
        }
        EXPECT_EQ(ownScale, c.ownScale) << c.name;
    }
}

}
