// The saver started without a host's window on an X server of two monitors: a 2048 x 768 Xvfb
// split into two RandR monitors of 1024 x 768, with no window manager. Each monitor gets a saver
// of its own, edge to edge, and the started process leads them: a key, a button or a stop signal
// ends them all, and killing it leaves none behind. With one monitor it stays one process.
#include "../FakeTools.h"
#include "../Process.h"
#include "launcher/DefaultConfig.h"
#include "e2e/TileCheck.h"
#include "e2e/VirtualDisplay.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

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
    // A screen as wide as `across` monitors, of which the first two are RandR monitors.
    explicit EveryMonitor(int across = 2) : display(across * monitorWidth, monitorHeight)
    {
        std::filesystem::create_directories(dir / "saver");
        std::filesystem::create_directories(dir / "home");
        std::filesystem::copy_file(MOSAICDRIFT_EXE, program());
        // The configured size is the one a single monitor would get; each of several is covered
        // at its own size.
        writeFile(dir / "saver" / "mosaicDrift.conf", "xRes = 64\nyRes = 48\nbpp = 32\nrows = " + std::to_string(rows) +
                                                          "\ncols = " + std::to_string(cols) + "\nspeed = 300\n");
        display.client({"xrandr", "--setmonitor", "left", "1024/271x768/203+0+0", "screen"});
        display.client({"xrandr", "--setmonitor", "right", "1024/271x768/203+1024+0", "none"});
    }

    std::filesystem::path program() const { return dir / "saver" / "mosaicDrift"; }

    std::unique_ptr<Process> start() const
    {
        return std::make_unique<Process>(std::vector<std::string>{program().string(), "/s"},
                                         display.environment(dir / "home"), dir.path());
    }

    // Waits until both monitors show colour, and returns the screen then. Savers start at a
    // saver's niceness, which a busy machine starves: what the wait allows is what load may take.
    VirtualDisplay::Picture bothCovered() const
    {
        VirtualDisplay::Picture shot;
        waitUntil(
            30s,
            [&] {
                shot = display.screenshot();
                return shot.part(0, 0, monitorWidth, monitorHeight).showsColour() &&
                       shot.part(monitorWidth, 0, monitorWidth, monitorHeight).showsColour();
            },
            100ms);
        return shot;
    }

    // The monitor in the `slot`th place from the left: part of the screen, and the RandR geometry.
    static VirtualDisplay::Picture slotOf(const VirtualDisplay::Picture& shot, int slot)
    {
        return shot.part(slot * monitorWidth, 0, monitorWidth, monitorHeight);
    }
    static std::string geometryOf(int slot) { return "1024/271x768/203+" + std::to_string(slot * monitorWidth) + "+0"; }

    // Once the started process has been asked to end: it ends with status 0, and no saver is
    // left a second later.
    void expectAllEnded(Process& saver) const
    {
        const ProcessResult result = saver.wait(5s);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(waitUntil(1s, [&] { return runningProgram(program()).empty(); })) << "a saver outlived it";
    }

    TempDir dir;
    VirtualDisplay display;
};

TEST_F(EveryMonitor, EachMonitorShowsAMosaicOfItsOwnEdgeToEdge)
{
    display.client({"xdotool", "mousemove", "500", "400"});
    const VirtualDisplay::Pointer before = display.pointer();
    const std::unique_ptr<Process> saver = start();
    const VirtualDisplay::Picture shot = bothCovered();
    // No pointer over either monitor.
    for (const char* x : {"500", "1500"}) {
        display.client({"xdotool", "mousemove", x, "400"});
        EXPECT_EQ(display.pointer().visiblePixels, 0) << "the pointer at " << x << ",400";
    }
    // The leader and one saver for each monitor.
    EXPECT_EQ(runningProgram(program()).size(), 3u);
    const VirtualDisplay::Picture left = shot.part(0, 0, monitorWidth, monitorHeight);
    const VirtualDisplay::Picture right = shot.part(monitorWidth, 0, monitorWidth, monitorHeight);
    expectTiles(left, rows, cols);
    expectTiles(right, rows, cols);
    EXPECT_NE(left.rgb, right.rgb) << "both monitors show the same colours";
    kill(saver->pid(), SIGTERM);
    EXPECT_EQ(saver->wait(5s).status, 0);
    EXPECT_EQ(display.pointer().image, before.image) << "the pointer from before is not back";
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
        EXPECT_TRUE(waitUntil(1s, [&] { return runningProgram(program()).empty(); }))
            << c.name << ": a saver outlived it";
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
        {"a refused setting",
         "xRes = 64\nyRes = 48\nbpp = 32\nrows = 15\ncols = 0\nspeed = 300\n",
         1,
         {"--error"},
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

// The niceness a start gets: 10 when it starts at 0, as desktop hosts run their savers; one that
// starts higher keeps it, even as root, who could lower it.
struct StartNiceness {
    int started;
    int running;
};
const StartNiceness nicenesses[] = {{0, 10}, {15, 15}};

// How long a saver at a saver's niceness may take to end once asked. Running at 10 or 15 it is
// given a thirtieth of what work at niceness 0 gets, which is the point of it: beside two busy
// processes for each core its last frame and its end, a few milliseconds of the processor, can
// take seconds. The end within the second is shown at niceness 0 by the input tests; here, that
// a saver so niced still ends on a key or a signal at all, which without one it never does.
constexpr auto nicedEnd = 30s;

// A command that starts `program /s` at the niceness `started` (from this process's own).
std::vector<std::string> startedAt(int started, const std::filesystem::path& program)
{
    return {"nice", "-n", std::to_string(started - getpriority(PRIO_PROCESS, 0)), program.string(), "/s"};
}

// Every saver yields the processor to the work people leave running; the leader too.
TEST_F(EveryMonitor, EverySaverRunsAtASaversNiceness)
{
    for (const StartNiceness& c : nicenesses) {
        if (c.started < getpriority(PRIO_PROCESS, 0) && geteuid() != 0) {
            GTEST_SKIP() << "only root may start at a niceness below this process's";
        }
        Process saver(startedAt(c.started, program()), display.environment(dir / "home"), dir.path());
        bothCovered();
        const std::vector<pid_t> savers = runningProgram(program());
        ASSERT_EQ(savers.size(), 3u) << "started at " << c.started;
        for (const pid_t process : savers) {
            EXPECT_EQ(niceness(process), c.running) << "started at " << c.started;
        }
        kill(saver.pid(), SIGTERM);
        const ProcessResult result = saver.wait(nicedEnd);
        EXPECT_FALSE(result.timedOut) << "started at " << c.started;
        EXPECT_EQ(result.status, 0) << "started at " << c.started;
    }
}

// One monitor: one process, as it always was, at a saver's niceness.
TEST(OneMonitor, IsOneProcessAtASaversNiceness)
{
    TempDir dir;
    VirtualDisplay display(320, 240);
    const std::filesystem::path program = dir / "mosaicDrift";
    std::filesystem::copy_file(MOSAICDRIFT_EXE, program);
    writeFile(dir / "mosaicDrift.conf", "xRes = 320\nyRes = 240\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\n");
    std::filesystem::create_directories(dir / "home");
    for (const StartNiceness& c : nicenesses) {
        if (c.started < getpriority(PRIO_PROCESS, 0) && geteuid() != 0) {
            GTEST_SKIP() << "only root may start at a niceness below this process's";
        }
        Process saver(startedAt(c.started, program), display.environment(dir / "home"), dir.path());
        // Its first frame shown: it reads the keyboard.
        ASSERT_TRUE(waitUntil(
            nicedEnd, [&] { return display.screenshot().showsColour(); }, 100ms))
            << "started at " << c.started;
        const std::vector<pid_t> savers = runningProgram(program);
        ASSERT_EQ(savers.size(), 1u);
        EXPECT_EQ(niceness(savers[0]), c.running) << "started at " << c.started;
        display.client({"xdotool", "key", "x"});
        const ProcessResult result = saver.wait(nicedEnd);
        EXPECT_FALSE(result.timedOut) << "started at " << c.started;
        EXPECT_EQ(result.status, 0) << "started at " << c.started;
    }
}

// One monitor narrower than the screen (an output switched off without the screen shrinking, a
// monitor set by a client), at the screen's corner or not: the saver covers it where it is, edge
// to edge, in one process; the rest of the screen shows the desktop; a key ends it.
TEST(OneMonitor, NarrowerThanTheScreenIsCoveredWhereItIs)
{
    constexpr unsigned desktop = 0x204080;
    for (const int left : {0, 320}) {
        TempDir dir;
        VirtualDisplay display(960, 240);
        display.client({"xsetroot", "-solid", "#204080"});
        display.client({"xrandr", "--setmonitor", "only", "320/85x240/64+" + std::to_string(left) + "+0", "screen"});
        const std::filesystem::path program = dir / "mosaicDrift";
        std::filesystem::copy_file(MOSAICDRIFT_EXE, program);
        writeFile(dir / "mosaicDrift.conf", "xRes = 64\nyRes = 48\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\n");
        std::filesystem::create_directories(dir / "home");
        Process saver({program.string(), "/s"}, display.environment(dir / "home"), dir.path());
        VirtualDisplay::Picture shot;
        const bool covered = waitUntil(
            15s,
            [&] {
                shot = display.screenshot();
                return tileFault(shot.part(left, 0, 320, 240), 15, 20).empty();
            },
            100ms);
        EXPECT_TRUE(covered) << "monitor at " << left << ": " << tileFault(shot.part(left, 0, 320, 240), 15, 20);
        for (int x = 0; x < 960; ++x) {
            if (x < left || x >= left + 320) {
                ASSERT_EQ(shot.pixel(x, 120), desktop)
                    << "monitor at " << left << ": column " << x << " is not the desktop's";
            }
        }
        EXPECT_EQ(runningProgram(program).size(), 1u);
        display.client({"xdotool", "key", "x"});
        const ProcessResult result = saver.wait(5s);
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

// Monitors that come and go while the saver runs, on a screen three monitors wide whose desktop
// has a colour of its own: the first two are monitors at the start. A monitor that comes is
// covered edge to edge within two seconds of its coming; one that goes loses its saver and
// shows the desktop again; the savers of monitors that stay run on undisturbed.
class ChangingMonitors : public EveryMonitor {
protected:
    ChangingMonitors() : EveryMonitor(3) { display.client({"xsetroot", "-solid", desktopColour}); }

    // Waits until the savers are the leader and one per monitor in `covered` (the others show the
    // desktop), and checks each monitor's tiles.
    void expectCovered(const std::vector<int>& covered, const std::string& when) const
    {
        const auto shows = [&](const VirtualDisplay::Picture& shot, int slot) {
            const VirtualDisplay::Picture part = slotOf(shot, slot);
            bool desktop = true;
            for (int y = 0; y < part.height && desktop; ++y) {
                for (int x = 0; x < part.width && desktop; ++x) {
                    desktop = part.pixel(x, y) == desktopPixel;
                }
            }
            const bool isCovered = std::find(covered.begin(), covered.end(), slot) != covered.end();
            return isCovered ? !desktop && part.showsColour() : desktop;
        };
        VirtualDisplay::Picture shot;
        const bool settled = waitUntil(
            10s,
            [&] {
                if (runningProgram(program()).size() != covered.size() + 1) {
                    return false;
                }
                shot = display.screenshot();
                return shows(shot, 0) && shows(shot, 1) && shows(shot, 2);
            },
            100ms);
        ASSERT_TRUE(settled) << when << ": " << runningProgram(program()).size() << " processes";
        for (const int slot : covered) {
            expectTiles(slotOf(shot, slot), rows, cols);
        }
    }

    // The savers' processes now, the leader among them.
    std::vector<pid_t> processes() const
    {
        std::vector<pid_t> running = runningProgram(program());
        std::sort(running.begin(), running.end());
        return running;
    }

    static constexpr const char* desktopColour = "#204080";
    static constexpr unsigned desktopPixel = 0x204080;
};

TEST_F(ChangingMonitors, OneThatComesIsCoveredOneThatGoesLosesItsSaver)
{
    const std::unique_ptr<Process> saver = start();
    expectCovered({0, 1}, "at the start");
    const std::vector<pid_t> before = processes();

    display.client({"xrandr", "--setmonitor", "third", geometryOf(2), "none"});
    expectCovered({0, 1, 2}, "a monitor added");
    const std::vector<pid_t> added = processes();
    EXPECT_TRUE(std::includes(added.begin(), added.end(), before.begin(), before.end()))
        << "the savers of the monitors that stayed were started again";

    display.client({"xrandr", "--delmonitor", "right"});
    expectCovered({0, 2}, "a monitor removed");
    const std::vector<pid_t> removed = processes();
    EXPECT_TRUE(std::includes(added.begin(), added.end(), removed.begin(), removed.end()));

    kill(saver->pid(), SIGTERM);
    const ProcessResult result = saver->wait(5s);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(waitUntil(1s, [&] { return runningProgram(program()).empty(); }));
}

TEST_F(ChangingMonitors, OneThatMovesIsCoveredWhereItIsNow)
{
    const std::unique_ptr<Process> saver = start();
    expectCovered({0, 1}, "at the start");
    display.client({"xrandr", "--delmonitor", "right"});
    display.client({"xrandr", "--setmonitor", "right", geometryOf(2), "none"});
    expectCovered({0, 2}, "a monitor moved");
    // The keyboard is still held: a key ends everything.
    display.client({"xdotool", "key", "x"});
    expectAllEnded(*saver);
}

// Five changes within a second, as a dock's monitors come up one after the other, settle on the
// last layout: one saver for each monitor, none left over, none missing. SIGKILL to the leader
// then leaves no saver behind.
TEST_F(ChangingMonitors, ABurstOfChangesSettlesOnTheLastLayout)
{
    const std::unique_ptr<Process> saver = start();
    expectCovered({0, 1}, "at the start");
    const std::vector<std::vector<std::string>> burst = {
        {"xrandr", "--setmonitor", "third", geometryOf(2), "none"},
        {"xrandr", "--delmonitor", "right"},
        {"xrandr", "--delmonitor", "third"},
        {"xrandr", "--setmonitor", "right", geometryOf(2), "none"},
        {"xrandr", "--setmonitor", "third", geometryOf(1), "none"},
    };
    for (const std::vector<std::string>& change : burst) {
        display.client(change);
        std::this_thread::sleep_for(100ms);
    }
    expectCovered({0, 1, 2}, "after the burst");
    // Killed outright, the leader still takes every saver with it, those started since too.
    kill(saver->pid(), SIGKILL);
    EXPECT_EQ(saver->wait(5s).status, 128 + SIGKILL);
    EXPECT_TRUE(waitUntil(1s, [&] { return runningProgram(program()).empty(); })) << "a saver outlived the leader";
}

// A single monitor has one saver in one process, at the configured size; when a second monitor
// appears, both are covered at their own size, and a key still ends everything.
TEST_F(ChangingMonitors, FromOneMonitorToTwo)
{
    display.client({"xrandr", "--delmonitor", "right"});
    const std::unique_ptr<Process> saver = start();
    ASSERT_FALSE(display.windows("", 15s).empty());
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(processes().size(), 1u);
    display.client({"xrandr", "--setmonitor", "right", geometryOf(1), "none"});
    expectCovered({0, 1}, "a second monitor added");
    display.client({"xdotool", "key", "x"});
    expectAllEnded(*saver);
}

TEST_F(EveryMonitor, StartedThriceOneCoversAndOneKeyEndsAll)
{
    startedThriceOneCoversAndOneKeyEndsAll({[&] { return start(); }, [&] { bothCovered(); },
                                            [&] {
                                                display.client({"xdotool", "key", "x"});
                                            },
                                            program()});
}

}
