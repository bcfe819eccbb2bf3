// The saver on weston, a Wayland compositor of its own run as the unprivileged user nobody when
// the test is root: on its headless backend, which offers no seat, the saver says so and ends
// with status 1 instead of crashing in the runtime's start-up; on its X11 backend in a virtual X
// server, which has a seat, it shows the mosaic without a pointer over it and a key ends it.
#include "../Process.h"
#include "e2e/TileCheck.h"
#include "e2e/VirtualDisplay.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr int width = 640;
constexpr int height = 480;

class OnWeston : public testing::Test {
protected:
    OnWeston()
    {
        std::filesystem::create_directories(dir / "saver");
        std::filesystem::create_directories(runtime());
        std::filesystem::create_directories(dir / "home");
        std::filesystem::copy_file(MOSAICDRIFT_EXE, dir / "saver" / "mosaicDrift");
        writeFile(dir / "saver" / "mosaicDrift.conf",
                  "xRes = 64\nyRes = 48\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\n");
        std::filesystem::permissions(runtime(), std::filesystem::perms(0700));
        handToUnprivileged(runtime());
        handToUnprivileged(dir / "home");
        // The saver runs as that user, from a folder of the user's own that keeps its file.
        handToUnprivileged(dir / "saver");
    }

    ~OnWeston() override
    {
        if (compositor) {
            kill(compositor->pid(), SIGTERM);
            compositor->wait(10s);
        }
    }

    std::filesystem::path runtime() const { return dir / "run"; }

    Environment base() const
    {
        Environment environment = Environment::current();
        environment.unset("DISPLAY")
            .unset("WAYLAND_DISPLAY")
            .unset("SDL_VIDEODRIVER")
            .unset("DBUS_SESSION_BUS_ADDRESS")
            .set("HOME", (dir / "home").string())
            .set("XDG_RUNTIME_DIR", runtime().string());
        return environment;
    }

    // Weston with `backend`, its socket named "weston-test"; waits for the socket.
    void startWeston(const std::string& backend, Environment environment)
    {
        compositor = std::make_unique<Process>(
            asUnprivileged({"weston", "--backend=" + backend, "--use-pixman", "--socket=weston-test",
                            "--width=" + std::to_string(width), "--height=" + std::to_string(height), "--idle-time=0"}),
            environment, dir.path());
        ASSERT_TRUE(waitUntil(
            30s, [&] { return std::filesystem::exists(runtime() / "weston-test"); }, 50ms))
            << "weston did not start";
    }

    std::unique_ptr<Process> startSaver() const
    {
        Environment environment = base();
        environment.set("WAYLAND_DISPLAY", "weston-test");
        return std::make_unique<Process>(asUnprivileged({(dir / "saver" / "mosaicDrift").string(), "/s"}), environment,
                                         dir.path());
    }

    TempDir dir{Reach::AnyUser};
    std::unique_ptr<Process> compositor;
};

TEST_F(OnWeston, WithoutASeatTheSaverSaysSoAndEnds)
{
    startWeston("headless-backend.so", base());
    const std::unique_ptr<Process> saver = startSaver();
    const ProcessResult result = saver->wait(10s);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err, "mosaicDrift: the display weston-test named by WAYLAND_DISPLAY offers no seat: no key or "
                          "button could end the saver there\n");
    EXPECT_TRUE(compositor->running()) << "weston ended";
}

TEST_F(OnWeston, WithASeatItShowsTheMosaicAndAKeyEndsIt)
{
    const VirtualDisplay display(width, height);
    Environment environment = base();
    environment.set("DISPLAY", display.name());
    startWeston("x11-backend.so", environment);
    display.client({"xdotool", "mousemove", std::to_string(width / 2), std::to_string(height / 2)});
    const std::unique_ptr<Process> saver = startSaver();
    std::string fault = "no picture";
    waitUntil(
        20s, [&] { return (fault = tileFault(display.screenshot(), 15, 20)).empty(); }, 200ms);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(display.pointer().visiblePixels, 0) << "the pointer shows over the saver";
    display.client({"xdotool", "key", "space"});
    const ProcessResult result = saver->wait(5s);
    EXPECT_FALSE(result.timedOut) << "a key did not end it";
    EXPECT_EQ(result.status, 0) << result.err;
}

}
