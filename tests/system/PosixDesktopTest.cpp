/*
 * Drives PosixDesktop with fake dialog and opener programs and compares the command lines they
 * recorded, or the captured standard error, with what is expected. The fixture creates the fakes
 * in a temporary directory and points PATH and the display variables at the wanted situation, so
 * useTools has to run before the desktop call it is meant to affect. Two tests also look at the
 * command lines directly, without running them. The environment belongs to the whole process, so
 * changes to it go through a guard that undoes them when the test ends.
 */
#include "FakeTools.h"
#include "system/posix/PosixDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

using Calls = std::vector<std::vector<std::string>>;

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
public:
    // A null value removes the variable, which differs from setting it to an empty string.
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        // The old value is copied before the change, because the pointer from getenv may no longer
        // hold it after setenv or unsetenv.
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        // Goes backwards because a name may be set more than once. If DISPLAY was ":0" and is set
        // to ":fake", then "", the saved values are ":0" and ":fake"; undoing the newest first
        // ends at ":0".
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

class PosixDesktopTest : public testing::Test {
protected:
    void useTools(const std::vector<std::string>& names, const char* display = ":fake")
    {
        // A second call in the same test destroys the earlier fakes before it builds the new ones
        // in the same directory.
        tools.emplace(dir / "bin", names);
        environment.set("PATH", tools->path().c_str());
        environment.set("DISPLAY", display);
        // Cleared so that a Wayland session on the machine running the tests cannot count as a
        // display.
        environment.set("WAYLAND_DISPLAY", nullptr);
    }

    // Declared first and so destroyed last, after the tools that live under it.
    TempDir dir;
    ScopedEnvironment environment;
    std::optional<FakeTools> tools;
    PosixDesktop desktop;
};

// The line break, markup and quotes must all reach the tool unchanged, inside a single argument.
const std::string text = "first line\nsecond line with <b>markup</b> & \"quotes\"";

TEST_F(PosixDesktopTest, ZenityShowsErrorsAndInformation)
{
    useTools({"zenity", "kdialog", "xmessage"});
    desktop.showMessage(text, "Error", MessageKind::Error);
    desktop.showMessage("done", "mosaicDrift", MessageKind::Information);
    // The other two tools are present as well, so this also shows that nothing further is run once
    // zenity has succeeded.
    EXPECT_EQ(tools->calls(), (Calls{{"zenity", "--error", "--no-markup", "--title=Error", "--text=" + text},
                                     {"zenity", "--info", "--no-markup", "--title=mosaicDrift", "--text=done"}}));
}

TEST_F(PosixDesktopTest, ToolsThatCannotShowAnythingAreSkipped)
{
    struct Case {
        const char* name;
        std::vector<std::string> tools;
        std::vector<std::pair<const char*, const char*>> statuses;
        std::vector<std::string> called;
        bool onStandardError;
    };
    // The same exit status is judged by tool: 1 from zenity means the box was seen and closed,
    // while 1 from xmessage means it was not shown, which leaves standard error.
    const Case cases[] = {
        {"zenity cannot open the display",
         {"zenity", "kdialog"},
         {{"FAKE_ZENITY_STATUS", "255"}},
         {"zenity", "kdialog"},
         false},
        {"only kdialog", {"kdialog", "xmessage"}, {}, {"kdialog"}, false},
        {"only xmessage", {"xmessage"}, {}, {"xmessage"}, false},
        {"xmessage cannot open the display", {"xmessage"}, {{"FAKE_XMESSAGE_STATUS", "1"}}, {"xmessage"}, true},
        {"the box closed without OK still counts as shown",
         {"zenity", "kdialog"},
         {{"FAKE_ZENITY_STATUS", "1"}},
         {"zenity"},
         false},
        {"no tool at all", {}, {}, {}, true},
    };
    for (const Case& c : cases) {
        TempDir caseDir;
        FakeTools caseTools(caseDir / "bin", c.tools);
        // Lives for one case, so a status set for one fake does not leak into the next.
        ScopedEnvironment scoped;
        scoped.set("PATH", caseTools.path().c_str());
        scoped.set("DISPLAY", ":fake");
        for (const auto& [name, value] : c.statuses) {
            scoped.set(name, value);
        }
        testing::internal::CaptureStderr();
        desktop.showMessage("the text", "Error", MessageKind::Error);
        const std::string err = testing::internal::GetCapturedStderr();
        std::vector<std::string> called;
        for (const auto& call : caseTools.calls()) {
            called.push_back(call.at(0));
        }
        EXPECT_EQ(called, c.called) << c.name;
        EXPECT_EQ(err, c.onStandardError ? "Error: the text\n" : "") << c.name;
    }
}

TEST_F(PosixDesktopTest, KdialogAndXmessageGetTextAndCaptionApart)
{
    const auto commands = PosixDesktop::dialogCommands("-rf text", "Cap", MessageKind::Information);
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[1], (std::vector<std::string>{"kdialog", "--title", "Cap", "--msgbox", "-rf text"}));
    EXPECT_EQ(commands[2].front(), "xmessage");
    // A text that starts with a dash comes last, where the tool is to take it as the message.
    EXPECT_EQ(commands[2].back(), "-rf text");
}

TEST_F(PosixDesktopTest, WithoutADisplayMessagesGoToStandardError)
{
    // Unset and empty both count as no display. The cast gives the two list elements one type,
    // which the loop needs.
    for (const char* display : {static_cast<const char*>(nullptr), ""}) {
        useTools({"zenity"}, display);
        testing::internal::CaptureStderr();
        desktop.showMessage("one\ntwo", "Error", MessageKind::Error);
        desktop.showMessage("three", "mosaicDrift", MessageKind::Information);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: one\ntwo\nmosaicDrift: three\n");
        // zenity is on PATH, yet must not even be tried.
        EXPECT_TRUE(tools->calls().empty());
    }
}

// The real dialog tools of this machine, given a display that no server answers: none can show
// the box, and the message reaches standard error instead of being lost.
TEST_F(PosixDesktopTest, ADisplayNoServerAnswersLeavesStandardError)
{
    environment.set("PATH", "/usr/bin:/bin");
    environment.set("DISPLAY", ":4242");
    environment.set("WAYLAND_DISPLAY", nullptr);
    testing::internal::CaptureStderr();
    desktop.showMessage("the text", "Error", MessageKind::Error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: the text\n");
}

TEST_F(PosixDesktopTest, WaylandAloneIsADisplay)
{
    useTools({"zenity"}, nullptr);
    // Must follow useTools, which clears this variable.
    environment.set("WAYLAND_DISPLAY", "wayland-0");
    desktop.showMessage("hello", "mosaicDrift", MessageKind::Information);
    EXPECT_EQ(tools->calls().size(), 1u);
}

TEST_F(PosixDesktopTest, OpenPassesThePathAsOneArgument)
{
    // A relative path that starts with a dash gets "./" in front, so that it cannot be read as an
    // option. Spaces, quotes and shell characters stay as they are, since the path is one element
    // of an argument list.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ann/saver/mosaicDrift.conf", "/home/ann/saver/mosaicDrift.conf"},
        {"mosaicDrift.conf", "mosaicDrift.conf"},
        {"-x/mosaicDrift.conf", "./-x/mosaicDrift.conf"},
        {"/tmp/a b;$(touch x)'\"/mosaicDrift.conf", "/tmp/a b;$(touch x)'\"/mosaicDrift.conf"},
    };
    for (const auto& [path, argument] : cases) {
        EXPECT_EQ(PosixDesktop::openCommand(path), (std::vector<std::string>{"xdg-open", argument})) << path;
    }
    // The checks above cover the command as built; from here on it is really run, and a shell in
    // between would split or expand this path.
    useTools({"xdg-open"});
    desktop.openWithDesktop("/tmp/a b;$(touch x)/mosaicDrift.conf");
    // The request is not waited for: look for its record for a while.
    waitUntil(std::chrono::seconds(2), [&] { return !tools->calls().empty(); });
    EXPECT_EQ(tools->calls(), (Calls{{"xdg-open", "/tmp/a b;$(touch x)/mosaicDrift.conf"}}));
}

}
