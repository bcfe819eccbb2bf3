#include "idle/LinuxIdle.h"

#include <cstdint>

namespace {

constexpr const char* service = "org.gnome.Mutter.IdleMonitor";
constexpr const char* path = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* interface = "org.gnome.Mutter.IdleMonitor";

// GNOME's idle monitor, which Mutter serves on the session bus on Wayland and X11 alike. One
// idle watch at a time: Mutter fires an idle watch again whenever its interval passes after the
// last activity, even at once when a hold on the session ends, so a watch that fired is removed,
// and a fresh one of the delay is added at the next activity (a user-active watch).
class MutterIdle final : public IdleSource {
public:
    MutterIdle(Bus& bus, std::chrono::milliseconds delay, IdleNews& news) : bus(bus), delay(delay), news(news) {}

    std::string start()
    {
        const int result = sd_bus_match_signal(bus.get(), fired.out(), service, path, interface, "WatchFired",
                                               &MutterIdle::onFired, this);
        if (result < 0) {
            return busFailure(sd_bus_error{}, result);
        }
        return addIdleWatch(delay);
    }

    void restart() override
    {
        std::uint64_t idleTime = 0;
        call("GetIdletime", "", &idleTime);
        removeIdleWatch();
        addIdleWatch(delay + std::chrono::milliseconds(idleTime));
        addActiveWatch();
    }

    void changeDelay(std::chrono::milliseconds changed) override
    {
        delay = changed;
        // Not idle yet: Mutter counts the new watch from the last activity. Idle: the next
        // activity adds one of the new delay.
        if (idleWatch != 0) {
            removeIdleWatch();
            addIdleWatch(delay);
        }
    }

private:
    static int onFired(sd_bus_message* message, void* self, sd_bus_error*)
    {
        std::uint32_t id = 0;
        if (sd_bus_message_read(message, "u", &id) >= 0) {
            static_cast<MutterIdle*>(self)->fire(id);
        }
        return 0;
    }

    void fire(std::uint32_t id)
    {
        if (id != 0 && id == idleWatch) {
            removeIdleWatch();
            addActiveWatch();
            news.push_back(IdleWatch::Event::Idle);
        } else if (id != 0 && id == activeWatch) {
            activeWatch = 0;
            removeIdleWatch();
            addIdleWatch(delay);
            news.push_back(IdleWatch::Event::Active);
        }
    }

    std::string addIdleWatch(std::chrono::milliseconds interval)
    {
        return call("AddIdleWatch", "t", &idleWatch, static_cast<std::uint64_t>(interval.count()));
    }

    void addActiveWatch()
    {
        if (activeWatch == 0) {
            call("AddUserActiveWatch", "", &activeWatch);
        }
    }

    void removeIdleWatch()
    {
        if (idleWatch != 0) {
            sd_bus_call_method(bus.get(), service, path, interface, "RemoveWatch", nullptr, nullptr, "u", idleWatch);
            idleWatch = 0;
        }
    }

    // Calls `method` with no argument or one 64-bit one, reading one number from the answer.
    template <typename Answer>
    std::string call(const char* method, const char* signature, Answer* answer, std::uint64_t argument = 0)
    {
        sd_bus_error error{};
        sd_bus_message* reply = nullptr;
        int result =
            *signature != '\0'
                ? sd_bus_call_method(bus.get(), service, path, interface, method, &error, &reply, signature, argument)
                : sd_bus_call_method(bus.get(), service, path, interface, method, &error, &reply, "");
        if (result >= 0) {
            result = sd_bus_message_read_basic(reply, sizeof(Answer) == 8 ? 't' : 'u', answer);
        }
        std::string failure = result < 0 ? busFailure(error, result) : std::string();
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return failure;
    }

    Bus& bus;
    std::chrono::milliseconds delay;
    IdleNews& news;
    BusSlot fired;
    std::uint32_t idleWatch = 0;
    std::uint32_t activeWatch = 0;
};

}

bool mutterOffered(const Bus& bus) { return bus.hasOwner(service); }

std::unique_ptr<IdleSource> mutterIdle(Bus& bus, std::chrono::milliseconds delay, IdleNews& news, std::string& failure)
{
    auto idle = std::make_unique<MutterIdle>(bus, delay, news);
    failure = idle->start();
    if (!failure.empty()) {
        failure = "cannot watch GNOME's idle monitor: " + failure;
        return nullptr;
    }
    return idle;
}
