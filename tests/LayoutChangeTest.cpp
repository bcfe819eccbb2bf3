// Which savers end and which start when the monitors change: a monitor is known by its
// rectangle, so a moved or resized one is ended and started again, and one that stays is kept.
#include "platform/LayoutChange.h"

#include <gtest/gtest.h>

namespace {

const Monitor left = {0, 0, 1920, 1080};
const Monitor right = {1920, 0, 1280, 1024};
const Monitor projector = {3200, 0, 1024, 768};
const Monitor rightMoved = {1920, 56, 1280, 1024};
const Monitor rightResized = {1920, 0, 1024, 768};

TEST(LayoutChange, EndsWhatWentAndStartsWhatCame)
{
    struct Case {
        const char* name;
        std::vector<Monitor> before;
        std::vector<Monitor> after;
        LayoutChange change;
    };
    const Case cases[] = {
        {"unchanged", {left, right}, {left, right}, {{}, {}}},
        {"the same monitors in another order", {left, right}, {right, left}, {{}, {}}},
        {"added", {left}, {left, projector}, {{}, {1}}},
        {"added before the others", {left, right}, {projector, left, right}, {{}, {0}}},
        {"removed", {left, right, projector}, {left, projector}, {{1}, {}}},
        {"moved", {left, right}, {left, rightMoved}, {{1}, {1}}},
        {"resized", {left, right}, {left, rightResized}, {{1}, {1}}},
        {"all of them at once", {left, right, projector}, {rightResized, left, {0, 1080, 800, 600}}, {{1, 2}, {0, 2}}},
        {"from none", {}, {left, right}, {{}, {0, 1}}},
        {"to none", {left, right}, {}, {{0, 1}, {}}},
        {"one of two identical monitors gone", {left, left}, {left}, {{1}, {}}},
        {"a second identical monitor", {left}, {left, left}, {{}, {1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(changeOf(c.before, c.after), c.change) << c.name;
    }
}

}
