#pragma once

#include "idle/IdleSession.h"

#include <systemd/sd-bus.h>

#include <functional>
#include <string>

// Owns one sd-bus slot (a match, an object) and lets it go with itself.
class BusSlot {
public:
    BusSlot() = default;
    explicit BusSlot(sd_bus_slot* slot) : slot(slot) {}
    ~BusSlot() { sd_bus_slot_unref(slot); }
    BusSlot(BusSlot&& other) noexcept : slot(other.slot) { other.slot = nullptr; }
    BusSlot& operator=(BusSlot&& other) noexcept
    {
        std::swap(slot, other.slot);
        return *this;
    }
    sd_bus_slot** out() { return &slot; }

private:
    sd_bus_slot* slot = nullptr;
};

// A connection to the session or the system bus through sd-bus, which the watcher's one wait
// listens on: pump() handles every message that came (the callbacks of the matches and objects
// added on it run there) and sends what is queued.
class Bus final : public SessionConnection {
public:
    enum class Kind { Session, System };
    // Null with the reason in `failure` when the bus cannot be reached.
    static std::unique_ptr<Bus> open(Kind kind, std::string& failure);
    ~Bus() override;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    int descriptor() const override;
    std::string pump() override;

    sd_bus* get() const { return bus; }
    // True when somebody owns `name` on this bus.
    bool hasOwner(const char* name) const
    {
        return answersYes(dbusName, dbusPath, dbusName, "NameHasOwner", "s", name);
    }
    // The one boolean that `method` answers, given `arguments` of `signature`; false when the
    // call fails. A call may start a service that is installed but not running: ask a desktop's
    // services only while they run (hasOwner).
    template <typename... Arguments>
    bool answersYes(const char* name, const char* path, const char* interface, const char* method,
                    const char* signature, Arguments... arguments) const
    {
        sd_bus_message* reply = nullptr;
        int yes = 0;
        if (sd_bus_call_method(bus, name, path, interface, method, nullptr, &reply, signature, arguments...) >= 0) {
            sd_bus_message_read(reply, "b", &yes);
        }
        sd_bus_message_unref(reply);
        return yes != 0;
    }
    // Calls `handler` with `data` at any change of the properties at `path`, for as long as the
    // slot lives. What changed is read again whole: changes are rare, and some services tell only
    // that a property changed, not its value.
    BusSlot onPropertiesChanged(const char* path, sd_bus_message_handler_t handler, void* data);

private:
    static constexpr const char* dbusName = "org.freedesktop.DBus";
    static constexpr const char* dbusPath = "/org/freedesktop/DBus";
    explicit Bus(sd_bus* bus) : bus(bus) {}
    sd_bus* bus;
};

// The reason of a failed sd-bus call: the error's message, or the system's for `result`.
std::string busFailure(const sd_bus_error& error, int result);
