// The saver under the hosts Linux users wire a screen saver to, on a virtual X server: a host's
// window handed over in XSCREENSAVER_WINDOW, the real XScreenSaver, and the X server's own
// screen saver, which must still fire while the saver runs.
#include "../Process.h"
#include "HostsWindow.h"
#include "TestBus.h"
#include "e2e/TileCheck.h"
#include "e2e/VirtualDisplay.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string mosaicConfig = "xRes = 64\nyRes = 48\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\n";

std::string hex(unsigned long id)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// The processes of a D-Bus session bus launched on demand from this display: their environment
// carries its DISPLAY. Other tests running beside this one start and end buses of their own.
std::size_t sessionBusesOn(const std::string& display)
{
    const std::string mark = "DISPLAY=" + display;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!(comm >> name) || (name != "dbus-launch" && name != "dbus-daemon")) {
            continue;
        }
        std::ifstream environ(entry.path() / "environ");
        std::string variable;
        while (std::getline(environ, variable, '\0')) {
            if (variable == mark) {
                ++count;
                break;
            }
        }
    }
    return count;
}

class Desktop : public testing::Test {
protected:
    Desktop() : display(320, 240)
    {
        std::filesystem::create_directories(dir / "saver");
        std::filesystem::create_directories(dir / "home");
        std::filesystem::copy_file(MOSAICDRIFT_EXE, program());
        writeFile(dir / "saver" / "mosaicDrift.conf", mosaicConfig);
    }

    std::filesystem::path program() const { return dir / "saver" / "mosaicDrift"; }

    // Waits until the screen shows colour inside the area.
    bool colourShows(int x, int y, int width, int height)
    {
        return waitUntil(
            15s, [&] { return display.screenshot().part(x, y, width, height).showsColour(); }, 100ms);
    }

    // XScreenSaver and its hack run as another user in one of the tests.
    TempDir dir{Reach::AnyUser};
    VirtualDisplay display;
};

// The host hands its window over; the mosaic fills it at its size, tile edges by the usual rules,
// and whether the host ends it with SIGTERM before destroying the window or destroys the window
// alone, the saver ends at once with status 0, says nothing and leaves nothing running.
TEST_F(Desktop, InAHostsWindowTheMosaicFillsItAndEndsWithTheHost)
{
    struct Case {
        const char* name;
        bool hexId;
        bool signalFirst;
    };
    const Case cases[] = {
        {"SIGTERM, then the window destroyed", true, true},
        {"the window destroyed without a signal", false, false},
    };
    for (const Case& c : cases) {
        const std::size_t busesBefore = sessionBusesOn(display.name());
        HostsWindow host(display.name(), 30, 20, 200, 150);
        Environment environment = display.environment(dir / "home");
        environment.set("XSCREENSAVER_WINDOW", c.hexId ? hex(host.id()) : std::to_string(host.id()));
        Process saver({program().string(), "/s"}, environment, dir.path());
        ASSERT_TRUE(colourShows(30, 20, 200, 150)) << c.name;
        std::this_thread::sleep_for(300ms);
        const VirtualDisplay::Picture screen = display.screenshot();
        expectTiles(screen.part(30, 20, 200, 150), 15, 20);
        // Nothing outside the window.
        const VirtualDisplay::Picture above = screen.part(0, 0, 320, 20);
        EXPECT_TRUE(std::all_of(above.rgb.begin(), above.rgb.end(), [](unsigned char b) { return b == 0; })) << c.name;
        if (c.signalFirst) {
            kill(saver.pid(), SIGTERM);
        }
        host.destroy();
        const ProcessResult result = saver.wait(2s);
        EXPECT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_TRUE(runningProgram(program()).empty()) << c.name;
        EXPECT_EQ(sessionBusesOn(display.name()), busesBefore) << c.name << ": a session bus was left behind";
    }
}

TEST_F(Desktop, AHostsWindowThatIsNotOneIsRefused)
{
    const std::pair<std::string, std::string> cases[] = {
        {"zz", "not a window id (decimal or 0x hex)"},
        {"0x", "not a window id (decimal or 0x hex)"},
        {"-5", "not a window id (decimal or 0x hex)"},
        {"0", "not a window id (decimal or 0x hex)"},
        {"12abc", "not a window id (decimal or 0x hex)"},
        {"0x1FFFFFFFF", "not a window id (decimal or 0x hex)"},
        {"0x1fffff0", "no such window"},
    };
    for (const auto& [value, reason] : cases) {
        Environment environment = display.environment(dir / "home");
        environment.set("XSCREENSAVER_WINDOW", value);
        const ProcessResult result = runProcess({program().string(), "/s"}, environment, dir.path(), 10s);
        EXPECT_EQ(result.status, 1) << value;
        EXPECT_EQ(result.err, "mosaicDrift: XSCREENSAVER_WINDOW = " + value + ": " + reason + "\n") << value;
    }
}

// The X server's own screen saver, which a display's power saving follows, still fires while
// the saver runs full screen.
TEST_F(Desktop, TheXServersScreenSaverStillActivates)
{
    writeFile(dir / "saver" / "mosaicDrift.conf",
              "xRes = 320\nyRes = 240\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\n");
    Process saver({program().string(), "/s"}, display.environment(dir / "home"), dir.path());
    ASSERT_TRUE(colourShows(0, 0, 64, 48));
    display.client({"xset", "s", "2", "2"});
    std::string state;
    waitUntil(
        10s,
        [&] {
            return (state = display.client({"xssstate", "-s"}).out) == "on\n";
        },
        250ms);
    EXPECT_EQ(state, "on\n");
    kill(saver.pid(), SIGTERM);
    EXPECT_EQ(saver.wait(5s).status, 0);
}

// XScreenSaver itself, which will not run as root: it and its hack run as the unprivileged user
// nobody when the test is root. Each activation shows the mosaic over the whole screen; each
// deactivation ends the saver; five in a row leave nothing running.
TEST_F(Desktop, XScreenSaverShowsItAndEndsIt)
{
    const std::filesystem::path home = dir / "home";
    writeFile(home / ".xscreensaver", "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nfade: False\n"
                                      "unfade: False\nsplash: False\nprograms: " +
                                          program().string() + " /s \\n\n");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        handToUnprivileged(entry.path());
    }
    handToUnprivileged(home);
    // The hack runs as that user from a folder of the user's own, which keeps its configuration.
    handToUnprivileged(dir / "saver");
    Environment environment = display.environment(home);
    environment.unset("XDG_RUNTIME_DIR");
    Process host(asUnprivileged({"xscreensaver", "-no-splash"}), environment, dir.path());
    const auto command = [&](const std::string& what) {
        for (int tries = 0; tries < 50; ++tries) {
            if (runProcess(asUnprivileged({"xscreensaver-command", what}), environment, dir.path(), 10s).status == 0) {
                return true;
            }
            std::this_thread::sleep_for(200ms);
        }
        return false;
    };
    const auto hostIdle = [&] {
        const ProcessResult state =
            runProcess(asUnprivileged({"xscreensaver-command", "-time"}), environment, dir.path(), 10s);
        return state.status == 0 && state.out.find("non-blanked") != std::string::npos;
    };
    for (int activation = 1; activation <= 5; ++activation) {
        ASSERT_TRUE(command("-activate")) << activation;
        waitUntil(15s, [&] { return !runningProgram(program()).empty(); });
        ASSERT_EQ(runningProgram(program()).size(), 1u) << activation;
        EXPECT_FALSE(hostIdle()) << activation;
        if (activation == 1) {
            ASSERT_TRUE(colourShows(0, 0, 320, 240));
            std::this_thread::sleep_for(500ms);
            expectTiles(display.screenshot(), 15, 20);
        }
        ASSERT_TRUE(command("-deactivate")) << activation;
        // The host ends its hack in its own time, which a busy machine stretches: the saver must
        // end, not linger as a leaked process, and the host must be back to idle before the
        // next activation, which it would otherwise take as part of the one ending.
        waitUntil(10s, [&] { return runningProgram(program()).empty() && hostIdle(); });
        EXPECT_TRUE(runningProgram(program()).empty())
            << "activation " << activation << ": the saver outlived the host's window";
        ASSERT_TRUE(hostIdle()) << activation;
    }
    kill(host.pid(), SIGTERM);
    host.wait(10s);
    EXPECT_TRUE(runningProgram(program()).empty());
}

// xss-lock, which starts its locker when the X server's screen saver fires: the saver starts
// after the idle time, and a key ends it. xss-lock needs a logind session: the stand-in's, which
// it is pointed at by its id.
TEST_F(Desktop, XssLockStartsItWhenTheXServerGoesIdle)
{
    writeFile(dir / "saver" / "mosaicDrift.conf",
              "xRes = 320\nyRes = 240\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\n");
    const StandInLogind logind(dir / "system-bus");
    ASSERT_TRUE(logind.ready && logind.addSession("c1"));
    display.client({"xset", "s", "2"});
    Process locker({"xss-lock", "--session=c1", "--", program().string(), "/s"},
                   logind.onBus(display.environment(dir / "home")), dir.path());
    waitUntil(10s, [&] { return !runningProgram(program()).empty(); });
    ASSERT_EQ(runningProgram(program()).size(), 1u);
    ASSERT_TRUE(colourShows(0, 0, 320, 240));
    display.client({"xdotool", "key", "space"});
    waitUntil(2s, [&] { return runningProgram(program()).empty(); });
    EXPECT_TRUE(runningProgram(program()).empty());
    kill(locker.pid(), SIGTERM);
    locker.wait(10s);
}

// The README's xss-lock line that ends the saver when the display goes off: the saver is the
// notifier, started at the idle time, and the "locker" one cycle later turns the display off,
// which xss-lock ends the notifier for (SIGTERM). Pointer motion before then ends it too
// (xss-lock's SIGHUP). This X server has no DPMS, so the xset of the line fails here, unseen.
TEST_F(Desktop, XssLocksDisplayOffLineEndsIt)
{
    writeFile(dir / "saver" / "mosaicDrift.conf",
              "xRes = 320\nyRes = 240\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\n");
    const StandInLogind logind(dir / "system-bus");
    ASSERT_TRUE(logind.ready && logind.addSession("c1"));
    Process locker({"xss-lock", "--session=c1", "-n", program().string() + " /s", "--", "xset", "dpms", "force", "off"},
                   logind.onBus(display.environment(dir / "home")), dir.path());
    // Motion while it shows: the X server's screen saver ends, and xss-lock ends the saver.
    display.client({"xset", "s", "2", "30"});
    ASSERT_TRUE(waitUntil(10s, [&] { return runningProgram(program()).size() == 1; }));
    ASSERT_TRUE(colourShows(0, 0, 320, 240));
    display.client({"xdotool", "mousemove_relative", "5", "5"});
    EXPECT_TRUE(waitUntil(2s, [&] { return runningProgram(program()).empty(); })) << "motion did not end it";
    // Left alone: the display's turn one cycle after the saver came.
    display.client({"xset", "s", "2", "2"});
    ASSERT_TRUE(waitUntil(10s, [&] { return runningProgram(program()).size() == 1; }));
    EXPECT_TRUE(waitUntil(4s, [&] { return runningProgram(program()).empty(); }))
        << "the saver went on when the display was turned off";
    kill(locker.pid(), SIGTERM);
    locker.wait(10s);
}
}
