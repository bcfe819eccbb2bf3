/*
 * Runs the launcher inside the test process against a FakeDesktop, which records the files it was
 * asked to open and the messages it was asked to show, so that no screen is needed. The tests
 * follow a start in order: where the configuration lies, what the switch selects, then how a run
 * deals with a missing, incomplete or refused file. Runs are judged by their return value, the
 * messages in order and the files left on disk.
 */
#include "FakeDesktop.h"
#include "Files.h"
#include "launcher/DefaultConfig.h"
#include "launcher/Entry.h"
#include "launcher/RunCommand.h"
#include "system/System.h"

#include <gtest/gtest.h>

namespace {

const std::string readProblem = "having problems reading the configuration...\nresetting all to default values";
const std::string resetDone = "Configuration has been reset...\n\nplease restart the screensaver";

// Takes the arguments by value because argv needs writable characters that stay in place until
// entry returns. The closing null is not counted: a program and one switch give an argc of 2 and
// three pointers.
int enter(FakeDesktop& desktop, std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return entry(static_cast<int>(arguments.size()), argv.data(), desktop);
}

TEST(ConfigPath, LiesBesideTheProgram)
{
    // The folder is kept up to and including the last separator of either kind, so "a/b\\c/prog"
    // keeps "a/b\\c/". Without a separator the bare file name is left, and the program's own name
    // never matters.
    const std::pair<std::string, std::string> cases[] = {
        {"D:\\Saver\\prog.exe", "D:\\Saver\\mosaicDrift.conf"},
        {"prog.exe", "mosaicDrift.conf"},
        {"mosaicDrift", "mosaicDrift.conf"},
        {"a\\b\\c\\prog.exe", "a\\b\\c\\mosaicDrift.conf"},
        {"D:\\Saver\\", "D:\\Saver\\mosaicDrift.conf"},
        {"\\prog.exe", "\\mosaicDrift.conf"},
        {"D:/Saver/prog.exe", "D:/Saver/mosaicDrift.conf"},
        {"/usr/games/mosaicDrift", "/usr/games/mosaicDrift.conf"},
        {"./build/mosaicDrift", "./build/mosaicDrift.conf"},
        {"/mosaicDrift", "/mosaicDrift.conf"},
        {"a/b\\c/prog", "a/b\\c/mosaicDrift.conf"},
        {"a\\b/c\\prog", "a\\b/c\\mosaicDrift.conf"},
        {"", "mosaicDrift.conf"},
    };
    for (const auto& [program, expected] : cases) {
        EXPECT_EQ(configPathFor(program), expected) << program;
    }
}

TEST(Entry, WithoutASwitchReturnsOneAndDoesNothing)
{
    FakeDesktop desktop;
    EXPECT_EQ(enter(desktop, {"/opt/saver/mosaicDrift"}), 1);
    // With a count of zero there is no argv to read, not even for the program's name.
    EXPECT_EQ(entry(0, nullptr, desktop), 1);
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST(Entry, OnlyTheSecondCharacterOfTheSwitchCounts)
{
    // A switch shorter than two characters selects nothing, so "c" alone does not configure, and
    // "//c" fails because its second character is a slash.
    const std::pair<std::string, bool> cases[] = {
        {"/c", true},  {"/C", true}, {"-c", true}, {"xc", true}, {"/config", true}, {"/p", false},
        {"/a", false}, {"s", false}, {"c", false}, {"", false},  {"c/", false},     {"//c", false},
    };
    // A folder of the test's own, so that the file beside the program is the one used.
    TempDir dir;
    const std::string program = (dir / "mosaicDrift").string();
    const std::string config = (dir / "mosaicDrift.conf").string();
    for (const auto& [commandSwitch, configures] : cases) {
        FakeDesktop desktop;
        // The trailing "/s" would bring up the reset messages if any argument after the first
        // switch counted.
        EXPECT_EQ(enter(desktop, {program, commandSwitch, "/s"}), 0) << commandSwitch;
        EXPECT_EQ(desktop.opened, configures ? std::vector<std::string>{config} : std::vector<std::string>{})
            << commandSwitch;
        EXPECT_TRUE(desktop.messages.empty()) << commandSwitch;
    }
}

class RunCommandTest : public testing::Test {
protected:
    std::string program() const { return (dir / "mosaicDrift").string(); }
    std::string config() const { return (dir / "mosaicDrift.conf").string(); }
    TempDir dir;
};

TEST_F(RunCommandTest, RunSwitchesWithoutAFileResetIt)
{
    for (const std::string commandSwitch : {"/s", "/S", "-s", "/s:123"}) {
        // The previous round left a complete default file, and with that in place the next switch
        // would find nothing to reset.
        std::filesystem::remove(config());
        FakeDesktop desktop;
        EXPECT_EQ(enter(desktop, {program(), commandSwitch}), 0) << commandSwitch;
        // Asserted rather than expected, since the lines below index both messages.
        ASSERT_EQ(desktop.messages.size(), 2u) << commandSwitch;
        EXPECT_EQ(desktop.messages[0].text, readProblem);
        EXPECT_EQ(desktop.messages[0].caption, "Error");
        EXPECT_EQ(desktop.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(desktop.messages[1].text, resetDone);
        EXPECT_EQ(desktop.messages[1].caption, "mosaicDrift");
        EXPECT_EQ(desktop.messages[1].kind, MessageKind::Information);
        EXPECT_EQ(readFile(config()), withPlatformLineEnds(defaultConfigText));
        EXPECT_FALSE(std::filesystem::exists(config() + ".bak"));
    }
}

TEST_F(RunCommandTest, ResetKeepsTheOldFileAsABackup)
{
    // The missing speed is what makes this file unreadable and forces the reset. Its 5000 extra
    // characters make it longer than the defaults, so a tail left over from it would show in the
    // comparison.
    const std::string old =
        "# my own settings\n" + std::string(5000, '#') + "\nxRes = 1920\nyRes = 1080\nbpp = 32\nrows = 9\ncols = 16\n";
    writeFile(config(), old);
    // An older backup gives way to the file being replaced now.
    writeFile(config() + ".bak", "an older backup\n");
    FakeDesktop desktop;
    EXPECT_EQ(runCommand(config(), desktop), 0);
    EXPECT_EQ(readFile(config()), withPlatformLineEnds(defaultConfigText));
    EXPECT_EQ(readFile(config() + ".bak"), old);
    ASSERT_EQ(desktop.messages.size(), 2u);
    EXPECT_EQ(desktop.messages[1].text, resetDone + "\n\nThe previous file was kept as " + config() + ".bak");
}

TEST_F(RunCommandTest, AResetThatCannotWriteSaysSo)
{
    // A folder that is not there cannot be written to, whoever runs the test.
    const std::string missing = (dir / "gone" / "mosaicDrift.conf").string();
    FakeDesktop desktop;
    // A failed reset returns 1 where a finished one returns 0, and its second message turns from
    // information into an error.
    EXPECT_EQ(runCommand(missing, desktop), 1);
    ASSERT_EQ(desktop.messages.size(), 2u);
    EXPECT_EQ(desktop.messages[0].text, readProblem);
    EXPECT_EQ(desktop.messages[1].caption, "Error");
    const std::string said = "The default configuration could not be written to " + missing + ":\n";
#if defined(_WIN32)
    // The system's own words for it differ between Windows versions.
    EXPECT_TRUE(desktop.messages[1].text.starts_with(said)) << desktop.messages[1].text;
    EXPECT_GT(desktop.messages[1].text.size(), said.size());
#else
    EXPECT_EQ(desktop.messages[1].text, said + "No such file or directory");
#endif
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

TEST_F(RunCommandTest, RefusedSettingKeepsTheFile)
{
    // All six settings are present and rows reads as a number, but zero rows cannot work. That is
    // refused with one message and a return value of 1, instead of a reset that would replace the
    // user's file.
    const std::string content = "xRes = 64\nyRes = 48\nbpp = 32\nrows = 0\ncols = 8\nspeed = 5\n";
    writeFile(config(), content);
    FakeDesktop desktop;
    testing::internal::CaptureStderr();
    EXPECT_EQ(runCommand(config(), desktop), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "mosaicDrift: " + config() + ": rows = 0: the mosaic needs at least one row";
    EXPECT_EQ(err, line + "\n");
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, line);
    EXPECT_EQ(desktop.messages[0].caption, "Error");
    EXPECT_EQ(readFile(config()), content);
    EXPECT_FALSE(std::filesystem::exists(config() + ".bak"));
}

TEST(DefaultConfig, IsThe677ByteCommentedFile)
{
    EXPECT_EQ(defaultConfigText.size(), defaultConfigBytes);
    EXPECT_EQ(static_cast<std::size_t>(std::count(defaultConfigText.begin(), defaultConfigText.end(), '\n')),
              defaultConfigLines);
    // 56 hash signs and the line end make the 57 characters compared.
    EXPECT_EQ(defaultConfigText.substr(0, 57), std::string(56, '#') + "\n");
    EXPECT_NE(defaultConfigText.find("\n#\tmosaicDrift - Configurationfile\n"), std::string_view::npos);
    EXPECT_TRUE(defaultConfigText.ends_with("speed = 100\n\n"));
    // Both bounds are needed: bytes above 127 are negative where char is signed and fail the
    // first, and where it is unsigned they fail the second.
    EXPECT_TRUE(
        std::all_of(defaultConfigText.begin(), defaultConfigText.end(), [](char c) { return c > 0 && c < 127; }));
}

}
