// The idle watcher on an X server: the XSync extension's IDLETIME counter, input from xdotool
// (XTest); and GNOME on X11, where Mutter as the window manager serves GNOME's idle monitor. On
// it: the session idle for the delay starts the saver, which covers the screen tile by tile;
// activity ends it; holds on the session keep it off until one delay after they are released;
// the desktop's lock ends it; a changed delay takes effect; a failing saver is said once; the
// watcher stopped, killed or without its bus leaves no saver; no session to watch is said.
#include "IdleDesktop.h"
#include "e2e/TileCheck.h"

namespace {

class IdleOnX11 : public IdleDesktop {
protected:
    IdleOnX11() : display(320, 240) {}

    Environment onDisplay() const
    {
        Environment environment = session();
        environment.set("DISPLAY", display.name());
        return environment;
    }

    VirtualDisplay display;
};

TEST_F(IdleOnX11, IdleStartsItAndMotionOrAKeyEndsIt)
{
    startWatcher(onDisplay());
    idleStartsItAndEachActivityEndsIt({{"pointer motion",
                                        [&] {
                                            display.client({"xdotool", "mousemove_relative", "5", "5"});
                                        }},
                                       {"a key",
                                        [&] {
                                            display.client({"xdotool", "key", "space"});
                                        }}},
                                      [&] { return display.screenshot(); });
    expectKilledSaverComesBack();
    expectStopEndsTheSaver(false);
}

TEST_F(IdleOnX11, KilledWithSigkillItLeavesNoSaver)
{
    startWatcher(onDisplay());
    expectStopEndsTheSaver(true);
}

// A video player's inhibitor on org.freedesktop.ScreenSaver, which the watcher serves where no
// desktop does, released by UnInhibit or by the player leaving the bus; and logind's idle lock.
TEST_F(IdleOnX11, HoldsKeepItOffUntilOneDelayAfterTheLastIsReleased)
{
    const StandInLogind logind(dir / "system-bus");
    ASSERT_TRUE(logind.ready);
    const Environment environment = logind.onBus(onDisplay());
    const struct {
        const char* hold;
        int release;
    } holds[] = {{"hold-screensaver", SIGUSR1}, {"hold-screensaver", SIGTERM}, {"hold-logind", SIGUSR1}};
    for (const auto& each : holds) {
        SCOPED_TRACE(std::string(each.hold) + (each.release == SIGTERM ? " leaving the bus" : " released"));
        // Not idle for long already: the hold is in place before the first idle time.
        display.client({"xdotool", "mousemove_relative", "1", "1"});
        startWatcher(environment);
        // The watcher serves the inhibitors: the player comes once it is there.
        ASSERT_TRUE(waitUntil(
            10s,
            [&] {
                return runProcess({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                   "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.ScreenSaver"},
                                  environment, dir.path(), 5s)
                           .out.find("true") != std::string::npos;
            },
            50ms));
        const std::unique_ptr<Process> held = holder(each.hold, environment);
        expectHeldUntilReleased([&] { kill(held->pid(), each.release); });
        expectStopEndsTheSaver(false);
        kill(held->pid(), SIGTERM);
        held->wait(5s);
    }
}

// Nobody sees a saver behind the desktop's lock or blank shield: up, it ends the saver within a
// second and keeps any from starting, however long the session stays idle; down, the next saver
// comes one delay later. Told by GNOME Shell's org.gnome.ScreenSaver, KDE's
// org.freedesktop.ScreenSaver (stand-ins that say what those say) and logind's LockedHint (the
// logind stand-in).
TEST_F(IdleOnX11, TheDesktopsLockEndsItAndNoneStartsBehindIt)
{
    const StandInLogind logind(dir / "system-bus");
    ASSERT_TRUE(logind.ready && logind.addSession("c1"));
    Environment environment = logind.onBus(onDisplay());
    environment.set("XDG_SESSION_ID", "c1");
    const auto lockedHint = [&](bool locked) {
        EXPECT_TRUE(logind.call({"/org/freedesktop/login1/session/c1", "org.freedesktop.login1.Session.SetLockedHint",
                                 std::string("boolean:") + (locked ? "true" : "false")}));
    };
    // The desktops' shields are there before the watcher, as the desktop is.
    std::vector<std::unique_ptr<Process>> shields;
    for (const auto& [shield, name] :
         {std::pair{"gnome", "org.gnome.ScreenSaver"}, {"kde", "org.freedesktop.ScreenSaver"}}) {
        shields.push_back(std::make_unique<Process>(std::vector<std::string>{SESSION_HELPER, "shield", shield},
                                                    environment, dir.path()));
        ASSERT_EQ(shields.back()->readLine(10s), "ready");
        ASSERT_TRUE(servedOnBus(name, environment, dir.path()));
    }
    display.client({"xdotool", "mousemove_relative", "1", "1"});
    startWatcher(environment);
    const char* names[] = {"GNOME Shell's shield", "KDE's screen locker", "logind's LockedHint"};
    for (std::size_t each = 0; each < 3; ++each) {
        SCOPED_TRACE(names[each]);
        const auto lock = [&](bool up) {
            if (each < shields.size()) {
                kill(shields[each]->pid(), SIGUSR1);
                EXPECT_EQ(shields[each]->readLine(5s), up ? "up" : "down");
            } else {
                lockedHint(up);
            }
        };
        ASSERT_TRUE(saverStarts()) << "no saver at the idle time before the lock, or a delay after the last one went";
        lock(true);
        // Asked to end, then killed a second later: the kill's second and one for the news.
        EXPECT_TRUE(saverGone(2s)) << "the saver went on behind the lock";
        std::this_thread::sleep_for(std::chrono::seconds(delaySeconds + 1));
        EXPECT_EQ(savers(), 0u) << "a saver started behind the lock";
        lock(false);
        std::this_thread::sleep_for(800ms);
        EXPECT_EQ(savers(), 0u) << "a saver started at once when the lock went";
    }
    expectStopEndsTheSaver(false);
    for (const std::unique_ptr<Process>& shield : shields) {
        kill(shield->pid(), SIGTERM);
        shield->wait(5s);
    }
}

// A changed idleDelay takes effect with the watcher running, counted from the next activity:
// written in place and replaced by rename, as editors do. A value it refuses is said once and the
// delay it had is kept.
TEST_F(IdleOnX11, AChangedDelayTakesEffectWithoutARestart)
{
    const std::filesystem::path config = dir / "saver" / "mosaicDrift.conf";
    const auto withDelay = [&](const std::string& delay) {
        return watcherConfig.substr(0, watcherConfig.find("idleDelay")) + "idleDelay = " + delay + "\n";
    };
    const auto replaceWith = [&](const std::string& text) {
        writeFile(dir / "saver" / "mosaicDrift.conf.new", text);
        std::filesystem::rename(dir / "saver" / "mosaicDrift.conf.new", config);
    };
    const auto motion = [&] { display.client({"xdotool", "mousemove_relative", "3", "3"}); };
    writeFile(config, withDelay("30"));
    startWatcher(onDisplay());
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(savers(), 0u);
    // Written in place while the session has been idle for longer than the new delay: that idle
    // time has come, without waiting for input, whenever the change is read.
    writeFile(config, withDelay("1"));
    EXPECT_TRUE(saverStarts(5s)) << "the new delay of 1 s did not take effect";
    // Replaced by rename.
    replaceWith(withDelay("30"));
    std::this_thread::sleep_for(500ms);
    motion();
    ASSERT_TRUE(saverGone());
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(savers(), 0u) << "the delay of 30 s replaced by rename did not take effect";
    // Refused twice, said once; the delay of 30 s holds.
    writeFile(config, withDelay("soon"));
    std::this_thread::sleep_for(300ms);
    writeFile(config, withDelay("soon"));
    std::this_thread::sleep_for(300ms);
    motion();
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(savers(), 0u) << "a refused value changed the delay";
    replaceWith(withDelay("1"));
    std::this_thread::sleep_for(500ms);
    motion();
    EXPECT_TRUE(saverStarts(5s));
    const ProcessResult result = stopWatcher();
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string refused = "idleDelay = soon is not a number of seconds";
    const std::size_t first = result.err.find(refused);
    EXPECT_NE(first, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(refused, first + 1), std::string::npos) << "said more than once:\n" << result.err;
    EXPECT_NE(result.err.find("the saver now starts after 1 s idle"), std::string::npos) << result.err;
}

// A saver that fails (here: no video driver) is said once with what it printed, and is not
// started again until the next idle time, after activity.
TEST_F(IdleOnX11, AFailingSaverIsSaidOnceAndNotStartedInALoop)
{
    Environment environment = onDisplay();
    environment.set("SDL_VIDEODRIVER", "none");
    startWatcher(environment);
    std::this_thread::sleep_for(std::chrono::seconds(delaySeconds * 3 + 1));
    display.client({"xdotool", "mousemove_relative", "5", "5"});
    std::this_thread::sleep_for(std::chrono::seconds(delaySeconds + 2));
    const ProcessResult result = stopWatcher();
    EXPECT_EQ(result.status, 0);
    std::size_t failures = 0;
    for (std::size_t at = result.err.find("the saver failed (status 1)"); at != std::string::npos;
         at = result.err.find("the saver failed (status 1)", at + 1)) {
        ++failures;
    }
    EXPECT_EQ(failures, 2u) << "once at the first idle time and once at the next, after the motion:\n" << result.err;
    EXPECT_NE(result.err.find("none not available"), std::string::npos) << "what the saver printed is passed on:\n"
                                                                        << result.err;
}

// The session going away ends the watcher with status 1, so that its unit starts it again,
// and its saver with it.
TEST_F(IdleOnX11, TheBusGoingAwayEndsItWithStatus1)
{
    startWatcher(onDisplay());
    ASSERT_TRUE(saverStarts());
    const pid_t saver = runningProgram(program()).front();
    bus.stop();
    const ProcessResult result = watcher->wait(10s);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("mosaicDrift-idle: the session went away"), std::string::npos) << result.err;
    // Reaped by the watcher before it exits: not even a zombie left for another to reap.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(saver))) << "the saver was not waited for";
    EXPECT_TRUE(saverGone());
}

// Without a session to watch, the watcher says why and exits 1 at once.
TEST_F(IdleOnX11, WithoutASessionToWatchItSaysWhy)
{
    const struct {
        const char* name;
        std::function<void(Environment&)> change;
        const char* said;
    } cases[] = {
        {"no display", [](Environment&) {},
         "no graphical session to watch: neither WAYLAND_DISPLAY nor DISPLAY is set"},
        {"a display that is not there", [](Environment& environment) { environment.set("DISPLAY", ":97"); },
         "cannot open the X display :97"},
        {"no session bus",
         [&](Environment& environment) {
             environment.set("DISPLAY", display.name()).set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
         },
         "cannot connect to the session bus: "},
        {"a Wayland display that is not there",
         [](Environment& environment) { environment.set("WAYLAND_DISPLAY", "none-such"); },
         "cannot connect to the Wayland display: "},
    };
    for (const auto& each : cases) {
        Environment environment = session();
        each.change(environment);
        const ProcessResult result =
            runProcess({(dir / "saver" / "mosaicDrift-idle").string()}, environment, dir.path(), 10s);
        EXPECT_EQ(result.status, 1) << each.name;
        EXPECT_NE(result.err.find(std::string("mosaicDrift-idle: ") + each.said), std::string::npos)
            << each.name << ": " << result.err;
    }
    // The saver missing beside it, and a delay that is not one.
    std::filesystem::remove(program());
    ProcessResult result = runProcess({(dir / "saver" / "mosaicDrift-idle").string()}, onDisplay(), dir.path(), 10s);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the saver " + program().string() + " is missing beside it"), std::string::npos)
        << result.err;
    std::filesystem::copy_file(MOSAICDRIFT_EXE, program());
    writeFile(dir / "saver" / "mosaicDrift.conf", "idleDelay = soon\n");
    result = runProcess({(dir / "saver" / "mosaicDrift-idle").string()}, onDisplay(), dir.path(), 10s);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("idleDelay = soon is not a number of seconds"), std::string::npos) << result.err;
}

// GNOME on X11: Mutter as the X server's window manager serves the same idle monitor.
TEST_F(IdleOnX11, UnderMutterOnX11GnomesIdleMonitorIsWatched)
{
    Compositor mutter({"mutter", "--x11", "--replace"}, onDisplay(), dir.path());
    ASSERT_TRUE(servedOnBus("org.gnome.Mutter.IdleMonitor", onDisplay(), dir.path()));
    startWatcher(onDisplay());
    ASSERT_TRUE(saverStarts());
    ASSERT_TRUE(waitUntil(
        10s, [&] { return tileFault(display.screenshot(), 15, 20).empty(); }, 200ms))
        << tileFault(display.screenshot(), 15, 20);
    display.client({"xdotool", "mousemove_relative", "5", "5"});
    EXPECT_TRUE(theSaverEnds()) << "pointer motion did not end the saver";
    ASSERT_TRUE(saverStarts());
    display.client({"xdotool", "key", "space"});
    EXPECT_TRUE(theSaverEnds()) << "a key did not end the saver";
    const ProcessResult result = stopWatcher();
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("watching GNOME's idle monitor"), std::string::npos) << result.err;
}

}
