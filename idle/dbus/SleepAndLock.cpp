#include "idle/LinuxIdle.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Where each lock or shield comes from; the session is locked while any of them is up.
enum Lock : unsigned {
    GnomeShield = 1,
    FreedesktopShield = 2,
    LogindLocked = 4,
};

constexpr const char* displayConfig = "org.gnome.Mutter.DisplayConfig";
constexpr const char* displayConfigPath = "/org/gnome/Mutter/DisplayConfig";
constexpr const char* gnomeScreenSaver = "org.gnome.ScreenSaver";
constexpr const char* freedesktopScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* logind = "org.freedesktop.login1";

// Mutter's power-saving modes: 0 on, 1 standby, 2 suspend, 3 off (-1 when it cannot tell).
constexpr std::int32_t firstSleepingMode = 1;

// Whether anybody could see a saver: GNOME's display power saving (Mutter's PowerSaveMode,
// which covers every monitor at once), and the desktop's lock or blank shield, as GNOME Shell
// (org.gnome.ScreenSaver), KDE's screen locker (org.freedesktop.ScreenSaver, where the desktop
// serves it) and logind (the session's LockedHint, which both desktops' lockers set) tell it.
class SleepAndLock final : public SessionWatch {
public:
    SleepAndLock(Bus& session, Bus* system, IdleNews& news)
        : session(session), system(system), news(news),
          locks(news, IdleWatch::Event::Locked, IdleWatch::Event::Unlocked)
    {
        slots.push_back(session.onPropertiesChanged(displayConfigPath, &SleepAndLock::onDisplayConfig, this));
        readPowerSaveMode();

        watchShield(gnomeScreenSaver, "/org/gnome/ScreenSaver", &SleepAndLock::onGnomeShield);
        readShield(gnomeScreenSaver, "/org/gnome/ScreenSaver", GnomeShield);
        // The watcher serves org.freedesktop.ScreenSaver's inhibitors itself where nobody does;
        // its shield is the desktop's only where the desktop serves it (KDE Plasma).
        if (session.hasOwner(freedesktopScreenSaver)) {
            watchShield(freedesktopScreenSaver, nullptr, &SleepAndLock::onFreedesktopShield);
            readShield(freedesktopScreenSaver, "/org/freedesktop/ScreenSaver", FreedesktopShield);
        }

        if (system != nullptr) {
            sessionPath = logindSession();
            if (!sessionPath.empty()) {
                slots.push_back(system->onPropertiesChanged(sessionPath.c_str(), &SleepAndLock::onLogindSession, this));
                readLockedHint();
            }
        }
    }

private:
    void watchShield(const char* interface, const char* path, sd_bus_message_handler_t handler)
    {
        sd_bus_match_signal(session.get(), slots.emplace_back().out(), nullptr, path, interface, "ActiveChanged",
                            handler, this);
    }

    static int onDisplayConfig(sd_bus_message*, void* self, sd_bus_error*)
    {
        static_cast<SleepAndLock*>(self)->readPowerSaveMode();
        return 0;
    }
    static int onGnomeShield(sd_bus_message* message, void* self, sd_bus_error*)
    {
        static_cast<SleepAndLock*>(self)->shieldChanged(message, GnomeShield);
        return 0;
    }
    static int onFreedesktopShield(sd_bus_message* message, void* self, sd_bus_error*)
    {
        static_cast<SleepAndLock*>(self)->shieldChanged(message, FreedesktopShield);
        return 0;
    }
    static int onLogindSession(sd_bus_message*, void* self, sd_bus_error*)
    {
        static_cast<SleepAndLock*>(self)->readLockedHint();
        return 0;
    }

    // Asked only while Mutter runs, as every desktop service is: a call could start another
    // desktop's, installed beside.
    void readPowerSaveMode()
    {
        std::int32_t mode = 0;
        if (session.hasOwner(displayConfig)) {
            sd_bus_get_property_trivial(session.get(), displayConfig, displayConfigPath, displayConfig, "PowerSaveMode",
                                        nullptr, 'i', &mode);
        }
        const bool now = mode >= firstSleepingMode;
        if (now != asleep) {
            asleep = now;
            news.push_back(asleep ? IdleWatch::Event::Asleep : IdleWatch::Event::Awake);
        }
    }

    void readShield(const char* name, const char* path, Lock lock)
    {
        set(lock, session.hasOwner(name) && session.answersYes(name, path, name, "GetActive", ""));
    }

    void shieldChanged(sd_bus_message* message, Lock lock)
    {
        int active = 0;
        if (sd_bus_message_read(message, "b", &active) >= 0) {
            set(lock, active != 0);
        }
    }

    // The session whose lock counts: the one XDG_SESSION_ID names, or else the user's graphical
    // session (a user service, as the watcher usually is, belongs to no session of its own).
    std::string logindSession()
    {
        sd_bus_message* reply = nullptr;
        const char* path = nullptr;
        std::string found;
        const char* id = std::getenv("XDG_SESSION_ID");
        if (id != nullptr && *id != '\0') {
            if (sd_bus_call_method(system->get(), logind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                   "GetSession", nullptr, &reply, "s", id) >= 0 &&
                sd_bus_message_read(reply, "o", &path) >= 0) {
                found = path;
            }
            sd_bus_message_unref(reply);
            return found;
        }
        if (sd_bus_call_method(system->get(), logind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "GetUser", nullptr, &reply, "u", static_cast<std::uint32_t>(getuid())) >= 0 &&
            sd_bus_message_read(reply, "o", &path) >= 0) {
            const std::string user = path;
            sd_bus_message_unref(reply);
            reply = nullptr;
            const char* sessionId = nullptr;
            if (sd_bus_get_property(system->get(), logind, user.c_str(), "org.freedesktop.login1.User", "Display",
                                    nullptr, &reply, "(so)") >= 0 &&
                sd_bus_message_read(reply, "(so)", &sessionId, &path) >= 0 && std::string_view(path) != "/") {
                found = path;
            }
        }
        sd_bus_message_unref(reply);
        return found;
    }

    void readLockedHint()
    {
        int locked = 0;
        sd_bus_get_property_trivial(system->get(), logind, sessionPath.c_str(), "org.freedesktop.login1.Session",
                                    "LockedHint", nullptr, 'b', &locked);
        set(LogindLocked, locked != 0);
    }

    void set(Lock lock, bool on) { locks.set(lock, on); }

    Bus& session;
    Bus* system;
    IdleNews& news;
    std::vector<BusSlot> slots;
    std::string sessionPath;
    bool asleep = false;
    AnyOf locks;
};

}

std::unique_ptr<SessionWatch> sleepAndLock(Bus& session, Bus* system, IdleNews& news)
{
    return std::make_unique<SleepAndLock>(session, system, news);
}
