#include "idle/IdleWatch.h"

std::vector<IdleWatch::Action> IdleWatch::step(Event event, Moment now)
{
    switch (event) {
    case Event::Held:
        held = true;
        return {};
    case Event::Released:
        held = false;
        // A saver one delay after the last hold is released, not at once because the session
        // has long been idle.
        return restartIdle();
    case Event::Idle:
        // The idle time that comes while a saver still ends says nothing more until the next
        // activity: the next saver starts at that one's end.
        idleWhileEnding = state == State::Ending;
        if (state != State::Waiting || held || unseen()) {
            return {};
        }
        state = State::Running;
        return {Action::StartSaver};
    case Event::Active:
        idleWhileEnding = false;
        return state == State::Running ? endSaver(State::Ending, now) : std::vector<Action>{};
    case Event::Ended:
    case Event::Failed: {
        due = Moment::max();
        if (state == State::Stopping) {
            return {Action::Exit};
        }
        // A saver asked to end (activity, sleep, a lock): the idle source counts the next delay
        // from the activity itself. One that ended on its own (killed, crashed) comes back one
        // delay later; one that failed waits for the next idle time, after activity, so that it
        // is not started again and again.
        // A lock or a hold that went while the saver was still ending counts its delay from now;
        // otherwise an idle time that came meanwhile starts the next saver now.
        const bool onItsOwn = state == State::Running;
        const bool owed = restartOwed;
        const bool idle = idleWhileEnding && state == State::Ending && event == Event::Ended;
        state = State::Waiting;
        restartOwed = false;
        idleWhileEnding = false;
        if (owed) {
            return {Action::RestartIdle};
        }
        if (idle) {
            return step(Event::Idle, now);
        }
        return onItsOwn && event == Event::Ended ? std::vector{Action::RestartIdle} : std::vector<Action>{};
    }
    case Event::Stop:
        switch (state) {
        case State::Waiting:
            return {Action::Exit};
        case State::Ending:
            state = State::Stopping;
            return {};
        case State::Stopping:
            return {};
        case State::Running:
            return endSaver(State::Stopping, now);
        }
        return {};
    case Event::Asleep:
    case Event::Locked:
        (event == Event::Asleep ? asleep : locked) = true;
        return state == State::Running ? endSaver(State::Ending, now, unseenPatience) : std::vector<Action>{};
    case Event::Awake:
        asleep = false;
        return {};
    case Event::Unlocked:
        locked = false;
        // The session has been idle behind the lock, maybe for long: one delay from now.
        return restartIdle();
    case Event::Deadline:
        if (now < due) {
            return {};
        }
        due = Moment::max();
        return {Action::KillSaver};
    }
    return {};
}

// Without a saver the delay counts from now; while one is still ending, from its end, when the
// idle source will have nothing more to say until the next activity.
std::vector<IdleWatch::Action> IdleWatch::restartIdle()
{
    if (state == State::Waiting) {
        return {Action::RestartIdle};
    }
    restartOwed = state == State::Ending;
    return {};
}

std::vector<IdleWatch::Action> IdleWatch::endSaver(State next, Moment now, std::chrono::milliseconds wait)
{
    state = next;
    due = now + wait;
    return {Action::EndSaver};
}

std::string describe(IdleWay way)
{
    switch (way) {
    case IdleWay::Mutter:
        return "GNOME's idle monitor (org.gnome.Mutter.IdleMonitor)";
    case IdleWay::IdleNotifier:
        return "the Wayland idle notifier (ext_idle_notifier_v1)";
    case IdleWay::KdeIdle:
        return "KDE's Wayland idle protocol (org_kde_kwin_idle)";
    case IdleWay::XSync:
        return "the X server's idle time (the XSync extension's IDLETIME counter)";
    }
    return {};
}

std::optional<IdleWay> chooseIdleWay(const SessionOffers& offers)
{
    if (offers.mutter) {
        return IdleWay::Mutter;
    }
    if (offers.idleNotifier) {
        return IdleWay::IdleNotifier;
    }
    if (offers.kdeIdle) {
        return IdleWay::KdeIdle;
    }
    if (offers.xsync) {
        return IdleWay::XSync;
    }
    return std::nullopt;
}

std::string idleWaysLookedFor(bool wayland)
{
    return wayland ? "org.gnome.Mutter.IdleMonitor on the session bus, ext_idle_notifier_v1 or org_kde_kwin_idle"
                   : "org.gnome.Mutter.IdleMonitor on the session bus or the XSync extension's IDLETIME counter";
}

std::string blankWarning(std::optional<std::chrono::seconds> blank, std::chrono::seconds delay,
                         const std::string& where)
{
    if (!blank || blank->count() <= 0 || *blank > delay) {
        return {};
    }
    return "the desktop blanks the screen after " + std::to_string(blank->count()) + " s (" + where +
           "), no later than the saver starts after " + std::to_string(delay.count()) +
           " s: it would blank over the saver";
}
