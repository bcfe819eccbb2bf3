// The saver started without a host's window on an X server of two monitors: a 2048 x 768 Xvfb
// split into two RandR monitors of 1024 x 768, with no window manager. Each monitor gets a saver
// of its own, edge to edge, and the started process leads them: a key, a button or a stop signal
// ends them all, and killing it leaves none behind. With one monitor it stays one process.
#include "../FakeTools.h"
#include "../Process.h"
#include "launcher/DefaultConfig.h"
#include "TileCheck.h"
#include "VirtualDisplay.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int monitorWidth = 1024;
constexpr int monitorHeight = 768;
constexpr int rows = 15;
constexpr int cols = 20;

class EveryMonitor : public testing::Test {
protected:
    EveryMonitor() : display(2 * monitorWidth, monitorHeight)
    {
        std::filesystem::create_directories(dir / "saver");
        std::filesystem::create_directories(dir / "home");
        std::filesystem::copy_file(MOSAICDRIFT_EXE, program());
        // The configured size is the one a single monitor would get; each of several is covered
        // at its own size.
        writeFile(dir / "saver" / "mosaicDrift.conf", "xRes = 64\nyRes = 48\nbpp = 32\nrows = " + std::to_string(rows)
                                                          + "\ncols = " + std::to_string(cols) + "\nspeed = 300\n");
        display.client({"xrandr", "--setmonitor", "left", "1024/271x768/203+0+0", "screen"});
        display.client({"xrandr", "--setmonitor", "right", "1024/271x768/203+1024+0", "none"});
    }

    std::filesystem::path program() const { return dir / "saver" / "mosaicDrift"; }

    std::unique_ptr<Process> start() const
    {
        return std::make_unique<Process>(std::vector<std::string>{program().string(), "/s"},
                                         display.environment(dir / "home"), dir.path());
    }

    // Waits until both monitors show colour, and returns the screen then.
    VirtualDisplay::Picture bothCovered() const
    {
        VirtualDisplay::Picture shot;
        waitUntil(
            15s,
            [&] {
                shot = display.screenshot();
                return shot.part(0, 0, monitorWidth, monitorHeight).showsColour()
                    && shot.part(monitorWidth, 0, monitorWidth, monitorHeight).showsColour();
            },
            100ms);
        return shot;
    }

    TempDir dir;
    VirtualDisplay display;
};

TEST_F(EveryMonitor, EachMonitorShowsAMosaicOfItsOwnEdgeToEdge)
{
    const std::unique_ptr<Process> saver = start();
    const VirtualDisplay::Picture shot = bothCovered();
    // The leader and one saver for each monitor.
    EXPECT_EQ(runningProgram(program()).size(), 3u);
    const VirtualDisplay::Picture left = shot.part(0, 0, monitorWidth, monitorHeight);
    const VirtualDisplay::Picture right = shot.part(monitorWidth, 0, monitorWidth, monitorHeight);
    expectTiles(left, rows, cols);
    expectTiles(right, rows, cols);
    EXPECT_NE(left.rgb, right.rgb) << "both monitors show the same colours";
    kill(saver->pid(), SIGTERM);
    EXPECT_EQ(saver->wait(5s).status, 0);
}

// A key or a button reaches the leader, which holds the keyboard and the pointer, wherever the
// pointer is; a stop signal to the leader is passed on. Each ends every saver, and the leader
// answers 0. Killed outright, the leader takes its savers with it.
TEST_F(EveryMonitor, AKeyAButtonOrAStopSignalEndsThemAll)
{
    struct Case {
        const char* name;
        std::vector<std::string> input;
        int signal;
    };
    const Case cases[] = {
        {"a key", {"xdotool", "key", "x"}, 0},
        {"a button on the second monitor", {"xdotool", "mousemove", "1500", "300", "click", "1"}, 0},
        {"SIGTERM", {}, SIGTERM},
        {"SIGHUP", {}, SIGHUP},
        {"SIGKILL", {}, SIGKILL},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Process> saver = start();
        bothCovered();
        ASSERT_EQ(runningProgram(program()).size(), 3u) << c.name;
        if (c.signal != 0) {
            kill(saver->pid(), c.signal);
        } else {
            display.client(c.input);
        }
        const ProcessResult result = saver->wait(5s);
        EXPECT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.status, c.signal == SIGKILL ? 128 + SIGKILL : 0) << c.name << "\n" << result.err;
        EXPECT_TRUE(waitUntil(1s, [&] { return runningProgram(program()).empty(); })) << c.name << ": a saver outlived it";
    }
}

// The settings are read once, by the started process, before any saver starts: a missing one
// resets the file with the usual two boxes, once; a refused one is said once, in a box and on
// standard error.
TEST_F(EveryMonitor, TheSettingsAreResetOrRefusedOnceBeforeAnySaverStarts)
{
    struct Case {
        const char* name;
        std::string config;
        int status;
        std::vector<std::string> boxes;
        std::string err;
    };
    const std::string config = (dir / "saver" / "mosaicDrift.conf").string();
    const Case cases[] = {
        {"a missing setting", "xRes = 64\nyRes = 48\nbpp = 32\nrows = 15\ncols = 20\n", 0, {"--error", "--info"}, ""},
        {"a refused setting", "xRes = 64\nyRes = 48\nbpp = 32\nrows = 15\ncols = 0\nspeed = 300\n", 1, {"--error"},
         "mosaicDrift: " + config + ": cols = 0: the mosaic needs at least one column\n"},
    };
    for (const Case& c : cases) {
        FakeTools tools(dir / "tools");
        writeFile(config, c.config);
        Environment environment = tools.environment();
        environment.set("DISPLAY", display.name()).unset("SDL_VIDEODRIVER").set("HOME", (dir / "home").string());
        const ProcessResult result = runProcess({program().string(), "/s"}, environment, dir.path(), 20s);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        std::vector<std::string> boxes;
        for (const std::vector<std::string>& call : tools.calls()) {
            boxes.push_back(call.size() > 1 ? call[1] : call[0]);
        }
        EXPECT_EQ(boxes, c.boxes) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(readFile(config), defaultConfigFileText()) << c.name;
        } else {
            EXPECT_EQ(readFile(config), c.config) << c.name;
        }
        std::filesystem::remove_all(dir / "tools");
    }
}

// One monitor: one process, as it always was.
TEST(OneMonitor, IsOneProcess)
{
    TempDir dir;
    VirtualDisplay display(320, 240);
    const std::filesystem::path program = dir / "mosaicDrift";
    std::filesystem::copy_file(MOSAICDRIFT_EXE, program);
    writeFile(dir / "mosaicDrift.conf", "xRes = 320\nyRes = 240\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\n");
    std::filesystem::create_directories(dir / "home");
    Process saver({program.string(), "/s"}, display.environment(dir / "home"), dir.path());
    ASSERT_FALSE(display.windows("", 15s).empty());
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(runningProgram(program).size(), 1u);
    display.client({"xdotool", "key", "x"});
    EXPECT_EQ(saver.wait(5s).status, 0);
}

}
