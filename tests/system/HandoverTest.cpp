// What one process hands another through the environment: every variable's value, as its writer
// makes it, reads back as the value it was made from through its reader (the runtime's as the
// runtime reads it); and the readers take nothing else.
#include "system/Handover.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

using namespace handover;

TEST(Handover, EachVariableIsNamedOnceAndWrittenUnderItsName)
{
    std::set<std::string> names;
    for (const char* name : variables) {
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    EXPECT_EQ(names,
              (std::set<std::string>{monitorVariable, hostWindowVariable, fullScreenDisplayVariable, highDpiVariable,
                                     renderDriverVariable, windowPositionVariable, pictureVariable}));
    EXPECT_EQ(monitorSetting({}).first, monitorVariable);
    EXPECT_EQ(hostWindowSetting(1).first, hostWindowVariable);
    EXPECT_EQ(fullScreenDisplaySetting(0).first, fullScreenDisplayVariable);
    EXPECT_EQ(highDpiSetting(true).first, highDpiVariable);
    EXPECT_EQ(scaledRenderDriverSetting().first, renderDriverVariable);
    EXPECT_EQ(windowPositionSetting(0, 0).first, windowPositionVariable);
    EXPECT_EQ(pictureSetting({1, "x"}).first, pictureVariable);
}

// The leader's process id, the monitor's number and rectangle, which may lie left of or above
// the primary monitor, and the scale its saver draws at.
TEST(Handover, TheMonitorReadsBackAsTheLeaderWroteIt)
{
    const MonitorOfLeader monitors[] = {{4242, 3, -1280, -200, 1280, 1024}, {1, 0, 0, 0, 1, 1},
                                        {99999, 12, 7680, 0, 3840, 2160},   {7, 1, 960, 0, 960, 540, 2.0f},
                                        {7, 1, 960, 0, 1280, 720, 1.5f},    {7, 1, 0, 0, 1229, 691, 1920.0f / 1229.0f}};
    for (const MonitorOfLeader& written : monitors) {
        EXPECT_EQ(readMonitor(monitorSetting(written).second.c_str()), written) << monitorSetting(written).second;
    }
    // Any other text makes the saver an ordinary one.
    const char* others[] = {
        nullptr,
        "",
        "4242",
        "4242 0 0 0 1024",
        "4242 0 0 0 1024 768",
        "4242 0 0 0 1024 768 1 1",
        "0 0 0 0 10 10 1",
        "-1 0 0 0 10 10 1",
        "7 -1 0 0 10 10 1",
        "7 0 0 0 0 768 1",
        "7 0 0 0 1024 -768 1",
        "7 0 0 0 1024 768 1 ",
        " 7 0 0 0 1024 768 1",
        "7  0 0 0 1024 768 1",
        "7 0 0 0 1024 99999999999 1",
        "7 0 0 0 1024 7x8 1",
        "7 0 0 0 0x10 768 1",
        "7 0 0 0 1024 768 0",
        "7 0 0 0 1024 768 0.5",
        "7 0 0 0 1024 768 -2",
        "7 0 0 0 1024 768 inf",
        "7 0 0 0 1024 768 nan",
        "7 0 0 0 1024 768 1e9",
    };
    for (const char* text : others) {
        EXPECT_FALSE(readMonitor(text)) << (text == nullptr ? "(unset)" : text);
    }
}

// The window a host hands over: decimal or 0x hex, 1 to 0x1FFFFFFF (X ids have 29 bits); the
// leader writes its covers' in hex.
TEST(Handover, TheHostsWindowReadsBackAsTheHostWroteIt)
{
    for (const unsigned long window : {1ul, 0x2a00007ul, 0x1FFFFFFFul}) {
        EXPECT_EQ(readHostWindow(hostWindowSetting(window).second), window) << window;
    }
    const std::pair<std::string, std::optional<unsigned long>> cases[] = {
        {"12345", 12345ul},
        {"0x2a00007", 0x2a00007ul},
        {"0X2A00007", 0x2a00007ul},
        {"0xAbC", 0xabcul},
        {"007", 7ul},
        {"1", 1ul},
        {"536870911", 0x1FFFFFFFul},
        {"0x1FFFFFFF", 0x1FFFFFFFul},
        {"536870912", std::nullopt},
        {"0x20000000", std::nullopt},
        {"0x1FFFFFFFF", std::nullopt},
        {"99999999999", std::nullopt},
        {"0", std::nullopt},
        {"0x0", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"0xg1", std::nullopt},
        {"0b101", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        EXPECT_EQ(readHostWindow(text), id) << '"' << text << '"';
    }
}

// The variables the leader sets for a saver's runtime, read as the runtime reads them.
TEST(Handover, TheRuntimesVariablesReadBackAsTheLeaderWroteThem)
{
    for (const std::size_t index : {std::size_t{0}, std::size_t{1}, std::size_t{15}}) {
        EXPECT_EQ(readFullScreenDisplay(fullScreenDisplaySetting(index).second.c_str()), index);
    }
    for (const bool ownPixels : {true, false}) {
        EXPECT_EQ(readHighDpi(highDpiSetting(ownPixels).second.c_str()), ownPixels);
    }
    const std::pair<int, int> corners[] = {{0, 0}, {-1280, -200}, {1920, 0}, {0, -1080}};
    for (const auto& [x, y] : corners) {
        EXPECT_EQ(readWindowPosition(windowPositionSetting(x, y).second.c_str()), std::make_pair(x, y));
    }
    EXPECT_EQ(windowPositionSetting(-1280, -200).second, "-1280,-200");
    for (const char* text : {(const char*)nullptr, "", "1 ", "x", "-1"}) {
        EXPECT_FALSE(readFullScreenDisplay(text)) << (text == nullptr ? "(unset)" : text);
    }
    for (const char* text : {(const char*)nullptr, "", "2", "yes"}) {
        EXPECT_FALSE(readHighDpi(text)) << (text == nullptr ? "(unset)" : text);
    }
    for (const char* text : {(const char*)nullptr, "", "10", "10,", ",10", "1,2,3", "a,b"}) {
        EXPECT_FALSE(readWindowPosition(text)) << (text == nullptr ? "(unset)" : text);
    }
}

// A test's request for the saver's picture reads back as written, a file whose name holds spaces
// included; anything else asks for nothing.
TEST(Handover, APictureRequestReadsBackAsTheTestWroteIt)
{
    const PictureRequest requests[] = {{1, "/tmp/picture.rgb"}, {300, "Z:\\tmp\\a picture.rgb"}};
    for (const PictureRequest& written : requests) {
        EXPECT_EQ(readPicture(pictureSetting(written).second.c_str()), written) << pictureSetting(written).second;
    }
    for (const char* text :
         {(const char*)nullptr, "", "30", "30 ", "0 /tmp/x", "-1 /tmp/x", "x /tmp/x", " 30 /tmp/x"}) {
        EXPECT_FALSE(readPicture(text)) << (text == nullptr ? "(unset)" : text);
    }
}

}
