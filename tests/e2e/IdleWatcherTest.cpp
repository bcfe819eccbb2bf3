// The idle watcher on the desktops' own servers: an X server, GNOME's Mutter and GNOME Shell
// headless, KDE's KWin with a virtual output; each test with its own session bus (and, where
// the desktop needs one, a system bus with stand-ins for logind and upower), ending everything
// it started by process id. On each: the session idle for the delay starts the saver, which
// covers the screen tile by tile; activity ends it; holds on the session keep it off until one
// delay after they are released; a saver killed comes back at the next idle time; the watcher
// stopped or killed leaves no saver; a session that cannot be watched is said, status 1.
#include "../Process.h"
#include "IdleDesktops.h"
#include "TileCheck.h"
#include "VirtualDisplay.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int delaySeconds = 2;
const std::string watcherConfig =
    "xRes = 0\nyRes = 0\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\nidleDelay = " + std::to_string(delaySeconds) +
    "\n";

// What every idle test shares: the saver and the watcher side by side, a home of the test's own,
// a session bus, and the watcher's life.
class IdleDesktop : public testing::Test {
protected:
    IdleDesktop() : bus(dir / "bus")
    {
        installWatcher(dir / "saver", watcherConfig);
        for (const char* folder : {"home", "run", "config/glib-2.0/settings", "data", "cache"}) {
            std::filesystem::create_directories(dir / folder);
        }
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
        // GNOME's settings as a file of the test's own: no banners over the saver.
        writeFile(dir / "config/glib-2.0/settings/keyfile", "[org/gnome/desktop/notifications]\nshow-banners=false\n");
    }

    ~IdleDesktop() override
    {
        if (watcher && watcher->running()) {
            kill(watcher->pid(), SIGKILL);
            watcher->wait(5s);
        }
    }

    std::filesystem::path program() const { return dir / "saver" / "mosaicDrift"; }

    // The session's environment, with nothing of the machine's own session in it.
    Environment session() const
    {
        Environment environment = Environment::current();
        environment.unset("DISPLAY")
            .unset("WAYLAND_DISPLAY")
            .unset("SDL_VIDEODRIVER")
            .unset("XDG_CURRENT_DESKTOP")
            .set("HOME", (dir / "home").string())
            .set("XDG_RUNTIME_DIR", (dir / "run").string())
            .set("XDG_CONFIG_HOME", (dir / "config").string())
            .set("XDG_DATA_HOME", (dir / "data").string())
            .set("XDG_CACHE_HOME", (dir / "cache").string())
            .set("DBUS_SESSION_BUS_ADDRESS", bus.address)
            .set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir / "no-system-bus").string())
            .set("GSETTINGS_BACKEND", "keyfile")
            .set("NO_AT_BRIDGE", "1");
        return environment;
    }

    // The session of a Wayland desktop: the compositor's display, and the desktop's name.
    Environment onWayland(const std::string& display, const std::string& desktop) const
    {
        Environment environment = session();
        environment.set("WAYLAND_DISPLAY", display).set("XDG_CURRENT_DESKTOP", desktop);
        return environment;
    }

    void startWatcher(const Environment& environment)
    {
        watcher = std::make_unique<Process>(std::vector<std::string>{(dir / "saver" / "mosaicDrift-idle").string()},
                                            environment, dir.path());
    }

    // Stops the watcher as its unit does; what it said and its status.
    ProcessResult stopWatcher()
    {
        kill(watcher->pid(), SIGTERM);
        return watcher->wait(10s);
    }

    std::size_t savers() const { return runningProgram(program()).size(); }
    bool saverStarts(std::chrono::milliseconds limit = 15s) const
    {
        return waitUntil(
            limit, [&] { return savers() == 1; }, 50ms);
    }
    bool saverGone(std::chrono::milliseconds limit = 5s) const
    {
        return waitUntil(
            limit, [&] { return savers() == 0; }, 50ms);
    }
    // The saver running now ends. A busy machine can hold its end past the next idle time, at
    // whose end the watcher starts the next saver at once: no moment need pass without one. Read
    // right after the activity, one delay before that next saver can come.
    bool theSaverEnds(std::chrono::milliseconds limit = 5s) const
    {
        const std::vector<pid_t> running = runningProgram(program());
        return waitUntil(
            limit,
            [&] {
                const std::vector<pid_t> now = runningProgram(program());
                return std::none_of(running.begin(), running.end(),
                                    [&](pid_t saver) { return std::find(now.begin(), now.end(), saver) != now.end(); });
            },
            50ms);
    }

    // A tool of the tests run to its end: `program` with `arguments`.
    ProcessResult tool(const std::string& program, const std::vector<std::string>& arguments,
                       const Environment& environment) const
    {
        std::vector<std::string> command = {program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runProcess(command, environment, dir.path(), 20s);
    }
    // One of the session's helpers (see session_helper.py).
    ProcessResult helper(const std::vector<std::string>& arguments, const Environment& environment) const
    {
        return tool(SESSION_HELPER, arguments, environment);
    }
    // One that holds something until it is told (SIGUSR1) or stopped (SIGTERM).
    std::unique_ptr<Process> holder(const std::string& what, const Environment& environment) const
    {
        auto started =
            std::make_unique<Process>(std::vector<std::string>{SESSION_HELPER, what}, environment, dir.path());
        EXPECT_EQ(started->readLine(10s), "held") << what;
        return started;
    }

    // With a hold on the session: no saver for as long as it is held, however long the session
    // is idle; once `release` has released it, none at once, then one a delay later.
    void expectHeldUntilReleased(const std::function<void()>& release)
    {
        std::this_thread::sleep_for(std::chrono::seconds(delaySeconds * 2 + 1));
        EXPECT_EQ(savers(), 0u) << "a saver started while the session was held";
        release();
        std::this_thread::sleep_for(800ms);
        EXPECT_EQ(savers(), 0u) << "a saver started at once when the hold was released";
        EXPECT_TRUE(saverStarts()) << "no saver a delay after the hold was released";
    }

    // Kills the saver as a crash would: the watcher starts another at the next idle time,
    // without any input.
    void expectKilledSaverComesBack()
    {
        ASSERT_TRUE(saverStarts());
        kill(runningProgram(program()).front(), SIGKILL);
        ASSERT_TRUE(saverGone());
        EXPECT_TRUE(saverStarts()) << "no saver at the next idle time after one was killed";
    }

    // Stopped with SIGTERM the watcher ends its saver and exits 0; killed with SIGKILL, its
    // saver ends with it.
    void expectStopEndsTheSaver(bool withSigkill)
    {
        ASSERT_TRUE(saverStarts());
        if (withSigkill) {
            kill(watcher->pid(), SIGKILL);
            EXPECT_EQ(watcher->wait(10s).status, 128 + SIGKILL);
        } else {
            const ProcessResult result = stopWatcher();
            EXPECT_EQ(result.status, 0) << result.err;
        }
        EXPECT_TRUE(saverGone()) << "a saver was left behind";
    }

    TempDir dir;
    TestBus bus;
    std::unique_ptr<Process> watcher;
};

// ---- What the desktops' tests share: their servers, and their pictures.

// A compositor (or shell) of the test's own, stopped by its process id.
class Compositor {
public:
    Compositor(const std::vector<std::string>& command, const Environment& environment,
               const std::filesystem::path& folder)
        : server(command, environment, folder)
    {
    }
    ~Compositor()
    {
        kill(server.pid(), SIGTERM);
        server.wait(10s);
    }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;
    bool running() { return server.running(); }

private:
    Process server;
};

// Whether somebody owns `name` on the session bus, waiting up to 20 s for it.
bool servedOnBus(const std::string& name, const Environment& environment, const std::filesystem::path& folder)
{
    return waitUntil(
        20s,
        [&] {
            return runProcess({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                               "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                              environment, folder, 5s)
                       .out.find("true") != std::string::npos;
        },
        100ms);
}

// A picture in a file (PNG) as RGB triples, through ImageMagick.
VirtualDisplay::Picture pictureOf(const std::filesystem::path& file, int width, int height)
{
    const ProcessResult rgb =
        runProcess({"convert", file.string(), "-depth", "8", "rgb:-"}, Environment::current(), file.parent_path());
    return VirtualDisplay::Picture{width, height, std::vector<unsigned char>(rgb.out.begin(), rgb.out.end())};
}

// ---- X11: the XSync extension's IDLETIME counter, input from xdotool (XTest).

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
    ASSERT_TRUE(saverStarts());
    ASSERT_TRUE(waitUntil(
        10s, [&] { return display.screenshot().showsColour(); }, 100ms));
    std::this_thread::sleep_for(500ms);
    expectTiles(display.screenshot(), 15, 20);
    // Idle goes on while the saver runs: nothing ends it but the user.
    std::this_thread::sleep_for(std::chrono::seconds(delaySeconds));
    EXPECT_EQ(savers(), 1u);

    display.client({"xdotool", "mousemove_relative", "5", "5"});
    EXPECT_TRUE(theSaverEnds()) << "pointer motion did not end the saver";
    ASSERT_TRUE(saverStarts()) << "no saver at the next idle time";
    display.client({"xdotool", "key", "space"});
    EXPECT_TRUE(theSaverEnds()) << "a key did not end the saver";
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

}

// ---- GNOME: Mutter's idle monitor; input through Mutter's remote desktop; gnome-session's
// inhibitors through a stand-in, reached by org.freedesktop.ScreenSaver through the real
// gsd-screensaver-proxy.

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
    ASSERT_TRUE(saverStarts());
    input({"motion"});
    EXPECT_TRUE(theSaverEnds()) << "pointer motion did not end the saver";
    ASSERT_TRUE(saverStarts()) << "no saver at the next idle time";
    input({"key", "0x20"});
    EXPECT_TRUE(theSaverEnds()) << "a key did not end the saver";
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

// ---- KDE Plasma: KWin's ext_idle_notifier_v1; input through its fake-input protocol; power
// management's holds through a stand-in for its policy agent; a window's Wayland idle inhibitor.

class IdleOnKwin : public IdleDesktop {
protected:
    IdleOnKwin()
    {
        // Debian's binary carries a file capability that this machine refuses; a copy runs.
        std::filesystem::copy_file("/usr/bin/kwin_wayland", dir / "kwin_wayland");
        Environment environment = session();
        environment.set("KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1").set("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1");
        kwin = std::make_unique<Compositor>(std::vector<std::string>{(dir / "kwin_wayland").string(), "--virtual",
                                                                     "--width", "1024", "--height", "768", "--socket",
                                                                     "kde-idle", "--no-lockscreen",
                                                                     "--no-global-shortcuts", "--no-kactivities"},
                                            environment, dir.path());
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
        int width = 0;
        int height = 0;
        int stride = 0;
        said >> width >> height >> stride;
        const std::string pixels = readFile(raw);
        VirtualDisplay::Picture picture{width, height, {}};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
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

    std::unique_ptr<Compositor> kwin;
    bool ready = false;
};

TEST_F(IdleOnKwin, IdleStartsItAndMotionAKeyOrAButtonEndsIt)
{
    ASSERT_TRUE(ready);
    startWatcher(desktop());
    ASSERT_TRUE(saverStarts());
    ASSERT_TRUE(waitUntil(
        10s, [&] { return tileFault(screenshot(), 15, 20).empty(); }, 200ms))
        << tileFault(screenshot(), 15, 20);
    input({"motion"});
    EXPECT_TRUE(theSaverEnds()) << "pointer motion did not end the saver";
    ASSERT_TRUE(saverStarts());
    input({"key", "57"});
    EXPECT_TRUE(theSaverEnds()) << "a key did not end the saver";
    ASSERT_TRUE(saverStarts());
    input({"button"});
    EXPECT_TRUE(theSaverEnds()) << "a button did not end the saver";
    expectStopEndsTheSaver(true);
}

// The compositor going away ends the watcher with status 1, so that its unit starts it again.
TEST_F(IdleOnKwin, TheCompositorGoingAwayEndsItWithStatus1)
{
    ASSERT_TRUE(ready);
    writeFile(dir / "saver" / "mosaicDrift.conf", "idleDelay = 3600\n");
    startWatcher(desktop());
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
    input({"motion"});
    startWatcher(desktop());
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
    environment.set("SDL_VIDEO_ALLOW_SCREENSAVER", "0").set("SDL_VIDEODRIVER", "wayland");
    Process player({(dir / "player" / "mosaicDrift").string(), "/s"}, environment, dir.path());
    ASSERT_TRUE(waitUntil(
        10s, [&] { return runningProgram(dir / "player" / "mosaicDrift").size() == 1; }, 50ms));
    startWatcher(desktop());
    expectHeldUntilReleased([&] { kill(player.pid(), SIGTERM); });
    expectStopEndsTheSaver(false);
}
