// When the idle watcher asks the X server whether the display sleeps.
#include "idle/PowerLook.h"

#include <gtest/gtest.h>

namespace {

using Event = IdleWatch::Event;

// The X server's DPMS levels: standby, suspend and off sleep, and only while power management is on.
TEST(PowerLook, AskedAtThePaceOnlyWhileASaverRunsOnADisplayThatIsOn)
{
    const struct {
        int level;
        bool enabled;
        bool sleeps;
    } levels[] = {{0, true, false}, {1, true, true}, {2, true, true}, {3, true, true}, {3, false, false}};
    for (const auto& each : levels) {
        EXPECT_EQ(PowerLook::sleeps(each.level, each.enabled), each.sleeps) << each.level << " " << each.enabled;
    }

    // Each step, then the news it made ("-" for none) and whether the looks go on at the pace.
    const struct {
        const char* step;
        const char* news;
        bool paced;
    } steps[] = {
        {"on", "-", false},       // asked before a start, no saver yet: nothing to watch
        {"run", "-", true},       // a saver started
        {"on", "-", true},        // a look at the pace
        {"off", "asleep", false}, // the display went to sleep: no more looks at the pace
        {"off", "-", false},      // asked again (the next idle time): no news
        {"end", "-", false},      // the saver ended for it
        {"on", "awake", false},   // input woke it, with no saver
        {"run", "-", true},       // the next saver
        {"end", "-", false},      // ended for activity: no looks while waiting
    };
    PowerLook look;
    for (const auto& each : steps) {
        const std::string step = each.step;
        std::string news = "-";
        if (step == "run" || step == "end") {
            look.saverRuns(step == "run");
        } else if (const std::optional<Event> told = look.saw(step == "off")) {
            news = *told == Event::Asleep ? "asleep" : *told == Event::Awake ? "awake" : "?";
        }
        EXPECT_EQ(news, each.news) << step;
        EXPECT_EQ(look.paced(), each.paced) << step;
    }
}

}
