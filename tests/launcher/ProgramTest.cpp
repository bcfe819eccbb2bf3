#include "FakeTools.h"
#include "Process.h"
#include "launcher/DefaultConfig.h"

#include <SDL.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Calls = std::vector<std::vector<std::string>>;
using namespace std::chrono_literals;

const std::string readProblem = "having problems reading the configuration...\nresetting all to default values";
const std::string resetDone = "Configuration has been reset...\n\nplease restart the screensaver";
const std::string smallConfig = "xRes = 64\nyRes = 48\nbpp = 32\nrows = 8\ncols = 8\nspeed = 5\n";

// The built program, copied into a folder of its own with stand-ins for the desktop's tools,
// and started as a host would start it.
class ProgramTest : public testing::Test {
protected:
    ProgramTest() : tools(dir / "bin")
    {
        std::filesystem::create_directory(dir / "saver");
        std::filesystem::copy_file(MOSAICDRIFT_EXE, program());
    }

    std::string program() const { return (dir / "saver" / "mosaicDrift").string(); }
    std::string config() const { return (dir / "saver" / "mosaicDrift.conf").string(); }

    ProcessResult run(const std::vector<std::string>& arguments, const Environment& environment)
    {
        return runProcess(arguments, environment, dir.path());
    }
    ProcessResult run(const std::vector<std::string>& arguments) { return run(arguments, tools.environment()); }

    static Calls resetBoxes(const std::string& secondText)
    {
        return {{"zenity", "--error", "--no-markup", "--title=Error", "--text=" + readProblem},
                {"zenity", "--info", "--no-markup", "--title=mosaicDrift", "--text=" + secondText}};
    }

    // The program runs as another user in one of the tests.
    TempDir dir{Reach::AnyUser};
    FakeTools tools;
};

TEST_F(ProgramTest, SwitchesAndTheirExitStatus)
{
    enum class Does { Nothing, Configure, Reset };
    struct Case {
        std::vector<std::string> switches;
        int status;
        Does does;
    };
    const Case cases[] = {
        {{}, 1, Does::Nothing},           {{"/c"}, 0, Does::Configure}, {{"/C"}, 0, Does::Configure},
        {{"-c"}, 0, Does::Configure},     {{"xc"}, 0, Does::Configure}, {{"/s"}, 0, Does::Reset},
        {{"/S"}, 0, Does::Reset},         {{"-s"}, 0, Does::Reset},     {{"/s:123"}, 0, Does::Reset},
        {{"/p", "/s"}, 0, Does::Nothing}, {{"/a"}, 0, Does::Nothing},   {{"s"}, 0, Does::Nothing},
        {{""}, 0, Does::Nothing},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(tools.log());
        std::filesystem::remove(config());
        std::filesystem::remove(config() + ".bak");
        std::vector<std::string> arguments{program()};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        const ProcessResult result = run(arguments);
        const std::string name = c.switches.empty() ? "(none)" : c.switches[0];
        EXPECT_EQ(result.status, c.status) << name;
        EXPECT_EQ(result.out + result.err, "") << name;
        // xdg-open is not waited for: give it a moment to leave its record.
        if (c.does == Does::Configure) {
            waitUntil(2s, [&] { return !tools.calls().empty(); });
        }
        switch (c.does) {
        case Does::Nothing:
            EXPECT_EQ(tools.calls(), Calls{}) << name;
            EXPECT_FALSE(std::filesystem::exists(config())) << name;
            break;
        case Does::Configure:
            EXPECT_EQ(tools.calls(), (Calls{{"xdg-open", config()}})) << name;
            // There was no file: configure wrote the defaults for the editor to open.
            EXPECT_EQ(readFile(config()), defaultConfigText) << name;
            break;
        case Does::Reset:
            EXPECT_EQ(tools.calls(), resetBoxes(resetDone)) << name;
            EXPECT_EQ(readFile(config()), defaultConfigText) << name;
            break;
        }
    }
}

TEST_F(ProgramTest, ResetShowsTwoBoxesInOrderAndWritesTheDefaults)
{
    const ProcessResult result = run({program(), "/s"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(tools.calls(), resetBoxes(resetDone));
    const std::string written = readFile(config());
    EXPECT_EQ(written.size(), defaultConfigBytes);
    EXPECT_EQ(written, defaultConfigText);
}

TEST_F(ProgramTest, ResetWithoutADisplayWritesTheMessagesToStandardError)
{
    Environment environment = tools.environment();
    environment.unset("DISPLAY");
    const ProcessResult result = run({program(), "/s"}, environment);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "Error: " + readProblem + "\nmosaicDrift: " + resetDone + "\n");
    EXPECT_TRUE(tools.calls().empty());
    EXPECT_EQ(readFile(config()), defaultConfigText);
}

TEST_F(ProgramTest, ResetKeepsTheFormerFile)
{
    const std::string former = "xRes = 1920\nyRes = 1080\n# no more\n";
    writeFile(config(), former);
    EXPECT_EQ(run({program(), "/S"}).status, 0);
    EXPECT_EQ(readFile(config()), defaultConfigText);
    EXPECT_EQ(readFile(config() + ".bak"), former);
    EXPECT_EQ(tools.calls(), resetBoxes(resetDone + "\n\nThe previous file was kept as " + config() + ".bak"));
}

// Started by its bare name, found on PATH, from another folder of the user's: the file beside the
// program serves at the first start, and nothing is written where it was started.
TEST_F(ProgramTest, ABareNameUsesTheFileBesideTheProgram)
{
    writeFile(config(), smallConfig);
    const std::filesystem::path elsewhere = dir / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // env looks the bare name up on the PATH it is given and passes it on as it is.
    Process saver({"/usr/bin/env", "PATH=" + tools.path() + ":" + (dir / "saver").string(), "mosaicDrift", "/s"},
                  tools.environment(), elsewhere);
    waitUntil(5s, [&] { return saver.catches(SIGHUP); });
    ASSERT_TRUE(saver.catches(SIGHUP)) << "the saver did not run";
    kill(saver.pid(), SIGTERM);
    const ProcessResult result = saver.wait(10s);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(tools.calls().empty()) << "the configuration was reset";
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// A program in a folder this user cannot write, as when it is installed for every user, started
// by the user nobody when the test is root (root writes anywhere), with a home of its own and no
// configuration for every user unless a test puts one in XDG_CONFIG_DIRS.
class InstalledForEveryUser : public ProgramTest {
protected:
    InstalledForEveryUser()
    {
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        std::filesystem::permissions(dir / "saver", std::filesystem::perms(0555));
        // The stand-ins keep their log beside them, whoever runs them.
        std::filesystem::permissions(tools.bin(), std::filesystem::perms::all);
        std::filesystem::create_directory(home);
        handToUnprivileged(home);
        environment.set("PATH", tools.path() + ":/usr/bin:/bin")
            .set("HOME", home.string())
            .unset("XDG_CONFIG_HOME")
            .set("XDG_CONFIG_DIRS", (dir / "no-system").string())
            .forUnprivileged(dir.path());
    }

    std::vector<std::string> arguments(const std::string& commandSwitch) const
    {
        return asUnprivileged({program(), commandSwitch});
    }

    // Starts the saver, which must run until SIGTERM ends it with status 0, showing nothing.
    void expectSaverRuns(const Environment& with)
    {
        std::filesystem::remove(tools.log());
        Process saver(arguments("/s"), with, dir.path());
        waitUntil(5s, [&] { return saver.catches(SIGHUP); });
        ASSERT_TRUE(saver.catches(SIGHUP));
        kill(saver.pid(), SIGTERM);
        const ProcessResult result = saver.wait(10s);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out + result.err, "");
        EXPECT_TRUE(tools.calls().empty());
    }

    const std::filesystem::path home = dir / "home";
    const std::string own = (home / ".config" / "mosaicDrift" / "mosaicDrift.conf").string();
    Environment environment = tools.environment();
};

// In a folder that is not the user's, the user's own file serves; in a folder of the user's own
// that the user may not write, a file beside the program still does.
TEST_F(InstalledForEveryUser, TheUsersOwnFileServes)
{
    // No file anywhere: the reset writes the user's own, in a folder for the user alone.
    ProcessResult result = run(arguments("/s"), environment);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(tools.calls(), resetBoxes(resetDone));
    EXPECT_EQ(readFile(own), defaultConfigText);
    EXPECT_EQ(std::filesystem::status(home / ".config" / "mosaicDrift").permissions(), std::filesystem::perms(0700));
    EXPECT_FALSE(std::filesystem::exists(config()));

    // The next start runs the saver on it.
    writeFile(own, smallConfig);
    expectSaverRuns(environment);

    // XDG_CONFIG_HOME names the folder when it is absolute; a relative one is not used.
    const std::pair<std::string, std::string> configHomes[] = {
        {(home / "xdg").string(), (home / "xdg" / "mosaicDrift" / "mosaicDrift.conf").string()},
        {"relative/xdg", own},
    };
    for (const auto& [configHome, expected] : configHomes) {
        std::filesystem::remove(own);
        std::filesystem::remove(tools.log());
        Environment withHome = environment;
        withHome.set("XDG_CONFIG_HOME", configHome);
        EXPECT_EQ(run(arguments("/c"), withHome).status, 0) << configHome;
        // Configure on a file that is not there yet writes the defaults first, then opens it.
        EXPECT_EQ(readFile(expected), defaultConfigText) << configHome;
        waitUntil(2s, [&] { return !tools.calls().empty(); });
        EXPECT_EQ(tools.calls(), (Calls{{"xdg-open", expected}})) << configHome;
    }

    if (geteuid() != 0) {
        return;
    }
    // A file beside a program in another user's folder is not this user's: the user's own serves,
    // and nothing is read or written beside the program.
    std::filesystem::permissions(dir / "saver", std::filesystem::perms(0755));
    writeFile(config(), "xRes = 800\n");
    std::filesystem::permissions(dir / "saver", std::filesystem::perms(0555));
    writeFile(own, smallConfig);
    expectSaverRuns(environment);
    EXPECT_EQ(readFile(config()), "xRes = 800\n");
    EXPECT_FALSE(std::filesystem::exists(config() + ".bak"));

    // In a folder of the user's own, a file beside the program wins, even one that cannot be
    // reset there.
    const std::filesystem::path ownFolder = dir / "own";
    std::filesystem::create_directory(ownFolder);
    std::filesystem::copy_file(program(), ownFolder / "mosaicDrift");
    writeFile(ownFolder / "mosaicDrift.conf", "xRes = 800\n");
    handToUnprivileged(ownFolder);
    std::filesystem::permissions(ownFolder, std::filesystem::perms(0555));
    const std::string beside = (ownFolder / "mosaicDrift.conf").string();
    std::filesystem::remove(tools.log());
    result = run(asUnprivileged({(ownFolder / "mosaicDrift").string(), "/s"}), environment);
    EXPECT_EQ(result.status, 1);
    const Calls calls = tools.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].at(4), "--text=The default configuration could not be written to " + beside +
                                  ":\ncannot keep a copy as " + beside + ".bak: Permission denied");
    EXPECT_EQ(readFile(beside), "xRes = 800\n");
}

// A switch that selects nothing (the Windows dialog sends /p every time it opens) reads, writes
// and makes nothing: a fresh home stays empty, and nothing appears beside the program.
TEST_F(InstalledForEveryUser, ASwitchThatSelectsNothingLeavesAFreshHomeEmpty)
{
    const std::vector<std::vector<std::string>> switches = {{"/p", "1234"}, {"/x"}, {"-P"}, {"/"}};
    for (const std::vector<std::string>& words : switches) {
        std::vector<std::string> command = asUnprivileged({program()});
        command.insert(command.end(), words.begin(), words.end());
        const ProcessResult result = run(command, environment);
        EXPECT_EQ(result.status, 0) << words[0];
        EXPECT_TRUE(std::filesystem::is_empty(home))
            << words[0] << " made " << (*std::filesystem::directory_iterator(home)).path();
        EXPECT_FALSE(std::filesystem::exists(config())) << words[0];
        EXPECT_TRUE(tools.calls().empty()) << words[0];
    }
}

// The configuration a package installed for every user (in XDG_CONFIG_DIRS) serves a user who
// has no file of their own yet: the first start runs the saver on it, /c starts the user's file
// as its copy, and from then on the user's own file serves. It is never written.
TEST_F(InstalledForEveryUser, TheConfigurationForEveryUserServesUntilTheUserHasTheirOwn)
{
    const std::filesystem::path first = dir / "system-first";
    const std::filesystem::path second = dir / "system-second";
    for (const auto& folder : {first, second}) {
        std::filesystem::create_directories(folder / "mosaicDrift");
    }
    const std::string shipped = (first / "mosaicDrift" / "mosaicDrift.conf").string();
    writeFile(shipped, "xRes = 64\nyRes = 48\nbpp = 32\nrows = 0\ncols = 8\nspeed = 5\n");
    writeFile(second / "mosaicDrift" / "mosaicDrift.conf", smallConfig);
    Environment withSystem = environment;
    // Folders in order; a relative one, and one without the file, are passed over.
    withSystem.set("XDG_CONFIG_DIRS",
                   "relative/xdg:" + (dir / "no-system").string() + ":" + first.string() + ":" + second.string());

    // The first folder that has the file is the one read: its refused setting names it.
    ProcessResult result = run(arguments("/s"), withSystem);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "mosaicDrift: " + shipped + ": rows = 0: the mosaic needs at least one row\n");
    EXPECT_FALSE(std::filesystem::exists(own));

    // A file that serves: the saver runs on it at once, and nothing of the user's own is made,
    // not even its folder: the home stays as it was.
    writeFile(shipped, smallConfig);
    expectSaverRuns(withSystem);
    EXPECT_TRUE(std::filesystem::is_empty(home)) << (*std::filesystem::directory_iterator(home)).path();

    // /c starts the user's own file as a copy, and opens it.
    std::filesystem::remove(tools.log());
    EXPECT_EQ(run(arguments("/c"), withSystem).status, 0);
    EXPECT_EQ(readFile(own), smallConfig);
    waitUntil(2s, [&] { return !tools.calls().empty(); });
    EXPECT_EQ(tools.calls(), (Calls{{"xdg-open", own}}));

    // From then on the user's own file serves, and a reset writes it, never the shipped one.
    writeFile(own, "xRes = 64\n");
    std::filesystem::remove(tools.log());
    result = run(arguments("/s"), withSystem);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(tools.calls(), resetBoxes(resetDone + "\n\nThe previous file was kept as " + own + ".bak"));
    EXPECT_EQ(readFile(own), defaultConfigText);
    EXPECT_EQ(readFile(shipped), smallConfig);

    // A shipped file that lacks a setting resets the user's own file; it stays as it is.
    std::filesystem::remove(own);
    std::filesystem::remove(own + ".bak");
    writeFile(shipped, "xRes = 64\n");
    std::filesystem::remove(tools.log());
    result = run(arguments("/s"), withSystem);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(tools.calls(), resetBoxes(resetDone));
    EXPECT_EQ(readFile(own), defaultConfigText);
    EXPECT_EQ(readFile(shipped), "xRes = 64\n");
    EXPECT_FALSE(std::filesystem::exists(shipped + ".bak"));
}
TEST_F(ProgramTest, RestartAfterAResetRunsUntilAskedToClose)
{
    ASSERT_EQ(run({program(), "/s"}).status, 0);
    ASSERT_EQ(tools.calls().size(), 2u);
    std::filesystem::remove(tools.log());
    // The defaults ask for 1024 x 768 at 32 bits, which the dummy screen gives.
    Process saver({program(), "/s"}, tools.environment(), dir.path());
    // SDL turns SIGTERM into a close request once its video subsystem is up.
    waitUntil(5s, [&] { return saver.catches(SIGTERM); });
    ASSERT_TRUE(saver.catches(SIGTERM));
    std::this_thread::sleep_for(200ms);
    kill(saver.pid(), SIGTERM);
    const ProcessResult result = saver.wait(10s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(tools.calls().empty());
    EXPECT_EQ(readFile(config()), defaultConfigText);
    EXPECT_FALSE(std::filesystem::exists(config() + ".bak"));
}

TEST_F(ProgramTest, SettingsThatCannotWorkAreRefusedAndTheFileKept)
{
    const std::string sizes = "xRes = 64\nyRes = 48\nbpp = 32\n";
    const std::pair<std::string, std::string> cases[] = {
        {sizes + "rows = 0\ncols = 8\nspeed = 5\n", "rows = 0: the mosaic needs at least one row"},
        {sizes + "rows = 8\ncols = -1\nspeed = 5\n", "cols = -1: the mosaic needs at least one column"},
        {sizes + "rows = 50000\ncols = 50000\nspeed = 5\n",
         "rows = 50000 and cols = 50000: more than 2147483647 tiles"},
        {"xRes = 1024px\nyRes = wide\nbpp = 32\nrows = 8\ncols = 8\nspeed = 5\n", "yRes = wide: not a whole number"},
        {sizes + "rows = 8\ncols = 8\nspeed = 3000000000\n", "speed = 3000000000: not a whole number"},
        {sizes + "rows = 8\ncols = 0x10\nspeed = 5\n", "cols = 0x10 (read as 0): the mosaic needs at least one column"},
        {sizes + "rows = 46341 tall\ncols = +46341\nspeed = 5\n",
         "rows = 46341 tall (read as 46341) and cols = +46341 (read as 46341): more than 2147483647 tiles"},
    };
    for (const auto& [content, reason] : cases) {
        writeFile(config(), content);
        std::filesystem::remove(tools.log());
        const ProcessResult result = run({program(), "/s"});
        const std::string line = "mosaicDrift: " + config() + ": " + reason;
        EXPECT_EQ(result.status, 1) << reason;
        EXPECT_EQ(result.err, line + "\n");
        EXPECT_EQ(tools.calls(), (Calls{{"zenity", "--error", "--no-markup", "--title=Error", "--text=" + line}}));
        EXPECT_EQ(readFile(config()), content);
        EXPECT_FALSE(std::filesystem::exists(config() + ".bak"));
    }
}

TEST_F(ProgramTest, ARefusedVideoModeEndsWithItsMessage)
{
    // What this SDL runtime says when it refuses the mode.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    ASSERT_EQ(SDL_SetVideoMode(-5, 48, 32, SDL_HWSURFACE | SDL_ANYFORMAT | SDL_DOUBLEBUF | SDL_FULLSCREEN), nullptr);
    const std::string reason = SDL_GetError();
    SDL_Quit();
    ASSERT_FALSE(reason.empty());

    writeFile(config(), "xRes = -5\nyRes = 48\nbpp = 32\nrows = 8\ncols = 8\nspeed = 5\n");
    const ProcessResult result = run({program(), "/s"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Can't set video mode: " + reason + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(tools.calls().empty());
}

// Modes that SDL may set but hand back in a shape that cannot be drawn on: whatever the runtime,
// the program either refuses the mode before drawing or runs and ends cleanly, and never writes
// outside the screen (the sanitizer build runs this too, on both runtimes).
TEST_F(ProgramTest, HostileModesAreRefusedOrRunCleanly)
{
    struct Case {
        const char* mode;
        bool mustBeRefused;
    };
    const Case cases[] = {
        {"xRes = 16384\nyRes = 4\nbpp = 32", true}, // rows of 65536 bytes: SDL's 16-bit row length wraps to 0
        {"xRes = 64\nyRes = 48\nbpp = 15", false},  {"xRes = 64\nyRes = 48\nbpp = 12", false},
        {"xRes = 64\nyRes = 48\nbpp = 1", false},   {"xRes = 64\nyRes = 48\nbpp = 64", false},
        {"xRes = 70000\nyRes = 4\nbpp = 32", true},
    };
    for (const Case& c : cases) {
        writeFile(config(), std::string(c.mode) + "\nrows = 8\ncols = 8\nspeed = 5\n");
        Process saver({program(), "/s"}, tools.environment(), dir.path());
        // A refused mode ends the program at once; one that works keeps it drawing. A mode that
        // must be refused is given the time a slow start needs.
        waitUntil(c.mustBeRefused ? 10s : 1s, [&] { return !saver.running(); });
        const bool ran = saver.running();
        if (ran) {
            kill(saver.pid(), SIGTERM);
        }
        const ProcessResult result = saver.wait(10s);
        EXPECT_FALSE(ran && c.mustBeRefused) << c.mode;
        if (ran) {
            EXPECT_EQ(result.status, 0) << c.mode << "\n" << result.err;
        } else {
            EXPECT_EQ(result.status, 1) << c.mode << "\n" << result.err;
            EXPECT_TRUE(result.out.starts_with("Can't set video mode: ")) << c.mode << "\n" << result.out;
        }
        EXPECT_EQ(result.err, "") << c.mode;
    }
}

TEST_F(ProgramTest, AMosaicLargerThanTheMachinesMemoryIsNotAttempted)
{
    // The most tiles the settings allow need 25.8 GB of colours.
    const std::uint64_t memory = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE);
    if (memory >= 46340ull * 46340ull * 12ull) {
        GTEST_SKIP() << "this machine has memory for the largest mosaic the settings allow";
    }
    const std::string content = "xRes = 64\nyRes = 48\nbpp = 32\nrows = 46340\ncols = 46340\nspeed = 5\n";
    writeFile(config(), content);
    const ProcessResult result = run({program(), "/s"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "mosaicDrift: out of memory\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(config()), content);
}

TEST_F(ProgramTest, AMosaicTooLargeForMemoryEndsWithOneLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit this test sets";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit this test sets";
#endif
#endif
    const std::string content = "xRes = 64\nyRes = 48\nbpp = 32\nrows = 20000\ncols = 20000\nspeed = 5\n";
    writeFile(config(), content);
    Environment environment = tools.environment();
    environment.set("PATH", tools.path() + ":/usr/bin:/bin");
    // Had SDL been started first, it would have failed on this display instead.
    environment.set("SDL_VIDEODRIVER", "x11").set("DISPLAY", ":fake");
    // 400 million tiles need 4.8 GB; the address space is held to 2 GB.
    const ProcessResult result = run({"prlimit", "--as=2000000000", program(), "/s"}, environment);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "mosaicDrift: out of memory\n");
    EXPECT_EQ(readFile(config()), content);
}

// Files where the configuration should be that are not configuration files: refused at once,
// with the file as it was and no reset.
TEST_F(ProgramTest, WhatIsNotARegularFileOfModestSizeIsRefused)
{
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        std::string reason;
    };
    const Case cases[] = {
        {"a link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         "not a regular file (a character device)"},
        {"a link to /dev/urandom",
         [](const std::string& path) { std::filesystem::create_symlink("/dev/urandom", path); },
         "not a regular file (a character device)"},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "not a regular file (a FIFO)"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "not a regular file (a folder)"},
        {"a sparse gigabyte",
         [](const std::string& path) {
             writeFile(path, "xRes = 64\n");
             std::filesystem::resize_file(path, 1u << 30);
         },
         "larger than 1048576 bytes (1073741824), more than any configuration needs"},
        {"one byte too many", [](const std::string& path) { writeFile(path, std::string((1u << 20) + 1, '#')); },
         "larger than 1048576 bytes (1048577), more than any configuration needs"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(config());
        std::filesystem::remove(tools.log());
        c.make(config());
        const auto before = std::filesystem::symlink_status(config()).type();
        const ProcessResult result = run({program(), "/s"});
        const std::string line = "mosaicDrift: " + config() + ": " + c.reason;
        EXPECT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, line + "\n") << c.name;
        EXPECT_EQ(tools.calls(), (Calls{{"zenity", "--error", "--no-markup", "--title=Error", "--text=" + line}}))
            << c.name;
        EXPECT_EQ(std::filesystem::symlink_status(config()).type(), before) << c.name;
        EXPECT_FALSE(std::filesystem::exists(config() + ".bak")) << c.name;
    }
    EXPECT_EQ(std::filesystem::file_size(config()), (1u << 20) + 1);
}

// Links: a configuration kept as a link is reset at its target and stays a link; a backup that
// is a link is replaced, never written through; a link to nothing is not followed into a new file.
TEST_F(ProgramTest, LinksAreWrittenAtTheirTargetOrReplacedNeverThrough)
{
    const std::string former = "xRes = 800\n";
    std::filesystem::create_directory(dir / "dotfiles");
    const std::string target = (dir / "dotfiles" / "saver.conf").string();
    const std::string elsewhere = (dir / "dotfiles" / "precious").string();
    writeFile(target, former);
    writeFile(elsewhere, "precious\n");
    std::filesystem::create_symlink(target, config());
    std::filesystem::create_symlink(elsewhere, config() + ".bak");

    EXPECT_EQ(run({program(), "/s"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(config()));
    EXPECT_EQ(readFile(target), defaultConfigText);
    EXPECT_FALSE(std::filesystem::is_symlink(config() + ".bak"));
    EXPECT_EQ(readFile(config() + ".bak"), former);
    EXPECT_EQ(readFile(elsewhere), "precious\n");

    std::filesystem::remove(config());
    std::filesystem::remove(tools.log());
    const std::string nowhere = (dir / "dotfiles" / "not-there.conf").string();
    std::filesystem::create_symlink(nowhere, config());
    const ProcessResult result = run({program(), "/s"});
    EXPECT_EQ(result.status, 1);
    const Calls calls = tools.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].at(4), "--text=The default configuration could not be written to " + config() +
                                  ":\nit is a link that cannot be followed: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// A write that fails part-way (a file-size limit, a full disk) leaves the configuration and its
// backup whole, and the message names the cause.
TEST_F(ProgramTest, AWriteThatFailsLeavesEveryFileWhole)
{
    const std::string small = "xRes = 800\n";
    const std::string page = "xRes = 800\n# " + std::string(2000, '-') + "\n";
    struct Case {
        const char* name;
        std::string former;
        std::vector<std::string> limit; // a command put in front of the program
        std::size_t tmpfsBytes;         // a folder of this size for the files, or none
        std::size_t filler;             // bytes taken up in it beforehand
        std::string reason;
    };
    const Case cases[] = {
        {"a file-size limit below the defaults", small, {"prlimit", "--fsize=600"}, 0, 0, "File too large"},
        {"a file-size limit below the backup",
         page,
         {"prlimit", "--fsize=1500"},
         0,
         0,
         "cannot keep a copy as CONF.bak: File too large"},
        {"no room for the defaults", page, {}, 8192, 0, "No space left on device"},
        {"no room for the backup", page, {}, 8192, 4096, "cannot keep a copy as CONF.bak: No space left on device"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "saver");
        std::filesystem::create_directory(dir / "saver");
        std::filesystem::copy_file(MOSAICDRIFT_EXE, program());
        std::string files = (dir / "saver").string();
        struct Unmount {
            std::string path;
            ~Unmount()
            {
                if (!path.empty()) {
                    // Best effort: the folder goes with the test in any case.
                    [[maybe_unused]] const int status = std::system(("umount " + path).c_str());
                }
            }
        } unmount;
        if (c.tmpfsBytes != 0) {
            if (geteuid() != 0) {
                continue; // mounting a small file system needs root, as CI is
            }
            files = (dir / "small").string();
            std::filesystem::create_directories(files);
            ASSERT_EQ(
                std::system(("mount -t tmpfs -o size=" + std::to_string(c.tmpfsBytes) + " tmpfs " + files).c_str()), 0);
            unmount.path = files;
            if (c.filler != 0) {
                writeFile(files + "/filler", std::string(c.filler, 'x'));
            }
            std::filesystem::create_symlink(program(), files + "/mosaicDrift");
        }
        const std::string conf = files + "/mosaicDrift.conf";
        const std::string& former = c.former;
        writeFile(conf, former);
        std::filesystem::remove(tools.log());
        std::vector<std::string> arguments = c.limit;
        arguments.push_back(files + "/mosaicDrift");
        arguments.push_back("/s");
        Environment environment = tools.environment();
        environment.set("PATH", tools.path() + ":/usr/bin:/bin");
        const ProcessResult result = run(arguments, environment);
        const std::string afterConf = readFile(conf);
        const bool backupThere = std::filesystem::exists(conf + ".bak");
        const std::string backup = backupThere ? readFile(conf + ".bak") : "";
        std::vector<std::string> leftovers;
        for (const auto& entry : std::filesystem::directory_iterator(files)) {
            leftovers.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(result.status, 1) << c.name << "\n" << result.err;
        EXPECT_EQ(afterConf, former) << c.name;
        EXPECT_TRUE(!backupThere || backup == former) << c.name;
        for (const std::string& name : leftovers) {
            EXPECT_TRUE(name == "mosaicDrift" || name == "mosaicDrift.conf" || name == "mosaicDrift.conf.bak" ||
                        name == "filler")
                << c.name << ": " << name << " left behind";
        }
        const Calls calls = tools.calls();
        ASSERT_EQ(calls.size(), 2u) << c.name;
        std::string reason = c.reason;
        if (const std::size_t at = reason.find("CONF"); at != std::string::npos) {
            reason.replace(at, 4, conf);
        }
        EXPECT_EQ(calls[1].at(4), "--text=The default configuration could not be written to " + conf + ":\n" + reason)
            << c.name;
    }
}

// Two starts on one broken file, their boxes answered in the worst order: the second must not
// push the user's file out of the backup with the first one's defaults.
TEST_F(ProgramTest, TwoResetsAtOnceKeepTheUsersFile)
{
    const std::string former = "xRes = 800\nyRes = 600\n# mine\n";
    writeFile(config(), former);
    std::filesystem::create_directory(dir / "hold");
    Environment environment = tools.environment();
    environment.set("FAKE_HOLD_DIR", (dir / "hold").string());
    Process first({program(), "/s"}, environment, dir.path());
    Process second({program(), "/s"}, environment, dir.path());
    const auto boxesShown = [&](std::size_t count) {
        return waitUntil(10s, [&] { return tools.calls().size() >= count; });
    };
    const auto release = [&](const Process& process) { writeFile(dir / "hold" / std::to_string(process.pid()), ""); };
    ASSERT_TRUE(boxesShown(2)); // both first boxes are up
    release(first);
    ASSERT_TRUE(boxesShown(3)); // the first start reset the file and shows its second box
    release(first);
    EXPECT_EQ(first.wait(10s).status, 0);
    release(second);
    ASSERT_TRUE(boxesShown(4));
    release(second);
    EXPECT_EQ(second.wait(10s).status, 0);
    EXPECT_EQ(readFile(config()), defaultConfigText);
    EXPECT_EQ(readFile(config() + ".bak"), former);
    const Calls calls = tools.calls();
    EXPECT_EQ(calls[2].at(4), "--text=" + resetDone + "\n\nThe previous file was kept as " + config() + ".bak");
    EXPECT_EQ(calls[3].at(4), "--text=" + resetDone);
}

// A stop signal while a box is up ends the program and takes the box with it.
TEST_F(ProgramTest, AStopSignalDuringABoxClosesTheBox)
{
    std::filesystem::create_directory(dir / "hold");
    Environment environment = tools.environment();
    environment.set("FAKE_HOLD_DIR", (dir / "hold").string());
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        std::filesystem::remove(tools.log());
        Process saver({program(), "/s"}, environment, dir.path());
        waitUntil(10s, [&] { return !tools.calls().empty(); });
        ASSERT_EQ(tools.calls().size(), 1u);
        const std::string children =
            readFile("/proc/" + std::to_string(saver.pid()) + "/task/" + std::to_string(saver.pid()) + "/children");
        const pid_t dialog = std::stoi(children);
        kill(saver.pid(), stop);
        const ProcessResult result = saver.wait(10s);
        EXPECT_EQ(result.status, 128 + stop) << stop;
        EXPECT_NE(kill(dialog, 0), 0) << "the box of signal " << stop << " is still there";
        EXPECT_FALSE(std::filesystem::exists(config())) << stop;
    }
}

// Any stop request ends the saver within a second, however long its frames are: seconds of
// recolouring, or tens of millions of tiles.
TEST_F(ProgramTest, StopRequestsEndEvenVeryLongFrames)
{
    const std::string sizes = "xRes = 64\nyRes = 48\nbpp = 32\n";
    const std::string slowFrames[] = {
        sizes + "rows = 8\ncols = 8\nspeed = 2147483647\n",
        sizes + "rows = 4000\ncols = 5000\nspeed = 1\n",
    };
    // At once, while the saver still starts (20 million black cells took seconds to lay out on
    // a loaded machine before it first looked); and well into a frame.
    for (const std::chrono::milliseconds after : {0ms, 1500ms}) {
        for (const std::string& content : slowFrames) {
            for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
                writeFile(config(), content);
                Process saver({program(), "/s"}, tools.environment(), dir.path());
                waitUntil(5s, [&] { return saver.catches(SIGHUP); });
                ASSERT_TRUE(saver.catches(SIGHUP));
                std::this_thread::sleep_for(after);
                kill(saver.pid(), stop);
                const ProcessResult result = saver.wait(3s);
                EXPECT_FALSE(result.timedOut) << stop << " after " << after.count() << " ms\n" << content;
                EXPECT_EQ(result.status, 0) << stop << " after " << after.count() << " ms\n" << content;
            }
        }
    }
}

// Messages reach the user whatever standard error is, and whatever the first dialog tool can do.
TEST_F(ProgramTest, MessagesFindTheirWay)
{
    // The reader of standard error is gone before the refusal is written.
    writeFile(config(), "xRes = 64\nyRes = 48\nbpp = 32\nrows = 0\ncols = 8\nspeed = 5\n");
    const ProcessResult piped =
        run({"bash", "-c", "\"$0\" /s 2>&1 >/dev/null | true; exit ${PIPESTATUS[0]}", program()});
    EXPECT_EQ(piped.status, 1);

    // A zenity that cannot reach the display gives way to the next tool.
    std::filesystem::remove(tools.log());
    Environment environment = tools.environment();
    environment.set("FAKE_ZENITY_STATUS", "1")
        .set("FAKE_ZENITY_SAYS", "(zenity:7): Gtk-WARNING **: cannot open display: :fake\n");
    EXPECT_EQ(run({program(), "/s"}, environment).status, 1);
    const Calls calls = tools.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0], "zenity");
    EXPECT_EQ(calls[1][0], "kdialog");

    // No opener to start: configure says so.
    std::filesystem::remove(tools.bin() / "xdg-open");
    std::filesystem::remove(tools.log());
    const ProcessResult configure = run({program(), "/c"});
    const std::string line =
        "mosaicDrift: cannot open " + config() + ": xdg-open could not be started: No such file or directory";
    EXPECT_EQ(configure.status, 1);
    EXPECT_EQ(configure.err, line + "\n");
    EXPECT_EQ(tools.calls(), (Calls{{"zenity", "--error", "--no-markup", "--title=Error", "--text=" + line}}));
}

// With no display at all, the runtime would fall back to a driver that shows nothing and the
// saver would burn a core unseen: it ends at once instead, saying why.
TEST_F(ProgramTest, WithoutADisplayItSaysSoInsteadOfRunningUnseen)
{
    writeFile(config(), smallConfig);
    Environment environment = tools.environment();
    environment.unset("DISPLAY").unset("WAYLAND_DISPLAY").unset("SDL_VIDEODRIVER");
    const ProcessResult result = run({program(), "/s"}, environment);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("mosaicDrift: no display to show the saver on"), std::string::npos) << result.err;
}

// A display named but out of reach is said by name, with nothing on standard output (where the
// classic runtime's text driver would write a terminal's controls, into an idle daemon's log).
TEST_F(ProgramTest, ADisplayNamedButOutOfReachIsSaidByName)
{
    struct Case {
        const char* display;
        const char* wayland;
        const char* err;
    };
    const Case cases[] = {
        {":69", nullptr, "mosaicDrift: cannot open the display :69 named by DISPLAY\n"},
        {nullptr, "nowhere-69", "mosaicDrift: cannot open the display nowhere-69 named by WAYLAND_DISPLAY\n"},
        {":69", "nowhere-69", "mosaicDrift: cannot open the display :69 named by DISPLAY\n"},
    };
    writeFile(config(), smallConfig);
    // A runtime folder with no compositor in it, and no X server on display 69.
    std::filesystem::create_directory(dir / "run");
    ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X69"));
    for (const Case& c : cases) {
        Environment environment = tools.environment();
        environment.unset("SDL_VIDEODRIVER")
            .unset("DISPLAY")
            .unset("WAYLAND_DISPLAY")
            .set("XDG_RUNTIME_DIR", (dir / "run").string());
        if (c.display != nullptr) {
            environment.set("DISPLAY", c.display);
        }
        if (c.wayland != nullptr) {
            environment.set("WAYLAND_DISPLAY", c.wayland);
        }
        const ProcessResult result = run({program(), "/s"}, environment);
        EXPECT_EQ(result.status, 1) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "") << c.err;
    }
}

}
