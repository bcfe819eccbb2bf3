/*
 * Watches a Wayland session's idle time and its outputs' power, and pushes Idle, Active, Asleep
 * and Awake into the caller's news. waylandIdle() connects, has start() bind the compositor's
 * globals, and reports through offer() which idle protocols can be used. Idle events come only
 * after begin() has picked one of them, while power events need only start(). From then on pump()
 * reads the connection, and static listeners find their way back to the object through the data
 * pointer. The object owns the connection and the protocol objects made on it.
 */
#include "idle/LinuxIdle.h"
#include "system/wayland/ReadEvents.h"
#include "dpms-client-protocol.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "wlr-output-power-management-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>

namespace {

// KDE's DPMS modes: 0 on, 1 standby, 2 suspend, 3 off.
constexpr uint32_t firstKdeSleepingMode = 1;

// One output of the compositor and whether its display is on, as an output power protocol
// tells: wlroots' (sway) or KDE's DPMS (KWin). On until told otherwise.
struct PoweredOutput {
    // The registry's number for this output, the only thing globalRemove() is told when it goes.
    uint32_t name = 0;
    wl_output* output = nullptr;
    // At most one of the two power objects is set, as watchPower() stops once either exists.
    zwlr_output_power_v1* wlrPower = nullptr;
    org_kde_kwin_dpms* kdePower = nullptr;
    // An output without a power object keeps this value, and so keeps the session from counting as
    // asleep.
    bool on = true;
};

// The compositor's idle protocol: a notification of the delay that says idle and resumed, over
// and over, and counts from the moment it is made. Beside it, the outputs' power: asleep once
// every output is off.
class WaylandIdleSource final : public IdleDisplay {
public:
    // Takes over the connection: the destructor disconnects it.
    WaylandIdleSource(wl_display* display, std::chrono::milliseconds delay, IdleNews& news)
        : display(display), delay(static_cast<uint32_t>(delay.count())), news(news)
    {
    }

    // Takes things down from the dependent to the basic: the notification and the outputs' power
    // objects before the managers that made them, and the connection last, since every other call
    // here needs it.
    ~WaylandIdleSource() override
    {
        forget();
        for (PoweredOutput& output : outputs) {
            release(output);
        }
        if (wlrPowerManager != nullptr) {
            zwlr_output_power_manager_v1_destroy(wlrPowerManager);
        }
        if (kdePowerManager != nullptr) {
            org_kde_kwin_dpms_manager_destroy(kdePowerManager);
        }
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
        // Waits until the compositor has handled the registry request, so that global() has run
        // for everything it announced by then. The outputs' power modes may arrive later, through
        // pump().
        if (wl_display_roundtrip(display) < 0) {
            return false;
        }
        // The power managers may come after the outputs.
        for (PoweredOutput& output : outputs) {
            // Outputs that already got a power object in global() are passed over.
            watchPower(output);
        }
        return true;
    }

    // Both protocols count the idle time of a seat, so neither is on offer without one.
    void offer(SessionOffers& offers) const
    {
        offers.idleNotifier = seat != nullptr && notifier != nullptr;
        offers.kdeIdle = seat != nullptr && kdeIdle != nullptr;
    }

    // The way must be one that offer() reported, because restart() uses the seat and the protocol
    // object unchecked. Anything but IdleNotifier means KDE's protocol.
    void begin(IdleWay way) override
    {
        useNotifier = way == IdleWay::IdleNotifier;
        restart();
    }

    // Replaces the running notification with a new one, so the count starts again from zero with
    // the current delay. The flags are reset because the new one has not reported idle and already
    // carries the latest delay.
    void restart() override
    {
        idleNow = false;
        changedDelay = false;
        forget();
        if (useNotifier) {
            notification = ext_idle_notifier_v1_get_idle_notification(notifier, delay, seat);
            ext_idle_notification_v1_add_listener(notification, &notificationListener, this);
        } else {
            timeout = org_kde_kwin_idle_get_idle_timeout(kdeIdle, seat, delay);
            org_kde_kwin_idle_timeout_add_listener(timeout, &timeoutListener, this);
        }
        // Requests wait in a buffer on this side; unsent, the compositor would start counting only
        // at some later flush.
        wl_display_flush(display);
    }

    // A notification counts from the moment it is made: one of the new delay is made at once while
    // the session is not idle, and otherwise at the next activity.
    void changeDelay(std::chrono::milliseconds changed) override
    {
        delay = static_cast<uint32_t>(changed.count());
        // While idle, the old notification has to stay, as it is the one that will report the
        // return. Going from 5 to 10 minutes during an idle spell thus still yields Active, and
        // the flag then makes pump() ask for the 10 minutes.
        changedDelay = true;
        if (!idleNow) {
            restart();
        }
    }

    int descriptor() const override { return wl_display_get_fd(display); }

    // Returns an empty string while the connection works, and otherwise the text of its error.
    std::string pump() override
    {
        if (!readWaylandEvents(display)) {
            return std::strerror(wl_display_get_error(display));
        }
        // Comes after the reading, so that a return to activity among those events has already
        // cleared idleNow and the waiting delay takes effect in the same call.
        if (changedDelay && !idleNow) {
            restart();
        }
        return {};
    }

private:
    // Clears the pointers too, so it can be called with nothing running, as by the first
    // restart(), or again by the destructor.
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

    // Asks for the output's power where the compositor tells it, once.
    void watchPower(PoweredOutput& output)
    {
        if (output.wlrPower != nullptr || output.kdePower != nullptr) {
            return;
        }
        // The wlroots protocol wins where both managers are known; with neither, the output is
        // left without a power object and can be tried again.
        if (wlrPowerManager != nullptr) {
            output.wlrPower = zwlr_output_power_manager_v1_get_output_power(wlrPowerManager, output.output);
            zwlr_output_power_v1_add_listener(output.wlrPower, &wlrPowerListener, this);
        } else if (kdePowerManager != nullptr) {
            output.kdePower = org_kde_kwin_dpms_manager_get(kdePowerManager, output.output);
            org_kde_kwin_dpms_add_listener(output.kdePower, &kdePowerListener, this);
        }
    }

    // Frees the protocol objects only; the list entry is left to the caller. The power object goes
    // before the output it describes.
    static void release(PoweredOutput& output)
    {
        if (output.wlrPower != nullptr) {
            zwlr_output_power_v1_destroy(output.wlrPower);
        }
        if (output.kdePower != nullptr) {
            org_kde_kwin_dpms_release(output.kdePower);
        }
        wl_output_destroy(output.output);
    }

    // Tells Asleep once every output is off, Awake once one is on again.
    void powerChanged()
    {
        // none_of() is true for an empty list, so without the first test a session with no outputs
        // would count as asleep. With two outputs, one off is still awake, and both off is asleep.
        const bool now = !outputs.empty() && std::none_of(outputs.begin(), outputs.end(),
                                                          [](const PoweredOutput& output) { return output.on; });
        // Each output reports for itself, but news is made only when the overall answer changes.
        if (now != asleep) {
            asleep = now;
            news.push_back(asleep ? IdleWatch::Event::Asleep : IdleWatch::Event::Awake);
        }
    }

    // The output whose power object `power` is (of either protocol).
    void setPower(const void* power, bool on)
    {
        // The addresses are compared as plain pointers because the two protocols' types differ. A
        // listener passes a real object, so the unset null pointers do not match.
        for (PoweredOutput& output : outputs) {
            if (static_cast<const void*>(output.wlrPower) == power ||
                static_cast<const void*>(output.kdePower) == power) {
                output.on = on;
            }
        }
        powerChanged();
    }

    static void wlrMode(void* data, zwlr_output_power_v1* power, uint32_t mode)
    {
        static_cast<WaylandIdleSource*>(data)->setPower(power, mode != ZWLR_OUTPUT_POWER_V1_MODE_OFF);
    }
    // The output cannot be told (it went, or another client holds its power): counted as on.
    static void wlrFailed(void* data, zwlr_output_power_v1* power)
    {
        static_cast<WaylandIdleSource*>(data)->setPower(power, true);
    }
    // Has nothing to do but must exist, like kdeDone(): libwayland aborts when an event arrives
    // for an empty listener entry.
    static void kdeSupported(void*, org_kde_kwin_dpms*, uint32_t) {}
    static void kdeMode(void* data, org_kde_kwin_dpms* power, uint32_t mode)
    {
        // Mode 0 is below 1 and counts as on; 1, 2 and 3 all count as off.
        static_cast<WaylandIdleSource*>(data)->setPower(power, mode < firstKdeSleepingMode);
    }
    static void kdeDone(void*, org_kde_kwin_dpms*) {}

    // Runs for each global during start(), and again from pump() when something is added later,
    // such as a newly plugged output. Everything is bound at version 1, which any advertised
    // version includes.
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto& self = *static_cast<WaylandIdleSource*>(data);
        if (std::strcmp(interface, wl_output_interface.name) == 0) {
            PoweredOutput& output = self.outputs.emplace_back();
            output.name = name;
            output.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
            self.watchPower(output);
        } else if (std::strcmp(interface, zwlr_output_power_manager_v1_interface.name) == 0 &&
                   self.wlrPowerManager == nullptr) {
            self.wlrPowerManager = static_cast<zwlr_output_power_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_output_power_manager_v1_interface, 1));
        } else if (std::strcmp(interface, org_kde_kwin_dpms_manager_interface.name) == 0 &&
                   self.kdePowerManager == nullptr) {
            self.kdePowerManager = static_cast<org_kde_kwin_dpms_manager*>(
                wl_registry_bind(registry, name, &org_kde_kwin_dpms_manager_interface, 1));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self.seat == nullptr) {
            // The first seat announced is kept; input on further seats does not count.
            self.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && self.notifier == nullptr) {
            self.notifier = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
        } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && self.kdeIdle == nullptr) {
            self.kdeIdle =
                static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
        }
    }
    static void globalRemove(void* data, wl_registry*, uint32_t name)
    {
        auto& self = *static_cast<WaylandIdleSource*>(data);
        const auto gone = std::find_if(self.outputs.begin(), self.outputs.end(),
                                       [&](const PoweredOutput& output) { return output.name == name; });
        // The number may belong to a global other than an output, and then nothing matches.
        if (gone != self.outputs.end()) {
            release(*gone);
            self.outputs.erase(gone);
            // Losing an output can change the answer: if the only one that was on goes, the rest
            // are all off and Asleep follows; if the last one goes while asleep, Awake follows.
            self.powerChanged();
        }
    }

    // Both protocols end up here and in resumed(), so the rest of the class need not know which is
    // in use.
    static void idle(void* data)
    {
        auto& self = *static_cast<WaylandIdleSource*>(data);
        self.idleNow = true;
        self.news.push_back(IdleWatch::Event::Idle);
    }
    static void resumed(void* data)
    {
        auto& self = *static_cast<WaylandIdleSource*>(data);
        // Only the flag changes here; a delay that is waiting is applied by pump() once the events
        // are read.
        self.idleNow = false;
        self.news.push_back(IdleWatch::Event::Active);
    }
    static void notificationIdled(void* data, ext_idle_notification_v1*) { idle(data); }
    static void notificationResumed(void* data, ext_idle_notification_v1*) { resumed(data); }
    static void timeoutIdle(void* data, org_kde_kwin_idle_timeout*) { idle(data); }
    static void timeoutResumed(void* data, org_kde_kwin_idle_timeout*) { resumed(data); }

    // Entries stand in the order of the protocol's events. The tables are static because
    // libwayland keeps their address, not a copy.
    static constexpr wl_registry_listener registryListener = {global, globalRemove};
    static constexpr ext_idle_notification_v1_listener notificationListener = {notificationIdled, notificationResumed};
    static constexpr org_kde_kwin_idle_timeout_listener timeoutListener = {timeoutIdle, timeoutResumed};
    static constexpr zwlr_output_power_v1_listener wlrPowerListener = {wlrMode, wlrFailed};
    static constexpr org_kde_kwin_dpms_listener kdePowerListener = {kdeSupported, kdeMode, kdeDone};

    wl_display* display;
    // In milliseconds; a running notification keeps the value it was made with.
    uint32_t delay;
    IdleNews& news;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
    ext_idle_notification_v1* notification = nullptr;
    org_kde_kwin_idle_timeout* timeout = nullptr;
    bool useNotifier = true;
    // Between an idle event and the next activity; and a new delay not yet in a notification.
    bool idleNow = false;
    bool changedDelay = false;
    zwlr_output_power_manager_v1* wlrPowerManager = nullptr;
    org_kde_kwin_dpms_manager* kdePowerManager = nullptr;
    // A list, so that what the listeners are told about stays where it is.
    std::list<PoweredOutput> outputs;
    // What was last told, so that powerChanged() can recognise a change.
    bool asleep = false;
};

}

// Null has two meanings: with failure set, the connection did not work; with failure left alone,
// it did, but no idle protocol is usable, and the caller goes on to judge the offers.
std::unique_ptr<IdleDisplay> waylandIdle(std::chrono::milliseconds delay, IdleNews& news, SessionOffers& offers,
                                         std::string& failure)
{
    // Null selects the display that WAYLAND_DISPLAY names.
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        failure = std::string("cannot connect to the Wayland display: ") + std::strerror(errno);
        return nullptr;
    }
    // From here the source owns the connection, so the early returns below close it too.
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
