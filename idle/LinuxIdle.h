#pragma once

#include "idle/IdleSession.h"
#include "idle/dbus/Bus.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The ways a Linux session is watched for the idle watcher, each in a file of its own; each
// factory gives null with the reason in `failure` when it cannot watch.

// GNOME's idle monitor on the session bus (Mutter, on Wayland and X11).
bool mutterOffered(const Bus& bus);
std::unique_ptr<IdleSource> mutterIdle(Bus& bus, std::chrono::milliseconds delay, IdleNews& news, std::string& failure);

// The display's idle protocols, told in `offers`: a Wayland compositor's ext_idle_notifier_v1
// and org_kde_kwin_idle, or the X server's IDLETIME counter (XSync). Null with `failure` empty
// when the display offers none; it watches nothing until begin().
std::unique_ptr<IdleDisplay> waylandIdle(std::chrono::milliseconds delay, IdleNews& news, SessionOffers& offers,
                                         std::string& failure);
std::unique_ptr<IdleDisplay> x11Idle(std::chrono::milliseconds delay, IdleNews& news, SessionOffers& offers,
                                     std::string& failure);

// One state of the session that several sources tell (holds, locks): on while any of them is
// on. Tells into the news `on` when the first source turns on and `off` when the last turns off.
class AnyOf {
public:
    AnyOf(IdleNews& news, IdleWatch::Event on, IdleWatch::Event off) : news(news), on(on), off(off) {}
    void set(unsigned source, bool isOn)
    {
        const unsigned before = sources;
        sources = isOn ? sources | source : sources & ~source;
        if ((before == 0) != (sources == 0)) {
            news.push_back(sources != 0 ? on : off);
        }
    }

private:
    IdleNews& news;
    IdleWatch::Event on;
    IdleWatch::Event off;
    unsigned sources = 0;
};

// Whether a colon-separated list, such as XDG_CURRENT_DESKTOP or logind's BlockInhibited,
// holds `item`.
bool listHolds(std::string_view list, std::string_view item);

// The holds on the session the watcher keeps track of: logind's idle inhibitor locks on the
// system bus (when there is one), org.freedesktop.ScreenSaver's inhibitors (served by the
// watcher where nobody else serves them), gnome-session's idle inhibitors, and KDE's power
// management's. `system` may be null.
std::unique_ptr<SessionWatch> sessionHolds(Bus& session, Bus* system, IdleNews& news);

// Whether anybody could see a saver: GNOME's display power saving (Asleep, Awake) and the
// desktop's lock or blank shield (Locked, Unlocked) from GNOME Shell, KDE's screen locker and
// logind. Made before sessionHolds, which serves org.freedesktop.ScreenSaver where nobody does.
std::unique_ptr<SessionWatch> sleepAndLock(Bus& session, Bus* system, IdleNews& news);
