// The system's own folders, where a saver never writes beside itself, are known in whatever
// form a path names them; their subfolders and every other folder are not.
#include "system/System.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string systemFolder(UINT (*folderOf)(LPSTR, UINT))
{
    char folder[MAX_PATH];
    const UINT length = folderOf(folder, MAX_PATH);
    return std::string(folder, length);
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

TEST(SystemFolder, TheSystemsFoldersInAnyFormAndNoOther)
{
    const std::string system32 = systemFolder(GetSystemDirectoryA);
    const std::string windows = systemFolder(GetWindowsDirectoryA);
    ASSERT_FALSE(system32.empty());
    ASSERT_FALSE(windows.empty());
    std::string forward = system32;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    struct Case {
        std::string folder;
        bool system;
    };
    const Case cases[] = {
        {system32, true},
        {system32 + "\\", true},
        {upper(system32), true},
        {forward, true},
        {windows, true},
        {system32 + "\\drivers", false},
        {system32 + "\\..\\Temp", false},
        {windows.substr(0, 3), false},
        {".", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSystemFolder(c.folder), c.system) << c.folder;
    }
}

}
