#include "idle/LinuxIdle.h"
#include "system/wayland/ReadEvents.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

#include <cerrno>
#include <cstring>

namespace {

// The compositor's idle protocol: a notification of the delay that says idle and resumed, over
// and over, and counts from the moment it is made.
class WaylandIdleSource final : public IdleDisplay {
public:
    WaylandIdleSource(wl_display* display, std::chrono::milliseconds delay, IdleNews& news)
        : display(display), delay(static_cast<uint32_t>(delay.count())), news(news)
    {
    }

    ~WaylandIdleSource() override
    {
        forget();
        if (notifier != nullptr) {
            ext_idle_notifier_v1_destroy(notifier);
        }
        if (kdeIdle != nullptr) {
            org_kde_kwin_idle_destroy(kdeIdle);
        }
        if (seat != nullptr) {
            wl_seat_destroy(seat);
        }
        if (registry != nullptr) {
            wl_registry_destroy(registry);
        }
        wl_display_disconnect(display);
    }

    // Finds the seat and the protocols; false when the compositor did not answer.
    bool start()
    {
        registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &registryListener, this);
        return wl_display_roundtrip(display) >= 0;
    }

    void offer(SessionOffers& offers) const
    {
        offers.idleNotifier = seat != nullptr && notifier != nullptr;
        offers.kdeIdle = seat != nullptr && kdeIdle != nullptr;
    }

    void begin(IdleWay way) override
    {
        useNotifier = way == IdleWay::IdleNotifier;
        restart();
    }

    void restart() override
    {
        forget();
        if (useNotifier) {
            notification = ext_idle_notifier_v1_get_idle_notification(notifier, delay, seat);
            ext_idle_notification_v1_add_listener(notification, &notificationListener, this);
        } else {
            timeout = org_kde_kwin_idle_get_idle_timeout(kdeIdle, seat, delay);
            org_kde_kwin_idle_timeout_add_listener(timeout, &timeoutListener, this);
        }
        wl_display_flush(display);
    }

    int descriptor() const override { return wl_display_get_fd(display); }

    std::string pump() override
    {
        if (!readWaylandEvents(display)) {
            return std::strerror(wl_display_get_error(display));
        }
        return {};
    }

private:
    void forget()
    {
        if (notification != nullptr) {
            ext_idle_notification_v1_destroy(notification);
            notification = nullptr;
        }
        if (timeout != nullptr) {
            org_kde_kwin_idle_timeout_release(timeout);
            timeout = nullptr;
        }
    }

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto& self = *static_cast<WaylandIdleSource*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && self.seat == nullptr) {
            self.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && self.notifier == nullptr) {
            self.notifier = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
        } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && self.kdeIdle == nullptr) {
            self.kdeIdle = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
        }
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    static void idle(void* data) { static_cast<WaylandIdleSource*>(data)->news.push_back(IdleWatch::Event::Idle); }
    static void resumed(void* data) { static_cast<WaylandIdleSource*>(data)->news.push_back(IdleWatch::Event::Active); }
    static void notificationIdled(void* data, ext_idle_notification_v1*) { idle(data); }
    static void notificationResumed(void* data, ext_idle_notification_v1*) { resumed(data); }
    static void timeoutIdle(void* data, org_kde_kwin_idle_timeout*) { idle(data); }
    static void timeoutResumed(void* data, org_kde_kwin_idle_timeout*) { resumed(data); }

    static constexpr wl_registry_listener registryListener = {global, globalRemove};
    static constexpr ext_idle_notification_v1_listener notificationListener = {notificationIdled, notificationResumed};
    static constexpr org_kde_kwin_idle_timeout_listener timeoutListener = {timeoutIdle, timeoutResumed};

    wl_display* display;
    uint32_t delay;
    IdleNews& news;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
    ext_idle_notification_v1* notification = nullptr;
    org_kde_kwin_idle_timeout* timeout = nullptr;
    bool useNotifier = true;
};

}

std::unique_ptr<IdleDisplay> waylandIdle(std::chrono::milliseconds delay, IdleNews& news, SessionOffers& offers,
                                         std::string& failure)
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        failure = std::string("cannot connect to the Wayland display: ") + std::strerror(errno);
        return nullptr;
    }
    auto source = std::make_unique<WaylandIdleSource>(display, delay, news);
    if (!source->start()) {
        failure = "the Wayland compositor did not answer";
        return nullptr;
    }
    source->offer(offers);
    if (!offers.idleNotifier && !offers.kdeIdle) {
        return nullptr;
    }
    return source;
}
