// The idle watcher's decisions, apart from the session: what it does on idle, activity, holds,
// the saver's end and stop requests, each a scenario of events on a clock of the test's own;
// the way it chooses; the blank it warns of.
#include "idle/IdleWatch.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace std::chrono_literals;
using Event = IdleWatch::Event;
using Action = IdleWatch::Action;

std::string name(Action action)
{
    switch (action) {
    case Action::StartSaver:
        return "start";
    case Action::EndSaver:
        return "end";
    case Action::KillSaver:
        return "kill";
    case Action::RestartIdle:
        return "restart";
    case Action::Exit:
        return "exit";
    }
    return "?";
}

struct Happening {
    int at = 0;
    Event event = Event::Idle;
};

struct Scenario {
    const char* name;
    std::vector<Happening> happenings;
    // What the watch did, in order: "at:action".
    std::string expected;
};

// Runs the events at their times; at each, a deadline that has come is told first, as the
// watcher's wait tells it.
std::string run(const std::vector<Happening>& happenings)
{
    IdleWatch watch;
    const Moment start{};
    std::ostringstream done;
    auto record = [&](int at, Event event) {
        for (const Action action : watch.step(event, start + std::chrono::milliseconds(at))) {
            done << (done.tellp() > 0 ? " " : "") << at << ":" << name(action);
        }
    };
    for (const Happening& happening : happenings) {
        const Moment now = start + std::chrono::milliseconds(happening.at);
        if (watch.deadline() <= now) {
            record(static_cast<int>((watch.deadline() - start) / 1ms), Event::Deadline);
        }
        record(happening.at, happening.event);
    }
    return done.str();
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class IdleWatchScenario : public testing::TestWithParam<Scenario> {};

TEST_P(IdleWatchScenario, DoesWhatTheSessionCallsFor) { EXPECT_EQ(run(GetParam().happenings), GetParam().expected); }

// The patience is 3000 ms; 1000 ms when nobody sees the saver.
const Scenario scenarios[] = {
    {"IdleStartsActivityEnds", {{0, Event::Idle}, {100, Event::Active}, {150, Event::Ended}}, "0:start 100:end"},
    {"AKeyEndsItAndTheNextIdleTimeStartsItAgain",
     {{0, Event::Idle}, {100, Event::Ended}, {110, Event::Active}, {5000, Event::Idle}},
     "0:start 100:restart 5000:start"},
    {"NeverTwoSaversAtOnce",
     {{0, Event::Idle}, {10, Event::Idle}, {20, Event::Released}, {30, Event::Idle}},
     "0:start"},
    {"AKilledSaverComesBackOneDelayLater",
     {{0, Event::Idle}, {100, Event::Ended}, {5100, Event::Idle}},
     "0:start 100:restart 5100:start"},
    {"AFailedSaverWaitsForTheNextIdleTime",
     {{0, Event::Idle}, {100, Event::Failed}, {200, Event::Active}, {5200, Event::Idle}},
     "0:start 5200:start"},
    {"AHoldKeepsItOffUntilOneDelayAfterItsRelease",
     {{0, Event::Held}, {100, Event::Idle}, {9000, Event::Released}, {14000, Event::Idle}},
     "9000:restart 14000:start"},
    {"HoldsTheSaverDoesNotEnd",
     {{0, Event::Idle}, {100, Event::Held}, {200, Event::Released}, {300, Event::Active}, {310, Event::Ended}},
     "0:start 300:end"},
    {"AStubbornSaverIsKilledAfterThePatience",
     {{0, Event::Idle}, {100, Event::Active}, {5000, Event::Ended}},
     "0:start 100:end 3100:kill"},
    {"StopWhileWaitingExitsAtOnce", {{0, Event::Stop}}, "0:exit"},
    {"StopEndsTheSaverThenExits",
     {{0, Event::Idle}, {100, Event::Stop}, {150, Event::Ended}},
     "0:start 100:end 150:exit"},
    {"StopWhileEndingWaitsForTheEnd",
     {{0, Event::Idle}, {100, Event::Active}, {200, Event::Stop}, {4000, Event::Ended}},
     "0:start 100:end 3100:kill 4000:exit"},
    {"AStubbornSaverAtStopIsKilled",
     {{0, Event::Idle}, {100, Event::Stop}, {3200, Event::Ended}},
     "0:start 100:end 3100:kill 3200:exit"},
    {"ActivityWithoutASaverDoesNothing", {{0, Event::Active}, {20, Event::Deadline}}, ""},
    // The next idle time counts from the activity that ended the saver, not from its end: the
    // idle source has counted from the activity already.
    {"TheNextIdleTimeCountsFromTheActivity",
     {{0, Event::Idle}, {100, Event::Active}, {700, Event::Ended}, {1100, Event::Idle}},
     "0:start 100:end 1100:start"},
    {"AsleepWhileTheSaverRunsEndsIt",
     {{0, Event::Idle}, {100, Event::Asleep}, {150, Event::Ended}, {5150, Event::Idle}},
     "0:start 100:end"},
    // Nobody sees it: killed after a second.
    {"AsleepTheStubbornSaverIsKilled",
     {{0, Event::Idle}, {100, Event::Asleep}, {3500, Event::Ended}},
     "0:start 100:end 1100:kill"},
    {"LockedTheStubbornSaverIsKilled",
     {{0, Event::Idle}, {100, Event::Locked}, {1200, Event::Ended}},
     "0:start 100:end 1100:kill"},
    {"AsleepWhileWaitingNoSaverStarts",
     {{0, Event::Asleep}, {100, Event::Idle}, {9000, Event::Released}, {14000, Event::Idle}},
     "9000:restart"},
    {"WokenByActivityTheNextIdleTimeStartsIt",
     {{0, Event::Asleep}, {100, Event::Idle}, {200, Event::Active}, {210, Event::Awake}, {5200, Event::Idle}},
     "5200:start"},
    {"WokenWithoutActivityNothingStarts",
     {{0, Event::Idle}, {100, Event::Asleep}, {150, Event::Ended}, {900, Event::Awake}, {950, Event::Deadline}},
     "0:start 100:end"},
    {"LockedEndsItAndNoneStartsBehindIt",
     {{0, Event::Idle}, {100, Event::Locked}, {150, Event::Ended}, {200, Event::Active}, {5200, Event::Idle}},
     "0:start 100:end"},
    // A short lock: gone before the saver it ended, or after; either way the next saver comes
    // one delay after both are gone, even when the saver had to be killed.
    {"ALockGoneBeforeTheSaverItEndedStartsTheDelayAtTheSaversEnd",
     {{0, Event::Idle}, {100, Event::Locked}, {400, Event::Unlocked}, {1060, Event::Ended}, {6060, Event::Idle}},
     "0:start 100:end 1060:restart 6060:start"},
    {"ALockGoneAfterTheSaverItEndedStartsTheDelayAtOnce",
     {{0, Event::Idle}, {100, Event::Locked}, {150, Event::Ended}, {400, Event::Unlocked}, {5400, Event::Idle}},
     "0:start 100:end 400:restart 5400:start"},
    {"ALockGoneBeforeAStubbornSaverWasKilled",
     {{0, Event::Idle}, {100, Event::Locked}, {400, Event::Unlocked}, {1200, Event::Ended}},
     "0:start 100:end 1100:kill 1200:restart"},
    {"AHoldReleasedWhileTheSaverEndsStartsTheDelayAtItsEnd",
     {{0, Event::Idle}, {50, Event::Held}, {100, Event::Active}, {200, Event::Released}, {300, Event::Ended}},
     "0:start 100:end 300:restart"},
    // A saver slow to end on a busy machine: the idle time that comes meanwhile is the source's
    // last word until the next activity, so the next saver starts at that one's end.
    {"AnIdleTimeWhileTheSaverStillEndsStartsTheNextAtItsEnd",
     {{0, Event::Idle}, {100, Event::Active}, {2100, Event::Idle}, {2500, Event::Ended}, {2600, Event::Idle}},
     "0:start 100:end 2500:start"},
    {"AnIdleTimeWhileAStubbornSaverEndsStartsTheNextOnceItIsKilled",
     {{0, Event::Idle}, {100, Event::Active}, {2100, Event::Idle}, {3200, Event::Ended}},
     "0:start 100:end 3100:kill 3200:start"},
    {"ActivityAfterThatIdleTimeWaitsForTheNext",
     {{0, Event::Idle},
      {100, Event::Active},
      {2100, Event::Idle},
      {2200, Event::Active},
      {2500, Event::Ended},
      {4200, Event::Idle}},
     "0:start 100:end 4200:start"},
    {"NorWhileTheDisplaySleeps",
     {{0, Event::Idle}, {100, Event::Asleep}, {900, Event::Idle}, {950, Event::Ended}},
     "0:start 100:end"},
    {"ALockGoneWhileTheSaverEndsOutweighsAnIdleTimeBeforeIt",
     {{0, Event::Idle}, {100, Event::Locked}, {300, Event::Idle}, {400, Event::Unlocked}, {900, Event::Ended}},
     "0:start 100:end 900:restart"},
    {"UnlockedTheNextIdleTimeStartsIt",
     {{0, Event::Locked}, {100, Event::Idle}, {9000, Event::Unlocked}, {14000, Event::Idle}},
     "9000:restart 14000:start"},
    {"AsleepAndLockedBothMustEnd",
     {{0, Event::Asleep},
      {10, Event::Locked},
      {20, Event::Awake},
      {30, Event::Idle},
      {40, Event::Unlocked},
      {50, Event::Asleep},
      {60, Event::Idle},
      {70, Event::Awake},
      {80, Event::Idle}},
     "40:restart 80:start"},
    {"AHoldWhileAsleepIsKept",
     {{0, Event::Asleep},
      {100, Event::Held},
      {200, Event::Awake},
      {300, Event::Idle},
      {400, Event::Released},
      {5400, Event::Idle}},
     "400:restart 5400:start"},
    {"StopWhileAsleepExits",
     {{0, Event::Idle}, {100, Event::Asleep}, {150, Event::Ended}, {200, Event::Stop}},
     "0:start 100:end 200:exit"},
    {"StopWhileTheSaverEndsForSleepWaitsForItsEnd",
     {{0, Event::Idle}, {100, Event::Asleep}, {120, Event::Stop}, {150, Event::Ended}},
     "0:start 100:end 150:exit"},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, IdleWatchScenario, testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The table decides: no two rows answer the same state and event under the same conditions, so
// that no row hides another.
TEST(IdleWatchTable, EachStateAndEventHasOneRowAtMost)
{
    using Transition = IdleWatch::Transition;
    using Guard = IdleWatch::Guard;
    const std::vector<Transition>& rows = IdleWatch::transitions();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const bool overlap =
                rows[i].guard == Guard::Always || rows[j].guard == Guard::Always || rows[i].guard == rows[j].guard;
            EXPECT_FALSE(rows[i].from == rows[j].from && rows[i].event == rows[j].event && overlap)
                << "rows " << i << " and " << j << " answer the same state and event";
        }
    }
}

TEST(IdleWay, TheFirstOfferedInOrder)
{
    const struct {
        SessionOffers offers;
        std::optional<IdleWay> chosen;
    } cases[] = {
        {{true, true, true, true}, IdleWay::Mutter},
        {{false, true, true, false}, IdleWay::IdleNotifier},
        {{false, false, true, false}, IdleWay::KdeIdle},
        {{false, false, false, true}, IdleWay::XSync},
        {{}, std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(chooseIdleWay(each.offers), each.chosen);
    }
}

TEST(BlankWarning, OnlyWhenTheDesktopBlanksNoLaterThanTheSaver)
{
    EXPECT_EQ(blankWarning(std::nullopt, 300s, "x"), "");
    EXPECT_EQ(blankWarning(0s, 300s, "x"), "") << "0 is never";
    EXPECT_EQ(blankWarning(301s, 300s, "x"), "");
    EXPECT_EQ(blankWarning(300s, 300s, "GNOME's idle-delay"),
              "the desktop blanks the screen after 300 s (GNOME's idle-delay), no later than the saver starts after "
              "300 s: it would blank over the saver");
    EXPECT_NE(blankWarning(60s, 300s, "x"), "");
}

}
