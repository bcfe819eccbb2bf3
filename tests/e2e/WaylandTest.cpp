// The saver on a Wayland compositor of its own (sway, headless, with the pixman renderer and no
// X server beside it): it shows the mosaic, ends on a close request or SIGTERM, and lets the
// compositor's idle daemon (swayidle) start it and, by the README's resume line, end it. Sway
// and the programs around it run as the unprivileged user nobody when the test is root.
#include "../Process.h"
#include "TileCheck.h"
#include "VirtualDisplay.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int width = 320;
constexpr int height = 240;

class OnSway : public testing::Test {
protected:
    OnSway()
    {
        std::filesystem::create_directories(dir / "saver");
        std::filesystem::create_directories(runtime());
        std::filesystem::create_directories(dir / "home");
        std::filesystem::copy_file(MOSAICDRIFT_EXE, program());
        writeFile(dir / "saver" / "mosaicDrift.conf", "xRes = " + std::to_string(width) + "\nyRes = "
                                                          + std::to_string(height)
                                                          + "\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\n");
        writeFile(dir / "sway.conf", "xwayland disable\noutput HEADLESS-1 resolution " + std::to_string(width) + "x"
                                         + std::to_string(height) + " bg #000000 solid_color\ndefault_border none\n");
        std::filesystem::permissions(runtime(), std::filesystem::perms(0700));
        handToUnprivileged(runtime());
        handToUnprivileged(dir / "home");
        Environment serverEnvironment = base();
        serverEnvironment.set("WLR_BACKENDS", "headless").set("WLR_LIBINPUT_NO_DEVICES", "1").set("WLR_RENDERER", "pixman");
        compositor = std::make_unique<Process>(asUnprivileged({"sway", "-c", (dir / "sway.conf").string()}), serverEnvironment,
                                               dir.path());
        waitUntil(5s, [&] { return std::filesystem::exists(runtime() / "wayland-1"); });
    }

    ~OnSway() override
    {
        kill(compositor->pid(), SIGTERM);
        compositor->wait(10s);
    }

    std::filesystem::path runtime() const { return dir / "run"; }
    std::filesystem::path program() const { return dir / "saver" / "mosaicDrift"; }

    Environment base() const
    {
        Environment environment = Environment::current();
        environment.unset("DISPLAY")
            .unset("SDL_VIDEODRIVER")
            .unset("DBUS_SESSION_BUS_ADDRESS")
            .set("HOME", (dir / "home").string())
            .set("XDG_RUNTIME_DIR", runtime().string());
        return environment;
    }

    // A client of the compositor, such as the saver with the Wayland driver, or swaymsg.
    Environment client() const
    {
        Environment environment = base();
        environment.set("WAYLAND_DISPLAY", "wayland-1").set("SDL_VIDEODRIVER", "wayland");
        for (const auto& entry : std::filesystem::directory_iterator(runtime())) {
            if (entry.path().filename().string().starts_with("sway-ipc.")) {
                environment.set("SWAYSOCK", entry.path().string());
            }
        }
        return environment;
    }

    ProcessResult run(const std::vector<std::string>& command) const
    {
        return runProcess(asUnprivileged(command), client(), dir.path(), 20s);
    }

    VirtualDisplay::Picture screenshot() const
    {
        const std::string shot = (runtime() / "shot.png").string();
        run({"grim", shot});
        const ProcessResult rgb = runProcess({"convert", shot, "-depth", "8", "rgb:-"}, Environment::current(), dir.path());
        return VirtualDisplay::Picture{width, height, std::vector<unsigned char>(rgb.out.begin(), rgb.out.end())};
    }

    // Waits for the saver's view in the compositor's tree and for its colours on the output.
    bool colourShows() const
    {
        waitUntil(
            10s,
            [&] { return run({"swaymsg", "-t", "get_tree"}).out.find("\"app_id\": \"mosaicDrift\"") != std::string::npos; },
            100ms);
        return waitUntil(
            10s,
            [&] {
                const VirtualDisplay::Picture picture = screenshot();
                return picture.rgb.size() == static_cast<std::size_t>(width) * height * 3
                    && std::any_of(picture.rgb.begin(), picture.rgb.end(), [](unsigned char c) { return c != 0; });
            },
            100ms);
    }

    TempDir dir{Reach::AnyUser};
    std::unique_ptr<Process> compositor;
};

TEST_F(OnSway, ShowsTheMosaicAndEndsOnACloseRequestOrSigterm)
{
    for (const bool closeRequest : {true, false}) {
        Process saver(asUnprivileged({program().string(), "/s"}), client(), dir.path());
        ASSERT_TRUE(colourShows()) << "close request " << closeRequest;
        std::this_thread::sleep_for(300ms);
        // No idle inhibitor: the compositor's idle timers, and the display's sleep, go on.
        const std::string tree = run({"swaymsg", "-t", "get_tree"}).out;
        EXPECT_NE(tree.find("\"inhibit_idle\": false"), std::string::npos) << tree;
        EXPECT_EQ(tree.find("\"inhibit_idle\": true"), std::string::npos) << tree;
        if (closeRequest) {
            expectTiles(screenshot(), 15, 20);
            run({"swaymsg", "kill"});
        } else {
            kill(saver.pid(), SIGTERM);
        }
        const ProcessResult result = saver.wait(5s);
        EXPECT_FALSE(result.timedOut) << "close request " << closeRequest;
        EXPECT_EQ(result.status, 0) << "close request " << closeRequest << "\n" << result.err;
    }
}

// The README's swayidle line: its timeout starts the saver, and activity runs its resume line,
// which ends it.
TEST_F(OnSway, SwayidleStartsItAndItsResumeLineEndsIt)
{
    Process idle(asUnprivileged({"swayidle", "-d", "timeout", "2", program().string() + " /s", "resume", "pkill -TERM -x mosaicDrift"}),
                 client(), dir.path());
    waitUntil(10s, [&] { return !runningProgram(program()).empty(); });
    ASSERT_EQ(runningProgram(program()).size(), 1u);
    ASSERT_TRUE(colourShows());
    // Idle goes on while the saver runs: nothing resumes until the user comes back.
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(runningProgram(program()).size(), 1u);
    // A key from a new virtual keyboard; the seat needs a moment to take it.
    run({"wtype", "-s", "500", "x"});
    waitUntil(2s, [&] { return runningProgram(program()).empty(); });
    EXPECT_TRUE(runningProgram(program()).empty());
    kill(idle.pid(), SIGTERM);
    const ProcessResult log = idle.wait(5s);
    EXPECT_NE(log.err.find("Cmd exec " + program().string() + " /s"), std::string::npos) << log.err;
    EXPECT_NE(log.err.find("Cmd exec pkill -TERM -x mosaicDrift"), std::string::npos) << log.err;
    run({"pkill", "-TERM", "-x", "mosaicDrift"});
}

}
