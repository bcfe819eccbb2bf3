#include "idle/LinuxIdle.h"

#include <cstdlib>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}

bool listHolds(std::string_view list, std::string_view item)
{
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        if (list.substr(0, colon) == item) {
            return true;
        }
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return false;
}

// The session's bus first: GNOME's idle monitor serves Wayland and X11 alike. Otherwise the
// display's own way; a Wayland session is never watched through Xwayland, which sees only the
// input of X clients.
std::unique_ptr<IdleSession> openIdleSession(std::chrono::milliseconds delay, IdleNews& news, std::string& failure)
{
    const bool wayland = isSet("WAYLAND_DISPLAY");
    if (!wayland && !isSet("DISPLAY")) {
        failure = "no graphical session to watch: neither WAYLAND_DISPLAY nor DISPLAY is set";
        return nullptr;
    }
    auto session = std::make_unique<IdleSession>();
    std::string reason;
    std::unique_ptr<Bus> bus = Bus::open(Bus::Kind::Session, reason);
    if (!bus) {
        failure = "cannot connect to the session bus: " + reason;
        return nullptr;
    }
    // logind's holds where there is a system bus; a session without one has none of them.
    std::unique_ptr<Bus> system = Bus::open(Bus::Kind::System, reason);

    SessionOffers offers;
    offers.mutter = mutterOffered(*bus);
    if (!offers.mutter) {
        session->display = wayland ? waylandIdle(delay, news, offers, failure) : x11Idle(delay, news, offers, failure);
        if (!failure.empty()) {
            return nullptr;
        }
    }
    const std::optional<IdleWay> way = chooseIdleWay(offers);
    if (!way) {
        failure = "this session offers no way to watch its idle time (looked for " + idleWaysLookedFor(wayland) + ")";
        return nullptr;
    }
    session->way = *way;
    if (session->display) {
        session->display->begin(*way);
    } else {
        session->busIdle = mutterIdle(*bus, delay, news, failure);
        if (!session->busIdle) {
            return nullptr;
        }
    }
    session->sleepAndLock = sleepAndLock(*bus, system.get(), news);
    session->holds = sessionHolds(*bus, system.get(), news);
    session->connections.push_back(std::move(bus));
    if (system) {
        session->connections.push_back(std::move(system));
    }
    return session;
}
