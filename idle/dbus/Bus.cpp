#include "idle/dbus/Bus.h"

#include <cstring>

std::string busFailure(const sd_bus_error& error, int result)
{
    if (error.message != nullptr) {
        return error.message;
    }
    return std::strerror(result < 0 ? -result : result);
}

std::unique_ptr<Bus> Bus::open(Kind kind, std::string& failure)
{
    sd_bus* bus = nullptr;
    const int result = kind == Kind::Session ? sd_bus_open_user(&bus) : sd_bus_open_system(&bus);
    if (result < 0) {
        failure = std::strerror(-result);
        return nullptr;
    }
    return std::unique_ptr<Bus>(new Bus(bus));
}

Bus::~Bus() { sd_bus_flush_close_unref(bus); }

int Bus::descriptor() const { return sd_bus_get_fd(bus); }

std::string Bus::pump()
{
    // A call that waited for its answer may have read further messages, which the descriptor
    // no longer shows: everything read is handled before the next wait.
    int result = 0;
    while ((result = sd_bus_process(bus, nullptr)) > 0) {}
    if (result < 0) {
        return std::strerror(-result);
    }
    if (!sd_bus_is_open(bus)) {
        return "the connection was closed";
    }
    return {};
}

BusSlot Bus::onPropertiesChanged(const char* path, sd_bus_message_handler_t handler, void* data)
{
    BusSlot slot;
    sd_bus_match_signal(bus, slot.out(), nullptr, path, "org.freedesktop.DBus.Properties", "PropertiesChanged", handler,
                        data);
    return slot;
}
