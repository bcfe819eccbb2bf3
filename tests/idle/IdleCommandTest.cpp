// The delay the idle watcher reads from the saver's configuration, as the saver reads its own
// settings (the whole number a value starts with), and follows as the file changes.
#include "config/ConfigFile.h"
#include "idle/IdleCommand.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

struct DelayCase {
    const char* file;
    std::optional<int> seconds;
};

void PrintTo(const DelayCase& delay, std::ostream* out) { *out << testing::PrintToString(std::string(delay.file)); }

class IdleDelay : public testing::TestWithParam<DelayCase> {};

TEST_P(IdleDelay, IsReadFromTheSaversConfiguration)
{
    TempDir folder;
    const std::string path = (folder / "mosaicDrift.conf").string();
    writeFile(path, GetParam().file);
    testing::internal::CaptureStderr();
    const std::optional<std::chrono::seconds> delay = idleDelayOf(ConfigFile(path));
    const std::string said = testing::internal::GetCapturedStderr();
    if (GetParam().seconds) {
        ASSERT_TRUE(delay.has_value()) << said;
        EXPECT_EQ(delay->count(), *GetParam().seconds);
        EXPECT_EQ(said, "");
    } else {
        EXPECT_FALSE(delay.has_value());
        EXPECT_NE(said.find(path + ": idleDelay = "), std::string::npos) << said;
    }
}

const DelayCase delays[] = {
    {"xRes = 1024\n", 300},
    {"idleDelay = 600\n", 600},
    {"idleDelay=1\n", 1},
    {"idleDelay = 86400\n", 86400},
    {"idleDelay = 0\n", std::nullopt},
    {"idleDelay = 86401\n", std::nullopt},
    {"idleDelay = -5\n", std::nullopt},
    {"idleDelay = 5 minutes\n", 5},
    {"idleDelay = 600 # ten minutes\n", 600},
    {"idleDelay = +90\n", 90},
    {"idleDelay = minutes\n", std::nullopt},
    {"idleDelay = \n", std::nullopt},
    {"idleDelay = 99999999999\n", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Values, IdleDelay, testing::ValuesIn(delays));

// Without idleDelay, the saver comes before the desktop's own blank: five minutes, or one minute
// before the blank, whichever comes first, never sooner than a minute; the user's value holds.
TEST(IdleDelay, WithoutTheUsersComesBeforeTheDesktopsBlank)
{
    const struct {
        std::optional<std::chrono::seconds> blank;
        std::chrono::seconds delay;
    } cases[] = {
        {std::nullopt, 300s}, {0s, 300s},  {900s, 300s}, {360s, 300s}, {300s, 240s},
        {180s, 120s},         {121s, 61s}, {100s, 60s},  {60s, 60s},   {1s, 60s},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(defaultIdleDelay(each.blank), each.delay) << (each.blank ? each.blank->count() : -1);
    }
    TempDir folder;
    const std::string path = (folder / "mosaicDrift.conf").string();
    writeFile(path, "xRes = 1024\n");
    EXPECT_EQ(idleDelayOf(ConfigFile(path), 300s), 240s);
    writeFile(path, "idleDelay = 600\n");
    EXPECT_EQ(idleDelayOf(ConfigFile(path), 300s), 600s);
}

// The configuration read again as it changes: a new delay is told once; a value refused is said
// once, however often the file is written with it, and the delay is kept.
TEST(IdleDelay, FollowsTheFileAsItChanges)
{
    TempDir folder;
    const std::string path = (folder / "mosaicDrift.conf").string();
    DelayFollower follower(300s, 600s);
    const struct {
        const char* file;
        std::optional<std::chrono::seconds> told;
        bool said;
    } steps[] = {
        {"idleDelay = 300\n", std::nullopt, false},
        {"idleDelay = 60\n", 60s, false},
        {"idleDelay = 60\nspeed = 5\n", std::nullopt, false},
        {"idleDelay = soon\n", std::nullopt, true},
        {"idleDelay = soon\n", std::nullopt, false},
        {"idleDelay = later\n", std::nullopt, true},
        {"idleDelay = 90\n", 90s, false},
        {"idleDelay = soon\n", std::nullopt, true},
        {"xRes = 1024\n", 300s, false},
        {"", std::nullopt, false},
    };
    for (const auto& step : steps) {
        writeFile(path, step.file);
        testing::internal::CaptureStderr();
        EXPECT_EQ(follower.reread(ConfigFile(path)), step.told) << step.file;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("is not a number of seconds") != std::string::npos, step.said) << step.file << said;
    }
    EXPECT_EQ(follower.current(), 300s);
}

}
