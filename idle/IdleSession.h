#pragma once

#include "idle/IdleWatch.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the session tells the idle watcher (idle, active, a hold begun or released), in the
// order it came.
using IdleNews = std::deque<IdleWatch::Event>;

// A connection to the session (a bus, the display) that the watcher's one wait listens on.
class SessionConnection {
public:
    virtual ~SessionConnection() = default;
    virtual int descriptor() const = 0;
    // Handles what came, without waiting, and sends what is queued: empty, or why the
    // connection is gone.
    virtual std::string pump() = 0;
};

// The session's idle time, watched one way: it tells Idle once the session has been idle for
// the delay and Active at the next activity after that, over and over.
class IdleSource {
public:
    virtual ~IdleSource() = default;
    // Counts the delay again from now: the next Idle comes one delay from now at the earliest.
    virtual void restart() = 0;
    // Takes a new delay, counted from the last activity while the session is not idle yet, and
    // otherwise from the next activity.
    virtual void changeDelay(std::chrono::milliseconds delay) = 0;
    // Whether a saver runs now: a source that must ask whether the display sleeps asks while one
    // does.
    virtual void saverRuns(bool) {}
};

// Something the watcher keeps track of on a connection of the session, such as the holds on
// it; it tells what it learns into the news.
class SessionWatch {
public:
    virtual ~SessionWatch() = default;
};

// An idle source on a connection of its own: the display's idle protocol.
class IdleDisplay : public IdleSource, public SessionConnection {
public:
    // Starts watching the way chosen among those the display offers.
    virtual void begin(IdleWay way) = 0;
};

// Everything the watcher listens to on this session; what is watched ends before the
// connections it is watched on.
struct IdleSession {
    IdleWay way = IdleWay::XSync;
    // The buses.
    std::vector<std::unique_ptr<SessionConnection>> connections;
    // The idle time: from the display, or from a bus.
    std::unique_ptr<IdleDisplay> display;
    std::unique_ptr<IdleSource> busIdle;
    // Whether anybody could see a saver: the display asleep, the desktop locked.
    std::unique_ptr<SessionWatch> sleepAndLock;
    // The holds on the session (Held when the first begins, Released when the last ends).
    std::unique_ptr<SessionWatch> holds;

    IdleSource& idle() const { return display ? *display : *busIdle; }
    // Every connection the watcher's wait listens on.
    std::vector<SessionConnection*> listened() const
    {
        std::vector<SessionConnection*> all;
        for (const auto& connection : connections) {
            all.push_back(connection.get());
        }
        if (display) {
            all.push_back(display.get());
        }
        return all;
    }
};

// Opens this session's connections and chooses how to watch it, telling news into `news`
// (which must outlive the session); null with the reason in `failure` when there is no session,
// its display or bus cannot be opened, or it offers no way to watch it.
std::unique_ptr<IdleSession> openIdleSession(std::chrono::milliseconds delay, IdleNews& news, std::string& failure);

// The desktop's own screen blank, where it can be read: GNOME's idle-delay, KDE's power
// management profile. `where` names the setting.
struct DesktopBlank {
    std::optional<std::chrono::seconds> after;
    std::string where;
};
DesktopBlank desktopBlank();

// Watches the folders of `files` (and, while one is missing, the folder it would be made in) and
// calls `changed` from pump() whenever one of the files is written, replaced, made or removed.
// Null with the reason in `failure` when the system cannot watch files.
std::unique_ptr<SessionConnection> watchFiles(const std::vector<std::string>& files, std::function<void()> changed,
                                              std::string& failure);
