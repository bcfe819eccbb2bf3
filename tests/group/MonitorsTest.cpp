#include "group/Follower.h"
#include "system/Handover.h"
#ifdef _WIN32
#include "group/DisplayClaim.h"
#include "group/windows/WindowsMonitors.h"
#endif

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A saver started by a leader reads its share back as the leader wrote it.
TEST(Monitors, AFollowerReadsItsShareBackAsTheLeaderWroteIt)
{
    const Follower written{4242, {3, {-1280, -200, 1280, 1024}, 1.5f}};
    const handover::Setting setting = followerSetting(written);
    EXPECT_EQ(setting.first, handover::monitorVariable);
    const std::optional<Follower> read = readFollower(setting.second.c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->leader, 4242);
    EXPECT_EQ(read->share.index, 3);
    EXPECT_EQ(read->share.monitor, (Monitor{-1280, -200, 1280, 1024}));
    EXPECT_EQ(read->share.drawScale, 1.5f);
    EXPECT_FALSE(readFollower("4242 0 0 0 1024"));
}

#ifdef _WIN32
// On Windows each saver is a window without a frame at its monitor's corner, which may lie left
// of or above the primary monitor's.
TEST(Monitors, OnWindowsEachSaverIsPlacedAtItsMonitorsCorner)
{
    const std::vector<Monitor> list = {{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}, {1920, 0, 2560, 1440}};
    WindowsMonitors monitors(list);
    const char* corners[] = {"0,0", "-1280,-200", "1920,0"};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const MonitorPlace place = monitors.cover(i);
        EXPECT_EQ(place.monitor, list[i]);
        ASSERT_EQ(place.environment.size(), 1u);
        EXPECT_EQ(place.environment[0].first, handover::windowPositionVariable);
        EXPECT_EQ(place.environment[0].second, corners[i]);
    }
}

// The system tells every top-level window of a change of the displays; the monitors hear it once,
// and then read the layout anew, which here is the desktop's as it is (not the list they began with).
TEST(Monitors, OnWindowsADisplayChangeIsHeardOnceAndTheLayoutIsReadAnew)
{
    WindowsMonitors monitors({{0, 0, 1, 1}});
    EXPECT_FALSE(monitors.listen().layoutNews);
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768), SMTO_ABORTIFHUNG, 2000, &answer);
    EXPECT_TRUE(monitors.listen().layoutNews);
    EXPECT_FALSE(monitors.listen().layoutNews);
    std::vector<Monitor> desktop;
    ASSERT_TRUE(WindowsMonitors::enumerate(desktop));
    EXPECT_TRUE(monitors.refresh());
    EXPECT_EQ(monitors.list(), desktop);
    EXPECT_FALSE(monitors.refresh());
}

// One saver on the desktop: a second start leaves the screen to the first.
TEST(Monitors, OnWindowsOnlyOneStartClaimsTheDesktop)
{
    const std::unique_ptr<DisplayClaim> first = DisplayClaim::ofDisplay();
    const std::unique_ptr<DisplayClaim> second = DisplayClaim::ofDisplay();
    EXPECT_TRUE(first->take());
    EXPECT_FALSE(second->take());
    first->release();
    EXPECT_TRUE(second->take()) << "a claim let go is the next start's";
}
#endif

}
