// The idle watcher on GNOME's Mutter headless (Wayland): Mutter's idle monitor; input through
// Mutter's remote desktop; gnome-session's inhibitors through a stand-in, reached by
// org.freedesktop.ScreenSaver through the real gsd-screensaver-proxy; the display's sleep.
#include "IdleDesktop.h"
#include "e2e/TileCheck.h"

namespace {

class IdleOnGnome : public IdleDesktop {
protected:
    IdleOnGnome()
    {
        writeFile(dir / "config/glib-2.0/settings/keyfile",
                  "[org/gnome/desktop/notifications]\nshow-banners=false\n[org/gnome/desktop/"
                  "session]\nidle-delay=uint32 1\n");
        mutter = std::make_unique<Compositor>(std::vector<std::string>{"mutter", "--headless", "--wayland", "--no-x11",
                                                                       "--virtual-monitor", "1024x768",
                                                                       "--wayland-display", "gnome-idle"},
                                              session(), dir.path());
        ready = servedOnBus("org.gnome.Mutter.IdleMonitor", session(), dir.path()) &&
                servedOnBus("org.gnome.Mutter.RemoteDesktop", session(), dir.path());
    }

    Environment desktop() const { return onWayland("gnome-idle", "GNOME"); }

    void input(const std::vector<std::string>& what) const
    {
        std::vector<std::string> arguments = {"gnome-input"};
        arguments.insert(arguments.end(), what.begin(), what.end());
        const ProcessResult result = helper(arguments, session());
        EXPECT_EQ(result.status, 0) << result.err;
    }

    std::unique_ptr<Compositor> mutter;
    bool ready = false;
};

TEST_F(IdleOnGnome, IdleStartsItAndMotionOrAKeyEndsIt)
{
    ASSERT_TRUE(ready);
    startWatcher(desktop());
    idleStartsItAndEachActivityEndsIt({{"pointer motion", [&] { input({"motion"}); }}, {"a key", [&] {
                                                                                            input({"key", "0x20"});
                                                                                        }}});
    expectKilledSaverComesBack();
    kill(watcher->pid(), SIGTERM);
    const ProcessResult result = watcher->wait(10s);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(saverGone());
    EXPECT_NE(result.err.find("watching GNOME's idle monitor"), std::string::npos) << result.err;
    // GNOME blanks the screen after its own idle-delay, here a second: said once.
    EXPECT_NE(result.err.find("the desktop blanks the screen after 1 s (GNOME's org.gnome.desktop.session idle-delay)"),
              std::string::npos)
        << result.err;
}

// The display asleep (Mutter's PowerSaveMode 3, what GNOME sets at its screen blank): the saver
// ends within a second, and none starts while it sleeps; woken without activity, still none;
// after activity, the next idle time starts one.
TEST_F(IdleOnGnome, TheDisplayAsleepEndsItAndNoneStartsWhileItSleeps)
{
    ASSERT_TRUE(ready);
    startWatcher(desktop());
    ASSERT_TRUE(saverStarts());
    ASSERT_EQ(helper({"power-save", "3"}, session()).status, 0);
    // The watcher asks the saver to end when it hears of the sleep, and kills it a second later
    // if it has not (a saver still starting on a busy machine does not read its stop yet): gone
    // within that second, with a second more for the news and the kill to reach the processes.
    // Without the sleep, nothing would end it.
    EXPECT_TRUE(saverGone(2s)) << "the saver went on with the display asleep";
    std::this_thread::sleep_for(std::chrono::seconds(delaySeconds + 1));
    EXPECT_EQ(savers(), 0u) << "a saver started with the display asleep";
    ASSERT_EQ(helper({"power-save", "0"}, session()).status, 0);
    std::this_thread::sleep_for(std::chrono::seconds(delaySeconds + 1));
    EXPECT_EQ(savers(), 0u) << "a saver started when the display woke without activity";
    input({"motion"});
    EXPECT_TRUE(saverStarts()) << "no saver at the next idle time after the user came back";
    const ProcessResult result = stopWatcher();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(saverGone());
}

TEST_F(IdleOnGnome, AVideoPlayersInhibitorKeepsItOffThroughGnomeSession)
{
    ASSERT_TRUE(ready);
    Process gnomeSession({SESSION_HELPER, "gnome-session"}, session(), dir.path());
    ASSERT_EQ(gnomeSession.readLine(10s), "ready");
    Process proxy({"/usr/libexec/gsd-screensaver-proxy"}, session(), dir.path());
    ASSERT_TRUE(servedOnBus("org.freedesktop.ScreenSaver", session(), dir.path()));
    input({"motion"});
    startWatcher(desktop());
    const std::unique_ptr<Process> held = holder("hold-screensaver", session());
    expectHeldUntilReleased([&] { kill(held->pid(), SIGUSR1); });
    expectStopEndsTheSaver(true);
    for (Process* started : {held.get(), &proxy, &gnomeSession}) {
        kill(started->pid(), SIGTERM);
        started->wait(5s);
    }
}

}
