// The leader of one saver per monitor, with small shell scripts in the savers' place: what each
// saver is started with, and how the first to end, a failure, a stop signal or a key on the
// covers ends them all. The real program on real displays is tested in tests/e2e.
#include "Files.h"
#include "Process.h"
#include "platform/SaverGroup.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Monitors from a list, whose covers hand each saver its number in PLACE and hear a "key" from
// a pipe of the test's.
class ListedMonitors final : public Monitors {
public:
    explicit ListedMonitors(std::vector<Monitor> monitors) : Monitors(std::move(monitors))
    {
        if (pipe(keys) != 0) {
            throw std::runtime_error("no pipe");
        }
    }
    ~ListedMonitors() override
    {
        close(keys[0]);
        close(keys[1]);
    }

    std::vector<MonitorPlace> cover() override
    {
        std::vector<MonitorPlace> places;
        for (std::size_t i = 0; i < list().size(); ++i) {
            places.push_back({{{"PLACE", "cover " + std::to_string(i)}}, list()[i]});
        }
        return places;
    }
    int inputDescriptor() const override { return keys[0]; }
    bool stopInputArrived() override
    {
        pollfd entry = {keys[0], POLLIN, 0};
        return poll(&entry, 1, 0) > 0;
    }
    void pressKey() const { [[maybe_unused]] const ssize_t written = write(keys[1], "k", 1); }

private:
    int keys[2] = {-1, -1};
};

const std::vector<Monitor> threeMonitors = {{0, 0, 1024, 768}, {1024, 0, 1280, 1024}, {-800, 100, 800, 600}};

class SaverGroup : public testing::Test {
protected:
    // A saver that records what it was started with and its process id, then runs `body`.
    std::string saver(const std::string& body)
    {
        const std::filesystem::path script = dir / "saver.sh";
        writeFile(script, "#!/bin/sh\nset -- \"$MOSAICDRIFT_MONITOR\" \"$@\"\nindex=$(echo \"$1\" | cut -d' ' -f2)\n"
                          "echo \"$MOSAICDRIFT_MONITOR|$PLACE|$2\" > \""
                              + dir.path().string() + "/seen.$index\"\necho $$ > \"" + dir.path().string()
                              + "/pid.$index\"\n" + body + "\n");
        chmod(script.c_str(), 0755);
        return script.string();
    }

    int lead(const std::string& program)
    {
        return leadSavers(monitors, program, {program, "/s"});
    }

    // Waits until every saver has recorded itself.
    void waitForSavers() const
    {
        for (std::size_t i = 0; i < threeMonitors.size(); ++i) {
            waitUntil(10s, [&] { return std::filesystem::exists(dir / ("pid." + std::to_string(i))); });
        }
    }

    // Forgets the savers of an earlier case.
    void forgetSavers() const
    {
        for (std::size_t i = 0; i < threeMonitors.size(); ++i) {
            std::filesystem::remove(dir / ("pid." + std::to_string(i)));
        }
    }

    // Whether any saver's process is still there.
    bool anySaverLeft() const
    {
        for (std::size_t i = 0; i < threeMonitors.size(); ++i) {
            std::ifstream file(dir / ("pid." + std::to_string(i)));
            pid_t pid = 0;
            if (file >> pid && kill(pid, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    TempDir dir;
    ListedMonitors monitors{threeMonitors};
};

// Each saver hears its leader's process id, its number, its monitor and its cover's variables,
// with the leader's arguments; the first to end with status 0 (its own key) ends the others.
TEST_F(SaverGroup, EachSaverHasItsPlaceAndTheFirstToEndEndsAll)
{
    const std::string program = saver("[ \"$index\" = 1 ] || exec sleep 60\nsleep 0.3\nexit 0");
    EXPECT_EQ(lead(program), 0);
    EXPECT_FALSE(anySaverLeft());
    const std::string leader = std::to_string(getpid());
    EXPECT_EQ(readFile(dir / "seen.0"), leader + " 0 0 0 1024 768|cover 0|/s\n");
    EXPECT_EQ(readFile(dir / "seen.1"), leader + " 1 1024 0 1280 1024|cover 1|/s\n");
    EXPECT_EQ(readFile(dir / "seen.2"), leader + " 2 -800 100 800 600|cover 2|/s\n");
}

// However many savers fail, and whatever they print, the leader passes on what the first one
// printed, once, and ends the rest; a saver killed by a signal is a failure too.
TEST_F(SaverGroup, AFailureIsReportedOnceAndEndsAll)
{
    struct Case {
        const char* name;
        const char* body;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"every saver fails", "echo \"Can't set video mode: refused\"\necho \"mosaicDrift: failed\" >&2\nexit 1",
         "Can't set video mode: refused\n", "mosaicDrift: failed\n"},
        {"one fails, the others run on",
         "[ \"$index\" = 2 ] || exec sleep 60\necho \"mosaicDrift: out of memory\" >&2\nexit 1", "",
         "mosaicDrift: out of memory\n"},
        {"one is killed", "[ \"$index\" = 0 ] || exec sleep 60\nkill -SEGV $$", "",
         "mosaicDrift: the saver of monitor 1 was ended by signal 11\n"},
    };
    for (const Case& c : cases) {
        forgetSavers();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = lead(saver(c.body));
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(err, c.err) << c.name;
        EXPECT_FALSE(anySaverLeft()) << c.name;
    }
}

// SIGTERM, SIGINT and SIGHUP to the leader end every saver, one that ignores SIGTERM too, and
// the leader answers 0; so does a key or a button that reaches the covers.
TEST_F(SaverGroup, AStopSignalOrAKeyOnTheCoversEndsAll)
{
    const int stops[] = {SIGTERM, SIGINT, SIGHUP, 0};
    for (const int stop : stops) {
        forgetSavers();
        // With SIGTERM, one saver does not listen, and is killed once its time is up.
        const std::string ignoring = stop == SIGTERM ? "[ \"$index\" = 2 ] && trap '' TERM\n" : "";
        const std::string program = saver(ignoring + "while :; do sleep 0.05; done");
        std::thread stopper([&] {
            waitForSavers();
            if (stop == 0) {
                monitors.pressKey();
            } else {
                kill(getpid(), stop);
            }
        });
        EXPECT_EQ(lead(program), 0) << "signal " << stop;
        stopper.join();
        EXPECT_FALSE(anySaverLeft()) << "signal " << stop;
    }
}

TEST_F(SaverGroup, AProgramThatCannotStartIsReported)
{
    testing::internal::CaptureStderr();
    const int status = lead((dir / "missing").string());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("mosaicDrift: cannot start " + (dir / "missing").string() + " for monitor 1: No such file"),
              std::string::npos)
        << err;
}

}
