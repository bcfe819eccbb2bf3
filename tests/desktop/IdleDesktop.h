#pragma once

// What the idle watcher's tests on the desktops' own servers share: the saver and the watcher side
// by side, a home of the test's own, a session bus and the watcher's life; the desktops' servers,
// stopped by process id; and their pictures.
#include "../Process.h"
#include "InstallWatcher.h"
#include "e2e/TileCheck.h"
#include "e2e/VirtualDisplay.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

inline constexpr int delaySeconds = 2;
inline const std::string watcherConfig =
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

    // What ends a saver the watcher started, made as the desktop makes it.
    struct Activity {
        const char* what;
        std::function<void()> make;
    };
    // The watcher's round on any desktop: idle starts the saver (its mosaic on `picture`, where
    // the desktop gives one) and idle goes on while it runs, nothing ending it but the user; each
    // activity then ends the saver, and the next idle time starts the next one.
    void idleStartsItAndEachActivityEndsIt(const std::vector<Activity>& activities,
                                           const std::function<VirtualDisplay::Picture()>& picture = {})
    {
        ASSERT_TRUE(saverStarts());
        if (picture) {
            ASSERT_TRUE(waitUntil(
                10s, [&] { return tileFault(picture(), 15, 20).empty(); }, 200ms))
                << tileFault(picture(), 15, 20);
        }
        std::this_thread::sleep_for(std::chrono::seconds(delaySeconds));
        EXPECT_EQ(savers(), 1u) << "the saver ended without any activity";
        for (std::size_t i = 0; i < activities.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(saverStarts()) << "no saver at the next idle time";
            }
            activities[i].make();
            EXPECT_TRUE(theSaverEnds()) << activities[i].what << " did not end the saver";
        }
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
inline bool servedOnBus(const std::string& name, const Environment& environment, const std::filesystem::path& folder)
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
inline VirtualDisplay::Picture pictureOf(const std::filesystem::path& file, int width, int height)
{
    const ProcessResult rgb =
        runProcess({"convert", file.string(), "-depth", "8", "rgb:-"}, Environment::current(), file.parent_path());
    return VirtualDisplay::Picture{width, height, std::vector<unsigned char>(rgb.out.begin(), rgb.out.end())};
}
