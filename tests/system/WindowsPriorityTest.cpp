// A run on Windows drops to the below-normal priority class, the class Windows gives to work
// that should yield to the user's; one already idle stays idle.
#include "system/System.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(Priority, ARunDropsToBelowNormalUnlessItIsIdleAlready)
{
    struct Case {
        DWORD started;
        DWORD running;
    };
    const Case cases[] = {
        {NORMAL_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS},
        {ABOVE_NORMAL_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS},
        {BELOW_NORMAL_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS},
        {IDLE_PRIORITY_CLASS, IDLE_PRIORITY_CLASS},
    };
    const HANDLE self = GetCurrentProcess();
    for (const Case& c : cases) {
        ASSERT_TRUE(SetPriorityClass(self, c.started));
        ASSERT_EQ(GetPriorityClass(self), c.started);
        lowerPriority();
        EXPECT_EQ(GetPriorityClass(self), c.running) << "started in class " << c.started;
    }
    SetPriorityClass(self, NORMAL_PRIORITY_CLASS);
}

}
