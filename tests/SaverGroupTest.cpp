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

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Monitors from a list, whose covers hand each saver its place in PLACE, and which hear a "key"
// or news of a new list from a pipe of the test's.
class ListedMonitors final : public Monitors {
public:
    explicit ListedMonitors(std::vector<Monitor> monitors) : Monitors(std::move(monitors))
    {
        if (pipe(news) != 0) {
            throw std::runtime_error("no pipe");
        }
    }
    ~ListedMonitors() override
    {
        close(news[0]);
        close(news[1]);
    }

    MonitorPlace cover(std::size_t index) override
    {
        const Monitor& monitor = list()[index];
        return {{{"PLACE", "cover " + std::to_string(monitor.x) + "," + std::to_string(monitor.y)}}, monitor};
    }
    void uncover(const Monitor& monitor) override { uncovered.push_back(monitor); }
    int descriptor() const override { return news[0]; }
    Heard listen() override
    {
        Heard heard;
        heard.layoutNews = quietNews.exchange(false);
        pollfd entry = {news[0], POLLIN, 0};
        char what = 0;
        while (poll(&entry, 1, 0) > 0 && read(news[0], &what, 1) == 1) {
            heard.stopInput = heard.stopInput || what == 'k';
            heard.layoutNews = heard.layoutNews || what == 'c';
        }
        return heard;
    }
    bool queued() const override { return quietNews; }
    bool refresh() override
    {
        const std::lock_guard<std::mutex> lock(guard);
        const bool changed = replace(next);
        if (readAlong) {
            next = *std::exchange(readAlong, std::nullopt);
            quietNews = true;
        }
        return changed;
    }

    void pressKey() const { tell('k'); }
    // The display's monitors become `now`; the leader hears of it.
    void change(std::vector<Monitor> now)
    {
        {
            const std::lock_guard<std::mutex> lock(guard);
            next = std::move(now);
        }
        tell('c');
    }

    // A change that comes while the leader reads the list after the next one, told as a
    // library tells what it read along with an answer it waited for: in its own queue, not on
    // the descriptor.
    void changeWhileReading(std::vector<Monitor> later)
    {
        const std::lock_guard<std::mutex> lock(guard);
        readAlong = std::move(later);
    }

    std::vector<Monitor> uncovered;

private:
    void tell(char what) const { [[maybe_unused]] const ssize_t written = write(news[1], &what, 1); }

    int news[2] = {-1, -1};
    std::mutex guard;
    std::vector<Monitor> next = list();
    std::optional<std::vector<Monitor>> readAlong;
    std::atomic<bool> quietNews = false;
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

    // Waits until the savers numbered below `count` have recorded themselves.
    void waitForSavers(int count = static_cast<int>(threeMonitors.size())) const
    {
        for (int i = 0; i < count; ++i) {
            waitUntil(10s, [&] { return std::filesystem::exists(dir / ("pid." + std::to_string(i))); });
        }
    }

    // Forgets the savers of an earlier case.
    void forgetSavers() const
    {
        for (int i = 0; i < maxSavers; ++i) {
            std::filesystem::remove(dir / ("pid." + std::to_string(i)));
        }
    }

    // The numbers of the savers whose process is still there.
    std::vector<int> livingSavers() const
    {
        std::vector<int> living;
        for (int i = 0; i < maxSavers; ++i) {
            std::ifstream file(dir / ("pid." + std::to_string(i)));
            pid_t pid = 0;
            if (file >> pid && kill(pid, 0) == 0) {
                living.push_back(i);
            }
        }
        return living;
    }

    bool anySaverLeft() const { return !livingSavers().empty(); }

    static constexpr int maxSavers = 32;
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
    EXPECT_EQ(readFile(dir / "seen.0"), leader + " 0 0 0 1024 768|cover 0,0|/s\n");
    EXPECT_EQ(readFile(dir / "seen.1"), leader + " 1 1024 0 1280 1024|cover 1024,0|/s\n");
    EXPECT_EQ(readFile(dir / "seen.2"), leader + " 2 -800 100 800 600|cover -800,100|/s\n");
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

namespace {

// Monitors that come and go while the savers run: a saver whose monitor goes (or moves) is ended
// quietly, however it ends; a monitor new to the layout gets a saver with a number of its own;
// the saver of a monitor that stays is left alone. A burst of changes settles on the last
// layout: one saver per monitor, none left over.
TEST_F(SaverGroup, TheSaversFollowTheMonitorsAsTheyComeAndGo)
{
    // Told to end, each saver fails loudly: only one ended for its monitor's sake goes unheard.
    const std::string program = saver("trap 'echo \"mosaicDrift: ended\" >&2; exit 1' TERM\nwhile :; do sleep 0.05; done");
    const Monitor moved = {1024, 0, 1280, 800};
    const Monitor added = {2304, 0, 640, 480};
    std::vector<int> afterChange;
    std::vector<int> afterBurst;
    std::string firstPid;
    std::thread changer([&] {
        waitForSavers();
        firstPid = readFile(dir / "pid.0");
        monitors.change({threeMonitors[0], moved, added});
        waitForSavers(5);
        waitUntil(5s, [&] { return livingSavers().size() == 3; });
        afterChange = livingSavers();
        // Five changes 50 ms apart, as a dock's outputs come up.
        const std::vector<std::vector<Monitor>> burst = {{threeMonitors[0], added},
                                                         {threeMonitors[0], added, threeMonitors[2]},
                                                         {threeMonitors[0], threeMonitors[2]},
                                                         {threeMonitors[0], moved, threeMonitors[2]},
                                                         {threeMonitors[0], threeMonitors[2]}};
        for (const std::vector<Monitor>& layout : burst) {
            monitors.change(layout);
            std::this_thread::sleep_for(50ms);
        }
        waitUntil(5s, [&] { return livingSavers().size() == 2 && livingSavers()[0] == 0; });
        // Settled: nothing more starts or ends.
        std::this_thread::sleep_for(600ms);
        afterBurst = livingSavers();
        kill(getpid(), SIGTERM);
    });
    testing::internal::CaptureStderr();
    const int status = lead(program);
    const std::string err = testing::internal::GetCapturedStderr();
    changer.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(anySaverLeft());
    // The first monitor's saver ran throughout; the second's and the third's ended.
    EXPECT_EQ(afterChange, (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(readFile(dir / "pid.0"), firstPid);
    const std::string leader = std::to_string(getpid());
    EXPECT_EQ(readFile(dir / "seen.3"), leader + " 3 1024 0 1280 800|cover 1024,0|/s\n");
    EXPECT_EQ(readFile(dir / "seen.4"), leader + " 4 2304 0 640 480|cover 2304,0|/s\n");
    // After the burst: the first saver and one for the monitor that came back, nothing else.
    ASSERT_EQ(afterBurst.size(), 2u);
    EXPECT_EQ(afterBurst[0], 0);
    EXPECT_EQ(readFile(dir / ("seen." + std::to_string(afterBurst[1]))),
              leader + " " + std::to_string(afterBurst[1]) + " -800 100 800 600|cover -800,100|/s\n");
    EXPECT_EQ(monitors.uncovered.front(), threeMonitors[1]);
}

}

namespace {

// News of the layout that has been read already, where waiting on the descriptor would not see
// it, is taken all the same.
TEST_F(SaverGroup, NewsReadAlreadyIsNotLeftWaiting)
{
    const std::string program = saver("while :; do sleep 0.05; done");
    bool followed = false;
    std::thread changer([&] {
        waitForSavers();
        std::vector<Monitor> more = threeMonitors;
        more.push_back({2304, 0, 640, 480});
        std::vector<Monitor> evenMore = more;
        evenMore.push_back({2944, 0, 640, 480});
        monitors.changeWhileReading(evenMore);
        monitors.change(more);
        followed = waitUntil(5s, [&] { return std::filesystem::exists(dir / "pid.4"); });
        kill(getpid(), SIGTERM);
    });
    EXPECT_EQ(lead(program), 0);
    changer.join();
    EXPECT_TRUE(followed) << "the leader waited on news it had read already";
    EXPECT_FALSE(anySaverLeft());
}

}
