/*
 * Gathers the reasons that keep a session from going idle, out of four D-Bus sources, and passes
 * each as a flag to one AnyOf, which is built with the Held and Released events. The constructor
 * first subscribes to a source's signal and then reads its present state, and three of the sources
 * are read afresh whenever their signal arrives. If org.freedesktop.ScreenSaver has no owner at
 * that time, the object serves the name itself and keeps the inhibitors in a map. The bus
 * callbacks get the object as a raw pointer, so it must stay where it is while its slots live.
 */
#include "idle/LinuxIdle.h"

#include <cstdint>
#include <map>
#include <string_view>

namespace {

// Where each hold comes from; the session is held while any of them holds it.
enum Hold : unsigned {
    // Each source has a bit of its own, so they combine freely: Logind with GnomeSession is 1 | 4
    // = 5, and taking Logind away leaves 4, which is still a hold.
    Logind = 1,
    ScreenSaverInhibitor = 2,
    GnomeSession = 4,
    PowerManagement = 8,
};

constexpr std::uint32_t gnomeSessionIdleFlag = 8;
// Sent to HasInhibition as its argument, whereas the GNOME flag is tested here against a mask.
constexpr std::uint32_t kdeScreenSettingsPolicy = 4;

constexpr const char* screenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* screenSaverInterface = "org.freedesktop.ScreenSaver";

class SessionHolds final : public SessionWatch {
public:
    SessionHolds(Bus& session, Bus* system, IdleNews& news)
        : session(session), system(system), held(news, IdleWatch::Event::Held, IdleWatch::Event::Released)
    {
        // Without a system bus the Logind bit stays clear, and readLogind(), which uses the
        // pointer unchecked, has no way to be called.
        if (system != nullptr) {
            slots.push_back(system->onPropertiesChanged("/org/freedesktop/login1", &SessionHolds::onLogind, this));
            readLogind();
        }
        slots.push_back(session.onPropertiesChanged("/org/gnome/SessionManager", &SessionHolds::onGnomeSession, this));
        readGnomeSession();
        sd_bus_match_signal(session.get(), slots.emplace_back().out(), nullptr,
                            "/org/kde/Solid/PowerManagement/PolicyAgent", "org.kde.Solid.PowerManagement.PolicyAgent",
                            "InhibitionsChanged", &SessionHolds::onPowerManagement, this);
        readPowerManagement();
        // Asked once, here: where a desktop owns the name, ScreenSaverInhibitor stays clear for
        // the object's whole life.
        if (!session.hasOwner(screenSaverName)) {
            serveScreenSaver();
        }
    }

private:
    // The signal's contents are ignored, as in the next two handlers: it only prompts a new read
    // of the whole value.
    static int onLogind(sd_bus_message*, void* self, sd_bus_error*)
    {
        static_cast<SessionHolds*>(self)->readLogind();
        return 0;
    }
    static int onGnomeSession(sd_bus_message*, void* self, sd_bus_error*)
    {
        static_cast<SessionHolds*>(self)->readGnomeSession();
        return 0;
    }
    static int onPowerManagement(sd_bus_message*, void* self, sd_bus_error*)
    {
        static_cast<SessionHolds*>(self)->readPowerManagement();
        return 0;
    }

    // logind's inhibitor locks: "what" of the blocking ones, joined by ":".
    void readLogind()
    {
        // Stays null if the property cannot be read, which then counts as an empty list and no
        // hold; otherwise the string is the caller's to free.
        char* what = nullptr;
        sd_bus_get_property_string(system->get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                   "org.freedesktop.login1.Manager", "BlockInhibited", nullptr, &what);
        // Whole items are compared, so "sleep:idle" is a hold and "sleep:shutdown" is not.
        const bool idle = listHolds(what != nullptr ? what : "", "idle");
        free(what);
        set(Logind, idle);
    }

    // The desktops' own services are asked only while they run: a call would start one of
    // another desktop that is installed beside this one.
    void readGnomeSession()
    {
        // Left at 0 by a failed read, which thus counts as no hold; a mask of 12 holds, since 12 &
        // 8 is 8, and 4 alone does not.
        std::uint32_t actions = 0;
        if (!session.hasOwner("org.gnome.SessionManager")) {
            return set(GnomeSession, false);
        }
        sd_bus_get_property_trivial(session.get(), "org.gnome.SessionManager", "/org/gnome/SessionManager",
                                    "org.gnome.SessionManager", "InhibitedActions", nullptr, 'u', &actions);
        set(GnomeSession, (actions & gnomeSessionIdleFlag) != 0);
    }

    // On KDE Plasma, org.freedesktop.ScreenSaver's inhibitors go to power management, which
    // keeps them as a hold on the screen's settings.
    void readPowerManagement()
    {
        constexpr const char* agent = "org.kde.Solid.PowerManagement.PolicyAgent";
        set(PowerManagement,
            session.hasOwner(agent) && session.answersYes(agent, "/org/kde/Solid/PowerManagement/PolicyAgent", agent,
                                                          "HasInhibition", "u", kdeScreenSettingsPolicy));
    }

    // Where no desktop serves org.freedesktop.ScreenSaver, the watcher does: a video player's
    // inhibitor lasts until it is released or its owner leaves the bus.
    void serveScreenSaver()
    {
        // Both paths lead to the same object, so a cookie obtained on one can be released on the
        // other.
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
            sd_bus_add_object_vtable(session.get(), slots.emplace_back().out(), path, screenSaverInterface,
                                     screenSaverMethods, this);
        }
        sd_bus_match_signal(session.get(), slots.emplace_back().out(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged", &SessionHolds::onOwnerChanged, this);
        // Requested last, so that whoever finds the name also finds its methods, and the owner
        // watch is already set.
        sd_bus_request_name(session.get(), screenSaverName, 0);
    }

    static int onInhibit(sd_bus_message* call, void* self, sd_bus_error*)
    {
        auto& holds = *static_cast<SessionHolds*>(self);
        // Raised before use, so the first cookie is 1; 0, which onUnInhibit() starts from, matches
        // no early inhibitor.
        const std::uint32_t cookie = ++holds.lastCookie;
        holds.inhibitors[cookie] = sd_bus_message_get_sender(call);
        holds.set(ScreenSaverInhibitor, true);
        return sd_bus_reply_method_return(call, "u", cookie);
    }

    static int onUnInhibit(sd_bus_message* call, void* self, sd_bus_error*)
    {
        auto& holds = *static_cast<SessionHolds*>(self);
        std::uint32_t cookie = 0;
        sd_bus_message_read(call, "u", &cookie);
        // An unknown cookie erases nothing and is still answered; with cookies 1 and 2 held,
        // releasing 1 leaves the session held.
        holds.inhibitors.erase(cookie);
        holds.set(ScreenSaverInhibitor, !holds.inhibitors.empty());
        return sd_bus_reply_method_return(call, "");
    }

    static int onOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*)
    {
        auto& holds = *static_cast<SessionHolds*>(self);
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        // The signal carries a name, its old owner and its new one; only an empty new owner means
        // that the name has left the bus.
        if (sd_bus_message_read(message, "sss", &name, &before, &after) < 0 || *after != '\0') {
            return 0;
        }
        // One client may hold several cookies, and all of them go with it.
        std::erase_if(holds.inhibitors, [&](const auto& entry) { return entry.second == name; });
        holds.set(ScreenSaverInhibitor, !holds.inhibitors.empty());
        return 0;
    }

    // Must be static, because sd-bus keeps a pointer to the table for as long as the objects are
    // served.
    static constexpr sd_bus_vtable screenSaverMethods[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ss", "u", &SessionHolds::onInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("UnInhibit", "u", "", &SessionHolds::onUnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    void set(Hold hold, bool on) { held.set(hold, on); }

    Bus& session;
    Bus* system;
    std::vector<BusSlot> slots;
    std::map<std::uint32_t, std::string> inhibitors;
    std::uint32_t lastCookie = 0;
    AnyOf held;
};

}

// Both buses are kept by reference or pointer, so they must outlive the returned object.
std::unique_ptr<SessionWatch> sessionHolds(Bus& session, Bus* system, IdleNews& news)
{
    return std::make_unique<SessionHolds>(session, system, news);
}
