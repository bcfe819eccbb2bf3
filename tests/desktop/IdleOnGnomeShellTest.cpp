// The idle watcher on GNOME Shell headless, for the picture the shell shows, with a system bus
// of stand-ins for logind and upower: the mosaic covers the screen, a saver asked to stop while
// the display sleeps ends within the second, and it keeps no shader cache.
#include "IdleDesktop.h"
#include "e2e/TileCheck.h"

namespace {

// GNOME Shell, for the picture: it needs a system bus with logind and upower, here stand-ins.
class IdleOnGnomeShell : public IdleDesktop {
protected:
    IdleOnGnomeShell() : system(dir / "system-bus")
    {
        Environment environment = shellSession();
        for (const char* service : {"logind", "upower"}) {
            standIns.push_back(std::make_unique<Process>(
                std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", service},
                environment, dir.path()));
        }
        shell =
            std::make_unique<Compositor>(std::vector<std::string>{"gnome-shell", "--headless", "--virtual-monitor",
                                                                  "1024x768", "--wayland-display", "gnome-shell-idle"},
                                         environment, dir.path());
        ready = servedOnBus("org.gnome.Shell.Screenshot", environment, dir.path());
    }

    ~IdleOnGnomeShell() override
    {
        shell.reset();
        for (const auto& standIn : standIns) {
            kill(standIn->pid(), SIGTERM);
            standIn->wait(5s);
        }
    }

    Environment shellSession() const
    {
        Environment environment = session();
        environment.set("DBUS_SYSTEM_BUS_ADDRESS", system.address);
        return environment;
    }

    // The session of a saver on the shell, once the shell has left the overview it starts in.
    Environment saverSession() const
    {
        const ProcessResult left = helper({"gnome-leave-overview"}, shellSession());
        EXPECT_EQ(left.status, 0) << left.err;
        Environment environment = shellSession();
        environment.set("WAYLAND_DISPLAY", "gnome-shell-idle");
        return environment;
    }

    // Waits for the mosaic of the watcher's configuration to cover the screen: a saver's start,
    // which on a busy machine takes what the machine gives it. Empty when it does, else why not.
    std::string mosaicShows() const
    {
        const std::filesystem::path shot = dir / "shot.png";
        waitUntil(
            30s,
            [&] {
                return helper({"gnome-shot", shot.string()}, shellSession()).status == 0 &&
                       tileFault(pictureOf(shot, 1024, 768), 15, 20).empty();
            },
            200ms);
        return tileFault(pictureOf(shot, 1024, 768), 15, 20);
    }

    TestBus system;
    std::vector<std::unique_ptr<Process>> standIns;
    std::unique_ptr<Compositor> shell;
    bool ready = false;
};

TEST_F(IdleOnGnomeShell, TheMosaicCoversTheScreenAndAKeyEndsIt)
{
    ASSERT_TRUE(ready);
    startWatcher(saverSession());
    ASSERT_TRUE(saverStarts());
    const std::string fault = mosaicShows();
    EXPECT_EQ(fault, "");
    EXPECT_EQ(helper({"gnome-input", "key", "0x20"}, shellSession()).status, 0);
    EXPECT_TRUE(theSaverEnds()) << "a key did not end the saver";
    const ProcessResult result = stopWatcher();
    EXPECT_EQ(result.status, 0) << result.err;
}

// A saver asked to stop while the display sleeps ends within the second by itself: the runtime's
// way out of full screen would wait for a sleeping GNOME Shell's next frame, a second away.
TEST_F(IdleOnGnomeShell, ASaverAskedToStopWhileTheDisplaySleepsEndsWithinTheSecond)
{
    ASSERT_TRUE(ready);
    const Environment environment = saverSession();
    for (int run = 0; run < 3; ++run) {
        Process saver({program().string(), "/s"}, environment, dir.path());
        // Its mosaic shown, as a saver's is when the desktop blanks.
        const std::string fault = mosaicShows();
        ASSERT_EQ(fault, "") << "run " << run;
        ASSERT_EQ(helper({"power-save", "3"}, shellSession()).status, 0);
        std::this_thread::sleep_for(500ms);
        kill(saver.pid(), SIGTERM);
        const ProcessResult result = saver.wait(1s);
        EXPECT_FALSE(result.timedOut) << "run " << run << ": the saver took more than a second to end";
        EXPECT_EQ(result.status, 0) << "run " << run << ": " << result.err;
        ASSERT_EQ(helper({"power-save", "0"}, shellSession()).status, 0);
    }
}

// The OpenGL library's shader cache writes to the disk from a thread of its own, which held the
// saver's end past the second on a busy disk, and a writer killed then leaves a broken cache: the
// saver keeps none, so no such thread runs and nothing is written to the cache.
TEST_F(IdleOnGnomeShell, TheSaverKeepsNoShaderCacheThatCouldHoldItsEnd)
{
    ASSERT_TRUE(ready);
    Environment environment = saverSession();
    const std::filesystem::path cache = dir / "saver-cache";
    environment.set("XDG_CACHE_HOME", cache.string());
    Process saver({program().string(), "/s"}, environment, dir.path());
    // The cache is written once the shaders of the first frames are made.
    const std::string fault = mosaicShows();
    ASSERT_EQ(fault, "");
    std::vector<std::string> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(saver.pid()) + "/task")) {
        threads.push_back(readFile(task.path() / "comm"));
    }
    EXPECT_TRUE(std::none_of(threads.begin(), threads.end(),
                             [](const std::string& name) { return name.find("disk$") != std::string::npos; }))
        << "a thread of the shader cache runs: " << testing::PrintToString(threads);
    EXPECT_FALSE(std::filesystem::exists(cache / "mesa_shader_cache")) << "the saver wrote a shader cache";
    kill(saver.pid(), SIGTERM);
    const ProcessResult result = saver.wait(1s);
    EXPECT_FALSE(result.timedOut) << "the saver took more than a second to end";
    EXPECT_EQ(result.status, 0) << result.err;
}

}
