// The idle watcher on KDE's KWin with a virtual output: KWin's ext_idle_notifier_v1, input
// through its fake-input protocol, power management's holds and a window's idle inhibitor.
#include "IdleDesktop.h"
#include "e2e/TileCheck.h"

namespace {

// Runs the idle watcher against a private KWin with a virtual output and checks when the saver
// starts and ends. The constructor starts the compositor and records in a flag whether it came up,
// which each test asserts before it starts the watcher. Activity goes in through a separate input
// program, and pictures come back through a helper on the session bus. The tests then cover
// activity ending the saver, the compositor vanishing, and two kinds of hold that keep the saver
// off until released.
class IdleOnKwin : public IdleDesktop {
protected:
    IdleOnKwin()
    {
        // Debian's binary carries a file capability that this machine refuses; a copy runs.
        std::filesystem::copy_file("/usr/bin/kwin_wayland", dir / "kwin_wayland");
        Environment environment = session();
        // The first setting opens the fake-input protocol to the input tool; the second is for the
        // captures taken over the bus.
        environment.set("KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1").set("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1");
        kwin = std::make_unique<Compositor>(std::vector<std::string>{(dir / "kwin_wayland").string(), "--virtual",
                                                                     "--width", "1024", "--height", "768", "--socket",
                                                                     "kde-idle", "--no-lockscreen",
                                                                     "--no-global-shortcuts", "--no-kactivities"},
                                            environment, dir.path());
        // The socket shows that Wayland clients can connect, the bus name that captures can be
        // asked for. The result is kept for the tests because a constructor cannot use
        // ASSERT_TRUE.
        ready = waitUntil(
                    20s, [&] { return std::filesystem::exists(dir / "run" / "kde-idle"); }, 100ms) &&
                servedOnBus("org.kde.KWin.ScreenShot2", session(), dir.path());
    }

    Environment desktop() const { return onWayland("kde-idle", "KDE"); }

    void input(const std::vector<std::string>& what) const
    {
        const ProcessResult result = tool(KWIN_INPUT_EXE, what, desktop());
        EXPECT_EQ(result.status, 0) << result.err;
    }

    // The active screen as KWin captures it: 32-bit pixels, blue first.
    VirtualDisplay::Picture screenshot() const
    {
        const std::filesystem::path raw = dir / "shot.raw";
        const ProcessResult result = helper({"kwin-shot", raw.string()}, session());
        std::istringstream said(result.out);
        // If the helper prints no sizes, these stay 0 and the picture comes out empty.
        int width = 0;
        int height = 0;
        int stride = 0;
        said >> width >> height >> stride;
        const std::string pixels = readFile(raw);
        VirtualDisplay::Picture picture{width, height, {}};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Rows are stride bytes apart, which may be more than width * 4. With a stride of
                // 4096, the pixel x = 2, y = 1 begins at 4104: blue there, green at 4105, red at
                // 4106, appended as red, green, blue.
                const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
                if (at + 2 < pixels.size()) {
                    picture.rgb.insert(picture.rgb.end(), {static_cast<unsigned char>(pixels[at + 2]),
                                                           static_cast<unsigned char>(pixels[at + 1]),
                                                           static_cast<unsigned char>(pixels[at])});
                }
            }
        }
        return picture;
    }

    // Destroyed before the base class's members, so the compositor goes while the session bus is
    // still there.
    std::unique_ptr<Compositor> kwin;
    bool ready = false;
};

TEST_F(IdleOnKwin, IdleStartsItAndMotionAKeyOrAButtonEndsIt)
{
    ASSERT_TRUE(ready);
    startWatcher(desktop());
    idleStartsItAndEachActivityEndsIt({{"pointer motion", [&] { input({"motion"}); }},
                                       {"a key",
                                        [&] {
                                            input({"key", "57"});
                                        }},
                                       {"a button", [&] { input({"button"}); }}},
                                      [&] { return screenshot(); });
    expectStopEndsTheSaver(true);
}

// The compositor going away ends the watcher with status 1, so that its unit starts it again.
TEST_F(IdleOnKwin, TheCompositorGoingAwayEndsItWithStatus1)
{
    ASSERT_TRUE(ready);
    // An hour's delay keeps the saver out of this test; written before the start, so that the
    // watcher begins with it.
    writeFile(dir / "saver" / "mosaicDrift.conf", "idleDelay = 3600\n");
    startWatcher(desktop());
    // The watcher serves this name itself here. Without the wait, KWin could go before the watcher
    // had connected, and it would report a failed connection instead of a lost session.
    ASSERT_TRUE(servedOnBus("org.freedesktop.ScreenSaver", session(), dir.path())) << "the watcher never came up";
    kwin.reset();
    const ProcessResult result = watcher->wait(10s);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("mosaicDrift-idle: the session went away"), std::string::npos) << result.err;
}

TEST_F(IdleOnKwin, PowerManagementsHoldKeepsItOff)
{
    ASSERT_TRUE(ready);
    const std::unique_ptr<Process> agent = holder("policy-agent", session());
    // Restarts the idle time, so that the session is not already idle when the watcher starts.
    input({"motion"});
    startWatcher(desktop());
    // SIGUSR1 releases the hold but leaves the agent running, so it is ended separately below.
    expectHeldUntilReleased([&] { kill(agent->pid(), SIGUSR1); });
    expectStopEndsTheSaver(false);
    kill(agent->pid(), SIGTERM);
    agent->wait(5s);
}

// A window that holds the Wayland idle inhibitor while it is shown: a saver of another folder,
// started with the screen saver disabled.
TEST_F(IdleOnKwin, AWindowsIdleInhibitorKeepsItOff)
{
    ASSERT_TRUE(ready);
    installWatcher(dir / "player", watcherConfig);
    Environment environment = desktop();
    // SDL asks for the idle inhibitor only with the screen saver disallowed, and the Wayland
    // driver makes it a Wayland one.
    environment.set("SDL_VIDEO_ALLOW_SCREENSAVER", "0").set("SDL_VIDEODRIVER", "wayland");
    Process player({(dir / "player" / "mosaicDrift").string(), "/s"}, environment, dir.path());
    ASSERT_TRUE(waitUntil(
        10s, [&] { return runningProgram(dir / "player" / "mosaicDrift").size() == 1; }, 50ms));
    startWatcher(desktop());
    // Ending the player takes its window away, and the inhibitor with it.
    expectHeldUntilReleased([&] { kill(player.pid(), SIGTERM); });
    expectStopEndsTheSaver(false);
}

}
