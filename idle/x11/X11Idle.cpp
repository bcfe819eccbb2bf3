#include "idle/LinuxIdle.h"
#include "idle/PowerLook.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/sync.h>

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

XSyncValue syncValue(std::int64_t value)
{
    XSyncValue made;
    XSyncIntsToValue(&made, static_cast<unsigned>(value & 0xffffffff), static_cast<int>(value >> 32));
    return made;
}

std::int64_t plainValue(const XSyncValue& value)
{
    return (static_cast<std::int64_t>(XSyncValueHigh32(value)) << 32) | XSyncValueLow32(value);
}

// The X server's idle time, the IDLETIME counter in milliseconds, watched by two alarms and
// never polled: one when the counter rises past the idle mark, one when input brings it back.
// Where the server has DPMS, whether the display sleeps is asked as PowerLook says, at the pace
// of a timer that the watcher's wait hears with the connection (both in one epoll set).
class X11IdleSource final : public IdleDisplay {
public:
    X11IdleSource(Display* display, XSyncCounter counter, int eventBase, std::chrono::milliseconds delay,
                  IdleNews& news)
        : display(display), counter(counter), eventBase(eventBase), delay(delay.count()), news(news)
    {
        int dpmsEvents = 0;
        int dpmsErrors = 0;
        if (DPMSQueryExtension(display, &dpmsEvents, &dpmsErrors) && DPMSCapable(display)) {
            openPaceTimer();
        }
    }

    ~X11IdleSource() override
    {
        for (XSyncAlarm alarm : {idleAlarm, activeAlarm}) {
            if (alarm != None) {
                XSyncDestroyAlarm(display, alarm);
            }
        }
        for (int open : {listened, paceTimer}) {
            if (open >= 0) {
                close(open);
            }
        }
        XCloseDisplay(display);
    }

    // The first idle time: the delay after the last input, which may have passed already.
    void begin(IdleWay) override
    {
        idleAlarm = makeAlarm(XSyncPositiveComparison, delay);
        XFlush(display);
    }

    void restart() override
    {
        idle = false;
        const std::int64_t now = idleTime();
        setAlarm(idleAlarm, XSyncPositiveTransition, now + delay);
        // Input before then counts the delay from that input again.
        setAlarm(activeAlarm, XSyncNegativeTransition, now > 0 ? now : 1);
        XFlush(display);
    }

    void changeDelay(std::chrono::milliseconds changed) override
    {
        delay = changed.count();
        // Not idle yet: the idle mark moves, and an idle time already past the new mark has come
        // (as at the start); idle, the next input sets it anew. A transition would wait for the
        // next input, however late the change is read.
        if (!idle) {
            setAlarm(idleAlarm, XSyncPositiveComparison, delay);
            XFlush(display);
        }
    }

    void saverRuns(bool runs) override
    {
        power.saverRuns(runs);
        keepPace();
    }

    int descriptor() const override { return listened >= 0 ? listened : ConnectionNumber(display); }

    std::string pump() override
    {
        std::uint64_t expired = 0;
        if (paceTimer >= 0 && read(paceTimer, &expired, sizeof expired) == sizeof expired) {
            lookAtPower();
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != eventBase + XSyncAlarmNotify) {
                continue;
            }
            const auto& alarmed = reinterpret_cast<const XSyncAlarmNotifyEvent&>(event);
            if (alarmed.state == XSyncAlarmDestroyed) {
                continue;
            }
            if (alarmed.alarm == idleAlarm) {
                // Idle: the next input, whenever it comes, brings the counter below this mark.
                setAlarm(activeAlarm, XSyncNegativeTransition, plainValue(alarmed.counter_value) - 1);
                idle = true;
                // Before a saver would start: a display asleep is told first.
                lookAtPower();
                news.push_back(IdleWatch::Event::Idle);
            } else if (alarmed.alarm == activeAlarm) {
                idle = false;
                setAlarm(idleAlarm, XSyncPositiveTransition, delay);
                news.push_back(IdleWatch::Event::Active);
                // Input wakes a sleeping display.
                lookAtPower();
            }
        }
        XFlush(display);
        return {};
    }

private:
    // The timer and an epoll set of it and the connection, the one descriptor this source gives
    // the watcher's wait; without them the display's power is never asked.
    void openPaceTimer()
    {
        paceTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        listened = epoll_create1(EPOLL_CLOEXEC);
        bool added = paceTimer >= 0 && listened >= 0;
        for (int each : {ConnectionNumber(display), paceTimer}) {
            epoll_event wanted{};
            wanted.events = EPOLLIN;
            wanted.data.fd = each;
            added = added && epoll_ctl(listened, EPOLL_CTL_ADD, each, &wanted) == 0;
        }
        if (!added) {
            for (int* open : {&listened, &paceTimer}) {
                if (*open >= 0) {
                    close(*open);
                    *open = -1;
                }
            }
        }
    }

    void lookAtPower()
    {
        if (paceTimer < 0) {
            return;
        }
        CARD16 level = DPMSModeOn;
        BOOL enabled = False;
        if (DPMSInfo(display, &level, &enabled)) {
            if (const std::optional<IdleWatch::Event> told = power.saw(PowerLook::sleeps(level, enabled != False))) {
                news.push_back(*told);
            }
        }
        keepPace();
    }

    // Arms the timer when the looks at the pace begin and disarms it when they end.
    void keepPace()
    {
        if (paceTimer < 0 || power.paced() == armed) {
            return;
        }
        armed = power.paced();
        itimerspec when{};
        if (armed) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(PowerLook::pace);
            when.it_value.tv_sec = static_cast<time_t>(seconds.count());
            when.it_value.tv_nsec = static_cast<long>(std::chrono::nanoseconds(PowerLook::pace - seconds).count());
            when.it_interval = when.it_value;
        }
        timerfd_settime(paceTimer, 0, &when, nullptr);
    }

    std::int64_t idleTime() const
    {
        XSyncValue value;
        return XSyncQueryCounter(display, counter, &value) ? plainValue(value) : 0;
    }

    XSyncAlarm makeAlarm(XSyncTestType test, std::int64_t mark)
    {
        XSyncAlarmAttributes attributes{};
        const unsigned long fields = fill(attributes, test, mark);
        return XSyncCreateAlarm(display, fields | XSyncCACounter | XSyncCAValueType | XSyncCADelta | XSyncCAEvents,
                                &attributes);
    }

    void setAlarm(XSyncAlarm& alarm, XSyncTestType test, std::int64_t mark)
    {
        if (alarm == None) {
            alarm = makeAlarm(test, mark);
            return;
        }
        XSyncAlarmAttributes attributes{};
        XSyncChangeAlarm(display, alarm, fill(attributes, test, mark), &attributes);
    }

    // An alarm that fires once, when the counter meets `test` against `mark`.
    unsigned long fill(XSyncAlarmAttributes& attributes, XSyncTestType test, std::int64_t mark) const
    {
        attributes.trigger.counter = counter;
        attributes.trigger.value_type = XSyncAbsolute;
        attributes.trigger.test_type = test;
        attributes.trigger.wait_value = syncValue(mark);
        attributes.delta = syncValue(0);
        attributes.events = True;
        return XSyncCAValue | XSyncCATestType;
    }

    Display* display;
    XSyncCounter counter;
    int eventBase;
    std::int64_t delay;
    IdleNews& news;
    XSyncAlarm idleAlarm = None;
    XSyncAlarm activeAlarm = None;
    // Between an idle alarm and the next input.
    bool idle = false;
    PowerLook power;
    int paceTimer = -1;
    int listened = -1;
    bool armed = false;
};

// A lost connection ends the watcher with status 1, so that its unit starts it again; the saver
// it started ends with it.
int connectionLost(Display*)
{
    static constexpr char message[] = "mosaicDrift-idle: the X display went away\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    std::_Exit(1);
}

}

std::unique_ptr<IdleDisplay> x11Idle(std::chrono::milliseconds delay, IdleNews& news, SessionOffers& offers,
                                     std::string& failure)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        failure = std::string("cannot open the X display ") + (name != nullptr ? name : "");
        return nullptr;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    XSyncCounter idleCounter = None;
    if (XSyncQueryExtension(display, &eventBase, &errorBase) && XSyncInitialize(display, &major, &minor)) {
        int count = 0;
        XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(counters[i].name, "IDLETIME") == 0) {
                idleCounter = counters[i].counter;
            }
        }
        XSyncFreeSystemCounterList(counters);
    }
    if (idleCounter == None) {
        XCloseDisplay(display);
        return nullptr;
    }
    XSetIOErrorHandler(connectionLost);
    offers.xsync = true;
    return std::make_unique<X11IdleSource>(display, idleCounter, eventBase, delay, news);
}
