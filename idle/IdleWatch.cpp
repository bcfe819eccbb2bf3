#include "idle/IdleWatch.h"

const std::vector<IdleWatch::Transition>& IdleWatch::transitions()
{
    using S = State;
    using E = Event;
    using G = Guard;
    using A = Action;
    using T = Timer;
    static const std::vector<Transition> table = {
        // An idle time starts the saver, unless a hold keeps it off or nobody would see it.
        {S::Waiting, E::Idle, G::Welcome, S::Running, A::StartSaver, T::Keep},
        // A saver one delay after the last hold is released, or after the lock (the session has
        // been idle behind it, maybe for long), not at once.
        {S::Waiting, E::Released, G::Always, S::Waiting, A::RestartIdle, T::Keep},
        {S::Waiting, E::Unlocked, G::Always, S::Waiting, A::RestartIdle, T::Keep},
        {S::Waiting, E::Stop, G::Always, S::Waiting, A::Exit, T::Keep},

        // Activity ends the saver; so do the display's sleep and the lock, with less patience,
        // since nobody sees it.
        {S::Running, E::Active, G::Always, S::EndingThenWatch, A::EndSaver, T::Patience},
        {S::Running, E::Asleep, G::Always, S::EndingThenWatch, A::EndSaver, T::UnseenPatience},
        {S::Running, E::Locked, G::Always, S::EndingThenWatch, A::EndSaver, T::UnseenPatience},
        // A saver that ended on its own (killed, crashed) comes back one delay later; one that
        // failed waits for the next idle time, after activity, so that it is not started again
        // and again.
        {S::Running, E::Ended, G::Always, S::Waiting, A::RestartIdle, T::Clear},
        {S::Running, E::Failed, G::Always, S::Waiting, std::nullopt, T::Clear},
        {S::Running, E::Stop, G::Always, S::Stopping, A::EndSaver, T::Patience},

        // Ending, asked to: the idle source counts the next delay from the activity itself.
        {S::EndingThenWatch, E::Ended, G::Always, S::Waiting, std::nullopt, T::Clear},
        {S::EndingThenWatch, E::Failed, G::Always, S::Waiting, std::nullopt, T::Clear},
        // The idle time that comes while the saver still ends (a busy machine) says nothing more
        // until the next activity: the next saver starts at this one's end.
        {S::EndingThenWatch, E::Idle, G::Always, S::EndingThenStartNext, std::nullopt, T::Keep},
        // A lock or a hold that goes while the saver still ends counts the delay from its end.
        {S::EndingThenWatch, E::Released, G::Always, S::EndingThenRestartDelay, std::nullopt, T::Keep},
        {S::EndingThenWatch, E::Unlocked, G::Always, S::EndingThenRestartDelay, std::nullopt, T::Keep},
        {S::EndingThenWatch, E::Stop, G::Always, S::Stopping, std::nullopt, T::Keep},

        {S::EndingThenStartNext, E::Ended, G::Welcome, S::Running, A::StartSaver, T::Clear},
        {S::EndingThenStartNext, E::Ended, G::Unwelcome, S::Waiting, std::nullopt, T::Clear},
        {S::EndingThenStartNext, E::Failed, G::Always, S::Waiting, std::nullopt, T::Clear},
        {S::EndingThenStartNext, E::Active, G::Always, S::EndingThenWatch, std::nullopt, T::Keep},
        {S::EndingThenStartNext, E::Released, G::Always, S::EndingThenRestartDelay, std::nullopt, T::Keep},
        {S::EndingThenStartNext, E::Unlocked, G::Always, S::EndingThenRestartDelay, std::nullopt, T::Keep},
        {S::EndingThenStartNext, E::Stop, G::Always, S::Stopping, std::nullopt, T::Keep},

        {S::EndingThenRestartDelay, E::Ended, G::Always, S::Waiting, A::RestartIdle, T::Clear},
        {S::EndingThenRestartDelay, E::Failed, G::Always, S::Waiting, A::RestartIdle, T::Clear},
        {S::EndingThenRestartDelay, E::Stop, G::Always, S::Stopping, std::nullopt, T::Keep},

        {S::Stopping, E::Ended, G::Always, S::Stopping, A::Exit, T::Clear},
        {S::Stopping, E::Failed, G::Always, S::Stopping, A::Exit, T::Clear},
    };
    return table;
}

std::vector<IdleWatch::Action> IdleWatch::step(Event event, Moment now)
{
    // The conditions change whatever the state; the table then says what the change does.
    switch (event) {
    case Event::Held:
    case Event::Released:
        held = event == Event::Held;
        break;
    case Event::Asleep:
    case Event::Awake:
        asleep = event == Event::Asleep;
        break;
    case Event::Locked:
    case Event::Unlocked:
        locked = event == Event::Locked;
        break;
    case Event::Deadline:
        // The patience of a saver asked to end has run out, whatever the state.
        if (now < due) {
            return {};
        }
        due = Moment::max();
        return {Action::KillSaver};
    default:
        break;
    }
    const bool welcome = !held && !asleep && !locked;
    for (const Transition& row : transitions()) {
        if (row.from != state || row.event != event || (row.guard == Guard::Welcome && !welcome) ||
            (row.guard == Guard::Unwelcome && welcome)) {
            continue;
        }
        state = row.to;
        switch (row.timer) {
        case Timer::Keep:
            break;
        case Timer::Patience:
            due = now + patience;
            break;
        case Timer::UnseenPatience:
            due = now + unseenPatience;
            break;
        case Timer::Clear:
            due = Moment::max();
            break;
        }
        return row.action ? std::vector<Action>{*row.action} : std::vector<Action>{};
    }
    return {};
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
