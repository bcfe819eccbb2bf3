#pragma once

// idle/: the idle watcher, mosaicDrift-idle, which starts the saver where the desktop starts
// none (GNOME, KDE Plasma): what it does (this header's state machine), the session it watches
// (IdleSession.h) and the command that runs the two (IdleCommand.h); how a Linux session tells
// its idle time and its holds lies in dbus/, wayland/, x11/ and posix/.

#include "system/Processes.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What the idle watcher does, apart from the calls to the session: idle → start the saver;
// activity → end it; a hold on the session (a video, a presentation) → no saver until one delay
// after the last hold is released; the saver ended, however → watch for the next idle time;
// stop → end the saver and exit. Never two savers at once.
//
// Nobody sees a saver while every output of the session sleeps or the desktop's lock or blank
// shield is up: then the saver is ended as for activity, and none starts while it lasts. After
// the lock, the next saver comes one delay after it ended, whether the lock ends before the saver
// it ended has gone or after. An idle time that comes while a saver asked to end is still
// ending (a busy machine) starts the next one at its end. A display that wakes without activity
// (a notification, a cable) starts nothing: the user is still away, and the desktop puts it back
// to sleep after its own delay; the next idle time after the user's return starts one as usual.
//
// The session's idle time is told by a source that says "idle" once the session has been idle
// for the delay and "active" at the next activity after that, over and over, counting each delay
// from the last activity; it can be asked to count the delay again from now (`RestartIdle`).
class IdleWatch {
public:
    enum class Event {
        // The session has been idle for the delay.
        Idle,
        // Input after an idle time: pointer motion, a key, a button.
        Active,
        // A hold on the session began, or the last one was released.
        Held,
        Released,
        // The saver ended: with status 0 or by a signal (`Ended`), or with a failure, said once
        // (`Failed`); or it could not be started.
        Ended,
        Failed,
        // The program was asked to stop.
        Stop,
        // The deadline of deadline() has come.
        Deadline,
        // Every output of the session went to sleep, or one woke.
        Asleep,
        Awake,
        // The desktop's lock or blank shield went up, or down.
        Locked,
        Unlocked,
    };
    enum class Action {
        StartSaver,
        // Asks the saver to end as hosts do (SIGTERM), and after the patience ends it (SIGKILL).
        EndSaver,
        KillSaver,
        // Counts the idle delay again from now.
        RestartIdle,
        // Exits with status 0.
        Exit,
    };

    // How long a saver asked to end may take before it is killed.
    static constexpr std::chrono::milliseconds patience{3000};
    // The same when nobody sees the saver (the display asleep, the desktop locked): a saver
    // killed then costs nobody anything, and it must cost nothing soon (a runtime's window can
    // wait for a sleeping compositor's next frame, a second away).
    static constexpr std::chrono::milliseconds unseenPatience{1000};

    // What to do on `event` at `now`.
    std::vector<Action> step(Event event, Moment now);
    // When step(Deadline) is due; Moment::max() for never.
    Moment deadline() const { return due; }

    // Where the watch stands, each state with what it owes: a saver ending because of activity,
    // the display's sleep or the lock owes, at its end, to watch for the next idle time, to count
    // the delay again from then (a lock or a hold went meanwhile), or to start the next saver (the
    // idle time came meanwhile, with no activity since).
    enum class State {
        // No saver; waiting for the session's idle time.
        Waiting,
        // The saver runs.
        Running,
        EndingThenWatch,
        EndingThenRestartDelay,
        EndingThenStartNext,
        // Asked to end because the program stops; exiting once it has ended.
        Stopping,
    };
    // How the patience of a saver asked to end is set by a transition.
    enum class Timer { Keep, Patience, UnseenPatience, Clear };
    // Whether a transition needs a saver to be welcome: no hold, and somebody to see it.
    enum class Guard { Always, Welcome, Unwelcome };
    // One row of the table: in `from`, on `event`, when `guard` holds, go to `to`, do `action`
    // (at most one) and set the patience. A state and an event without a row change nothing.
    struct Transition {
        State from;
        Event event;
        Guard guard;
        State to;
        std::optional<Action> action;
        Timer timer;
    };
    static const std::vector<Transition>& transitions();
    State current() const { return state; }

private:
    State state = State::Waiting;
    // The conditions that hold whatever the state: a hold on the session, every output asleep,
    // the desktop's lock or blank shield up.
    bool held = false;
    bool asleep = false;
    bool locked = false;
    Moment due = Moment::max();
};

// How the watcher learns the session's idle time, in the order it tries them.
enum class IdleWay { Mutter, IdleNotifier, KdeIdle, XSync };
std::string describe(IdleWay way);

// What the session offers, and the way chosen from it: the first that is offered, or none.
struct SessionOffers {
    bool mutter = false;
    bool idleNotifier = false;
    bool kdeIdle = false;
    bool xsync = false;
};
std::optional<IdleWay> chooseIdleWay(const SessionOffers& offers);
// What was looked for, for the message when nothing is offered on this display.
std::string idleWaysLookedFor(bool wayland);

// The warning when the desktop blanks the screen no later than the saver starts (the desktop
// would blank over it); empty when it blanks later or never (`blank` 0) or cannot be read.
std::string blankWarning(std::optional<std::chrono::seconds> blank, std::chrono::seconds delay,
                         const std::string& where);
