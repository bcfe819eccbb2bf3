#include "../Process.h"
#include "../RecordingSurface.h"
#include "TileCheck.h"
#include "VirtualDisplay.h"
#include "launcher/DefaultConfig.h"
#include "mosaic/ColorGrid.h"
#include "system/Handover.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string configText(int xRes, int yRes, int rows, int cols, int speed = 100)
{
    return "xRes = " + std::to_string(xRes) + "\nyRes = " + std::to_string(yRes) +
           "\nbpp = 32\nrows = " + std::to_string(rows) + "\ncols = " + std::to_string(cols) +
           "\nspeed = " + std::to_string(speed) + "\n";
}

// The program installed in a folder of its own, started as a host would on a virtual X server.
class OnXServer {
public:
    OnXServer(int width, int height, const std::optional<std::string>& config) : display(width, height)
    {
        std::filesystem::create_directories(dir / "saver");
        std::filesystem::create_directories(dir / "home");
        std::filesystem::copy_file(MOSAICDRIFT_EXE, dir / "saver" / "mosaicDrift");
        if (config) {
            writeFile(configPath(), *config);
        }
    }

    std::filesystem::path configPath() const { return dir / "saver" / "mosaicDrift.conf"; }

    // Starts the saver; with `pictureAfter`, it writes its picture after that frame (picture()).
    void start(long pictureAfter = 0) { start(display.environment(dir / "home"), pictureAfter); }
    // With the probe that notes each frame it hands the runtime (frames()).
    void startCountingFrames()
    {
        Environment environment = display.environment(dir / "home");
        environment.set("LD_PRELOAD", FRAME_PROBE).set("FRAME_PROBE_LOG", (dir / "frames").string());
        start(environment, 0);
    }
    // How many frames the saver handed the runtime while the display's frames were counted.
    long framesDrawnWhile(const VirtualDisplay::FramesShown& shown) const
    {
        std::istringstream lines(readFile(dir / "frames"));
        long drawn = 0;
        for (double moment = 0; lines >> moment;) {
            drawn += moment >= shown.from && moment <= shown.to ? 1 : 0;
        }
        return drawn;
    }

    void start(Environment environment, long pictureAfter)
    {
        if (pictureAfter > 0) {
            const handover::Setting request = handover::pictureSetting({pictureAfter, picturePath().string()});
            environment.set(request.first, request.second);
        }
        saver = std::make_unique<Process>(std::vector<std::string>{(dir / "saver" / "mosaicDrift").string(), "/s"},
                                          environment, dir.path());
    }

    std::filesystem::path picturePath() const { return dir / "picture.rgb"; }

    // Waits for the saver's window to show and its frames to reach the screen, and returns the
    // geometry xdotool reports for the window.
    std::string waitForWindow()
    {
        const std::vector<std::string> ids = display.windows("", 15s);
        if (ids.empty()) {
            return {};
        }
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!display.screenshot().showsColour() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        return display.client({"xdotool", "getwindowgeometry", ids.back()}).out;
    }

    void send(const std::vector<std::string>& xdotool) { display.client(xdotool); }

    TempDir dir;
    VirtualDisplay display;
    std::unique_ptr<Process> saver;
};

// Each frame drawn over some seconds was shown as a frame of its own: at least 95 % of them (a
// frame at each end of the count may fall outside it), and no more than were drawn.
void expectEachShownAsItsOwn(long drawn, int shown)
{
    EXPECT_GE(shown, 0.95 * static_cast<double>(drawn))
        << drawn << " frames drawn, " << shown << " shown over the same seconds";
    EXPECT_LE(shown, drawn + 2) << drawn << " frames drawn, more shown: " << shown;
}

struct Mosaic {
    const char* name;
    int width, height, rows, cols;
};

void PrintTo(const Mosaic& m, std::ostream* out) { *out << m.name; }

class Tiles : public testing::TestWithParam<Mosaic> {};

INSTANTIATE_TEST_SUITE_P(OnXServer, Tiles,
                         testing::Values(Mosaic{"Default", 1024, 768, 48, 64},
                                         Mosaic{"FractionalWidth", 1024, 768, 7, 48},
                                         Mosaic{"OddSizes", 1366, 768, 37, 100},
                                         // Monitors whose carried edges leave pixel rows between
                                         // the default tiles.
                                         Mosaic{"Sxga", 1280, 1024, 48, 64}, Mosaic{"Wxga", 1280, 800, 48, 64},
                                         Mosaic{"Wqxga", 2560, 1600, 48, 64}, Mosaic{"UltraWide", 3840, 1600, 48, 64}),
                         [](const testing::TestParamInfo<Mosaic>& info) { return std::string(info.param.name); });

TEST_P(Tiles, FillTheScreenWhereTheRulesPutThem)
{
    const Mosaic m = GetParam();
    OnXServer x(m.width, m.height, configText(m.width, m.height, m.rows, m.cols, m.rows * m.cols));
    x.start();
    const std::string geometry = x.waitForWindow();
    EXPECT_NE(geometry.find("Position: 0,0"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: " + std::to_string(m.width) + "x" + std::to_string(m.height)), std::string::npos)
        << geometry;
    expectTiles(x.display.screenshot(), m.rows, m.cols);
    x.send({"xdotool", "key", "space"});
    EXPECT_EQ(x.saver->wait(5s).status, 0);
}

// Tiles recoloured a hundred a frame are drawn alone, each over the frame shown before: once most
// have been, no line of black pixels runs between them either.
TEST(OnXServer, TilesDrawnAloneLeaveNoLineBetweenThem)
{
    OnXServer x(1280, 1024, configText(1280, 1024, 48, 64, 100));
    x.start();
    ASSERT_FALSE(x.waitForWindow().empty());
    std::string fault = "no picture";
    waitUntil(
        15s, [&] { return (fault = tileFault(x.display.screenshot(), 48, 64)).empty(); }, 200ms);
    EXPECT_EQ(fault, "");
    x.send({"xdotool", "key", "space"});
    EXPECT_EQ(x.saver->wait(5s).status, 0);
}

// The saver's window is named mosaicDrift, title and class, for the window managers' lists.
TEST(OnXServer, TheWindowIsNamedMosaicDrift)
{
    OnXServer x(640, 480, configText(640, 480, 15, 20));
    x.start();
    ASSERT_FALSE(x.waitForWindow().empty());
    const std::vector<std::string> named = x.display.windows("^mosaicDrift$", 5s);
    ASSERT_EQ(named.size(), 1u) << "no window titled mosaicDrift";
    const std::string wmClass = x.display.client({"xprop", "-id", named[0], "WM_CLASS"}).out;
    EXPECT_NE(wmClass.find("\"mosaicDrift\", \"mosaicDrift\""), std::string::npos) << wmClass;
    x.send({"xdotool", "key", "space"});
    EXPECT_EQ(x.saver->wait(5s).status, 0);
}

// A size of 0 is the monitor's own: the mosaic fills the screen, on both runtimes.
TEST(OnXServer, ASizeOf0IsTheMonitorsOwn)
{
    OnXServer x(640, 480, configText(0, 0, 15, 20, 300));
    x.start();
    const std::string geometry = x.waitForWindow();
    EXPECT_NE(geometry.find("Geometry: 640x480"), std::string::npos) << geometry;
    expectTiles(x.display.screenshot(), 15, 20);
    x.send({"xdotool", "key", "space"});
    const ProcessResult result = x.saver->wait(5s);
    EXPECT_EQ(result.status, 0) << result.err;
}

// The default file's 1024 x 768 on a larger screen, with a window manager and without one: the
// mosaic fills the monitor at its own pixels, each tile one colour edge to edge where the rules
// put it on the monitor's size, and the server's mode stays what it was before, during and after
// the run, although the server offers a mode of 1024 x 768 that a runtime could switch to.
struct LargerScreen {
    const char* name;
    int width, height;
    bool windowManager;
};

void PrintTo(const LargerScreen& screen, std::ostream* out) { *out << screen.name; }

class DefaultFile : public testing::TestWithParam<LargerScreen> {};

// The server's current mode, as xrandr marks it.
std::string currentMode(const VirtualDisplay& display)
{
    const std::string said = display.client({"xrandr", "--current"}).out;
    const std::size_t current = said.find('*');
    const std::size_t line = said.rfind('\n', current);
    return current == std::string::npos ? said : said.substr(line + 1, current - line - 1);
}

INSTANTIATE_TEST_SUITE_P(OnXServer, DefaultFile,
                         testing::Values(LargerScreen{"FullHdWithAWindowManager", 1920, 1080, true},
                                         LargerScreen{"FullHdWithout", 1920, 1080, false},
                                         LargerScreen{"UltraHdWithAWindowManager", 3840, 2160, true}),
                         [](const testing::TestParamInfo<LargerScreen>& info) { return std::string(info.param.name); });

TEST_P(DefaultFile, FillsTheMonitorAtItsOwnPixelsAndChangesNoMode)
{
    const LargerScreen screen = GetParam();
    OnXServer x(screen.width, screen.height, std::string(defaultConfigText));
    const auto mode = [&x] { return currentMode(x.display); };
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"xrandr", "--newmode", "small", "63.50", "1024", "1072", "1176", "1328", "768",
                                   "771", "775", "798"},
          {"xrandr", "--addmode", "screen", "small"}}) {
        const ProcessResult added = x.display.client(command);
        ASSERT_EQ(added.status, 0) << added.err;
    }
    const std::string before = mode();
    ASSERT_NE(before.find(std::to_string(screen.width) + "x" + std::to_string(screen.height)), std::string::npos)
        << before;
    std::unique_ptr<Process> windowManager;
    if (screen.windowManager) {
        windowManager = std::make_unique<Process>(std::vector<std::string>{"openbox"},
                                                  x.display.environment(x.dir / "home"), x.dir.path());
        ASSERT_TRUE(waitUntil(
            15s,
            [&] {
                return x.display.client({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
                       std::string::npos;
            },
            50ms))
            << "openbox did not start";
    }
    x.start();
    ASSERT_FALSE(x.waitForWindow().empty());
    EXPECT_EQ(mode(), before) << "while it runs";
    // A picture of a few hundred frames, in which most tiles have been coloured.
    std::this_thread::sleep_for(1s);
    expectTiles(x.display.screenshot(), 48, 64);
    x.send({"xdotool", "key", "space"});
    const ProcessResult result = x.saver->wait(5s);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(mode(), before) << "after it ended";
}

// A real Xorg server, as a user's X session runs one, its monitor at 1280 x 1024 and offering
// modes of 1920 x 1080 and of the default file's 1024 x 768: the default mosaic fills the monitor
// without a black line between its tiles, no mode changes before, during or after the run, and
// no pointer shows over it.
TEST(OnXorg, TheDefaultFileFillsTheMonitorAndChangesNoMode)
{
    std::string whyNot;
    const std::unique_ptr<VirtualDisplay> display =
        VirtualDisplay::xorg({{1280, 1024}, {1920, 1080}, {1024, 768}}, whyNot);
    if (!display) {
        GTEST_SKIP() << whyNot;
    }
    const std::string before = currentMode(*display);
    ASSERT_NE(before.find("1280x1024"), std::string::npos) << before;
    const TempDir dir;
    std::filesystem::create_directories(dir / "home");
    std::filesystem::copy_file(MOSAICDRIFT_EXE, dir / "mosaicDrift");
    writeFile(dir / "mosaicDrift.conf", std::string(defaultConfigText));
    display->client({"xdotool", "mousemove", "640", "512"});
    Process saver({(dir / "mosaicDrift").string(), "/s"}, display->environment(dir / "home"), dir.path());
    std::string fault = "no picture";
    waitUntil(
        20s, [&] { return (fault = tileFault(display->screenshot(), 48, 64)).empty(); }, 200ms);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(currentMode(*display), before) << "while it runs";
    EXPECT_EQ(display->pointer().visiblePixels, 0) << "the pointer shows over the saver";
    display->client({"xdotool", "key", "space"});
    const ProcessResult result = saver.wait(5s);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(currentMode(*display), before) << "after it ended";
}

// A size that could never be a mode is refused as it always was, though the saver covers its
// monitor at the monitor's size otherwise.
TEST(OnXServer, ANegativeSizeIsStillRefused)
{
    OnXServer x(640, 480, configText(-5, 480, 15, 20));
    x.start();
    const ProcessResult result = x.saver->wait(10s);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(result.out.starts_with("Can't set video mode: ")) << result.out;
}

// What the saver drew is what the display shows, pixel for pixel: after a frame drawn over the
// frames shown before (only the tiles recoloured since, presented as rectangles), the saver
// writes its own picture and recolours nothing more; the screen read back is that picture. With
// no tile recoloured, one, a hundred, and more recolourings than tiles (the whole frame), at a
// size whose tile edges fall between pixels; and after another window covered part of the saver
// and went away.
struct Shown {
    const char* name;
    int speed;
    bool coveredAndUncovered;
};

void PrintTo(const Shown& shown, std::ostream* out) { *out << shown.name; }

class ShownFrames : public testing::TestWithParam<Shown> {};

INSTANTIATE_TEST_SUITE_P(OnXServer, ShownFrames,
                         testing::Values(Shown{"NoTileRecoloured", 0, false}, Shown{"OneTileAFrame", 1, false},
                                         Shown{"AHundredTilesAFrame", 100, false},
                                         Shown{"MoreRecolouringsThanTiles", 5000, false},
                                         Shown{"AfterAnotherWindowCoveredPartOfIt", 100, true}),
                         [](const testing::TestParamInfo<Shown>& info) { return std::string(info.param.name); });

TEST_P(ShownFrames, TheDisplayShowsWhatTheSaverDrew)
{
    const Shown shown = GetParam();
    OnXServer x(1366, 768, configText(1366, 768, 37, 100, shown.speed));
    x.start(30);
    ASSERT_TRUE(waitUntil(15s, [&] { return std::filesystem::exists(x.picturePath()); })) << "no picture written";
    if (shown.coveredAndUncovered) {
        Process cover({"xmessage", "-geometry", "500x300+300+200", "a window over the saver"},
                      x.display.environment(x.dir / "home"), x.dir.path());
        ASSERT_FALSE(x.display.windows("^xmessage$", 10s).empty()) << "the covering window did not show";
        kill(cover.pid(), SIGTERM);
        cover.wait(5s);
    }
    // The last frame shown, and the repaint after the window went, reach the screen by the next
    // frames.
    std::this_thread::sleep_for(500ms);
    const VirtualDisplay::Picture screen = x.display.screenshot();
    const std::string drawn = readFile(x.picturePath());
    ASSERT_EQ(drawn.size(), screen.rgb.size());
    std::size_t differing = 0;
    std::size_t first = drawn.size();
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        if (static_cast<unsigned char>(drawn[at]) != screen.rgb[at]) {
            first = std::min(first, at);
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0u) << "first at pixel " << first / 3 % 1366 << "," << first / 3 / 1366;
    x.send({"xdotool", "key", "space"});
    const ProcessResult result = x.saver->wait(5s);
    EXPECT_EQ(result.status, 0) << result.err;
}

// Frames at the display's pace on either runtime: the rate of the mode that shows the screen,
// 60 a second where the mode tells none (the virtual server's own), and an absurdly slow one held
// at 20, so that it neither races nor stalls, each frame drawn shown as one of its own. The count
// is the bursts of the server's drawing (a frame is a request for each part it changed).
struct Refresh {
    const char* name;
    // The mode's timings for xrandr --newmode, or none for the server's own mode.
    std::vector<std::string> timings;
    double paceHz;
};

void PrintTo(const Refresh& refresh, std::ostream* out) { *out << refresh.name; }

class Pace : public testing::TestWithParam<Refresh> {};

INSTANTIATE_TEST_SUITE_P(
    OnXServer, Pace,
    testing::Values(Refresh{"AModeOfNoRate", {}, 60},
                    Refresh{"AModeOf30Hz", {"31.5", "1024", "1048", "1184", "1344", "768", "771", "777", "781"}, 30},
                    Refresh{"AModeOf1Hz", {"1.05", "1024", "1048", "1184", "1344", "768", "771", "777", "781"}, 20}),
    [](const testing::TestParamInfo<Refresh>& info) { return std::string(info.param.name); });

TEST_P(Pace, NoMoreFramesThanTheDisplayShows)
{
    const Refresh refresh = GetParam();
    OnXServer x(1024, 768, configText(1024, 768, 48, 64));
    if (!refresh.timings.empty()) {
        std::vector<std::string> newMode{"xrandr", "--newmode", refresh.name};
        newMode.insert(newMode.end(), refresh.timings.begin(), refresh.timings.end());
        for (const auto& command : {newMode,
                                    {"xrandr", "--addmode", "screen", refresh.name},
                                    {"xrandr", "--output", "screen", "--mode", refresh.name}}) {
            const ProcessResult set = x.display.client(command);
            ASSERT_EQ(set.status, 0) << set.err;
        }
    }
    x.startCountingFrames();
    ASSERT_FALSE(x.waitForWindow().empty());
    constexpr auto span = 2s;
    const VirtualDisplay::FramesShown shown = x.display.framesShownOver(span);
    // A refresh at each end of the span, and a tenth for the clocks' differences.
    const double most = refresh.paceHz * std::chrono::duration<double>(span).count() * 1.1 + 2;
    EXPECT_LE(shown.frames, most) << "more frames than " << refresh.paceHz << " a second";
    // More than a pace of 1 Hz would show: it does not stall.
    EXPECT_GE(shown.frames, 5);
    x.send({"xdotool", "key", "space"});
    EXPECT_EQ(x.saver->wait(5s).status, 0);
    // And no frame drawn waits to be shown with the next.
    expectEachShownAsItsOwn(x.framesDrawnWhile(shown), shown.frames);
}

// The pointer is hidden over the saver, wherever it is moved, and is the one from before once the
// saver has ended, however it ended.
TEST(OnXServer, ThePointerIsHiddenWhileItShowsAndBackAfter)
{
    const struct {
        const char* name;
        int signal; // 0: a key
    } endings[] = {{"a key", 0}, {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
    for (const auto& ending : endings) {
        OnXServer x(800, 600, configText(800, 600, 15, 20));
        x.send({"xdotool", "mousemove", "400", "300"});
        const VirtualDisplay::Pointer before = x.display.pointer();
        ASSERT_GT(before.visiblePixels, 0) << "the server shows no pointer to begin with";
        x.start();
        ASSERT_FALSE(x.waitForWindow().empty()) << ending.name;
        for (const auto& [px, py] : {std::pair{"400", "300"}, {"5", "5"}, {"799", "599"}}) {
            x.send({"xdotool", "mousemove", px, py});
            EXPECT_EQ(x.display.pointer().visiblePixels, 0) << ending.name << ", the pointer at " << px << "," << py;
        }
        if (ending.signal == 0) {
            x.send({"xdotool", "key", "space"});
        } else {
            kill(x.saver->pid(), ending.signal);
        }
        EXPECT_FALSE(x.saver->wait(5s).timedOut) << ending.name;
        EXPECT_EQ(x.display.pointer().image, before.image) << "after " << ending.name;
    }
}

// Heads that only Xinerama tells (RandR sees one monitor of the first head's size): a saver on
// each, and a key, with the pointer on either, ends them all.
TEST(OnXServer, EveryHeadXineramaTellsShowsTheMosaic)
{
    const VirtualDisplay host(2304, 800);
    for (const auto& [head, x, y] : {std::tuple{"the first head", "600", "400"}, {"the second head", "1800", "400"}}) {
        const std::unique_ptr<VirtualDisplay> heads = VirtualDisplay::xineramaHeads(host, {{1280, 800}, {1024, 768}});
        const TempDir dir;
        std::filesystem::create_directories(dir / "home");
        std::filesystem::copy_file(MOSAICDRIFT_EXE, dir / "mosaicDrift");
        writeFile(dir / "mosaicDrift.conf", configText(64, 48, 15, 20, 300));
        Process saver({(dir / "mosaicDrift").string(), "/s"}, heads->environment(dir / "home"), dir.path());
        VirtualDisplay::Picture shot;
        const auto bothShow = [&] {
            shot = heads->screenshot();
            return shot.part(0, 0, 1280, 800).showsColour() && shot.part(1280, 0, 1024, 768).showsColour();
        };
        ASSERT_TRUE(waitUntil(30s, bothShow, 100ms)) << "a head stays black";
        expectTiles(shot.part(0, 0, 1280, 800), 15, 20);
        expectTiles(shot.part(1280, 0, 1024, 768), 15, 20);
        heads->client({"xdotool", "mousemove", x, y, "key", "space"});
        const ProcessResult result = saver.wait(5s);
        EXPECT_FALSE(result.timedOut) << "a key on " << head;
        EXPECT_EQ(result.status, 0) << head << ": " << result.err;
        EXPECT_TRUE(waitUntil(2s, [&] { return runningProgram(dir / "mosaicDrift").empty(); }))
            << "a saver outlived the key on " << head;
    }
}

// Every frame the saver draws is shown as a frame of its own, counted as the X server draws it
// and beside the frames the saver drew over the same seconds: none waits to be merged into the
// next (the runtime on SDL2 would show every other frame at 3840 x 2160, one in a few at
// 1920 x 1080). A busy machine lowers both counts alike.
struct Screen {
    const char* name;
    int width, height;
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

class EveryFrame : public testing::TestWithParam<Screen> {};

INSTANTIATE_TEST_SUITE_P(OnXServer, EveryFrame,
                         testing::Values(Screen{"FullHd", 1920, 1080}, Screen{"UltraHd", 3840, 2160}),
                         [](const testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

TEST_P(EveryFrame, IsShownAsAFrameOfItsOwn)
{
    const Screen screen = GetParam();
    OnXServer x(screen.width, screen.height, configText(screen.width, screen.height, 48, 64, 100));
    x.startCountingFrames();
    ASSERT_FALSE(x.waitForWindow().empty());
    const VirtualDisplay::FramesShown shown = x.display.framesShownOver(3s);
    x.send({"xdotool", "key", "space"});
    EXPECT_EQ(x.saver->wait(5s).status, 0);
    const long drawn = x.framesDrawnWhile(shown);
    ASSERT_GT(drawn, 30) << "the saver drew almost nothing";
    expectEachShownAsItsOwn(drawn, shown.frames);
}

struct Input {
    const char* name;
    std::vector<std::string> xdotool; // empty: SIGTERM
    bool stops;
};

void PrintTo(const Input& input, std::ostream* out) { *out << input.name; }

class Inputs : public testing::TestWithParam<Input> {};

INSTANTIATE_TEST_SUITE_P(
    OnXServer, Inputs,
    testing::Values(Input{"KeyPress", {"xdotool", "key", "space"}, true},
                    Input{"MouseButtonPress", {"xdotool", "mousedown", "1"}, true},
                    Input{"MouseClick", {"xdotool", "click", "3"}, true}, Input{"Sigterm", {}, true},
                    Input{"MouseMotion", {"xdotool", "mousemove", "10", "10", "mousemove", "600", "500"}, false},
                    Input{"KeyReleaseAlone", {"xdotool", "keyup", "a"}, false}),
    [](const testing::TestParamInfo<Input>& info) { return std::string(info.param.name); });

TEST_P(Inputs, EndTheProgramOrNot)
{
    const Input input = GetParam();
    OnXServer x(640, 480, configText(640, 480, 30, 40));
    x.send({"xdotool", "mousemove", "320", "240"});
    x.start();
    ASSERT_FALSE(x.waitForWindow().empty());
    if (input.xdotool.empty()) {
        kill(x.saver->pid(), SIGTERM);
    } else {
        x.send(input.xdotool);
    }
    if (input.stops) {
        const ProcessResult result = x.saver->wait(2s);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 0) << result.err;
    } else {
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(x.saver->running());
        x.send({"xdotool", "key", "space"});
        EXPECT_EQ(x.saver->wait(2s).status, 0);
    }
}

TEST(ResetBoxes, ShowOneAfterTheOtherWithTheDesktopsDialogTool)
{
    OnXServer x(1024, 768, std::nullopt);
    x.start();
    const std::vector<std::string> first = x.display.windows("^Error$", 30s);
    ASSERT_EQ(first.size(), 1u) << "no box captioned Error";
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(x.display.windows("^mosaicDrift$", 0ms).empty())
        << "the second box came before the first was dismissed";
    EXPECT_TRUE(x.saver->running());

    x.send({"xdotool", "windowfocus", "--sync", first[0], "key", "Return"});
    const std::vector<std::string> second = x.display.windows("^mosaicDrift$", 30s);
    ASSERT_EQ(second.size(), 1u) << "no box captioned mosaicDrift";
    EXPECT_TRUE(x.display.windows("^Error$", 0ms).empty());
    EXPECT_EQ(readFile(x.configPath()), defaultConfigText);

    x.send({"xdotool", "windowfocus", "--sync", second[0], "key", "Return"});
    const ProcessResult result = x.saver->wait(20s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
}

}
