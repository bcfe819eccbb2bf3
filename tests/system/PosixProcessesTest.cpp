// Processes on POSIX, with small shell scripts in the savers' place: what a process is started
// with, how its end and what it printed are heard in the one wait, how it is asked to end and
// killed, and that nothing it started outlives this process. What the leader does with them is
// LeaderTest's; here, only that the calls do what they say, and one leader with real processes.
#include "Files.h"
#include "Process.h"
#include "group/SaverGroup.h"
#include "system/posix/PosixProcesses.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// A script in `dir` that runs `body` under /bin/sh.
std::string script(const TempDir& dir, const std::string& name, const std::string& body)
{
    const std::filesystem::path path = dir / name;
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path.string();
}

class PosixProcessesTest : public testing::Test {
protected:
    std::string script(const std::string& name, const std::string& body) const { return ::script(dir, name, body); }

    // Waits up to `limit` for the next event that is not Input.
    ProcessEvent next(std::chrono::milliseconds limit = 10s)
    {
        const Moment deadline = processes.now() + limit;
        while (true) {
            const ProcessEvent event = processes.wait(deadline);
            if (event.kind != ProcessEvent::Kind::Input) {
                return event;
            }
        }
    }

    TempDir dir;
    PosixProcesses processes;
};

// A process is started with its own name, the arguments and the environment given over this
// process's own; its end comes with its status and what it printed on each stream.
TEST_F(PosixProcessesTest, StartsWithTheEnvironmentGivenAndTellsTheEndWithWhatWasPrinted)
{
    ASSERT_TRUE(processes.ready());
    setenv("MOSAICDRIFT_TEST_KEPT", "kept", 1);
    setenv("MOSAICDRIFT_TEST_REPLACED", "old", 1);
    // The shell names itself by the name it was started with.
    const std::string speaks = "echo \"$0|$MOSAICDRIFT_TEST_KEPT|$MOSAICDRIFT_TEST_REPLACED|$PLACE\"\n"
                               "echo 'said on error' >&2\nexit 3";
    const Processes::Started started = processes.start("/bin/sh", {"speaks-by-name", "-c", speaks},
                                                       {{"MOSAICDRIFT_TEST_REPLACED", "new"}, {"PLACE", "here"}});
    ASSERT_GE(started.process, 0) << started.failure;
    const ProcessEvent event = next();
    ASSERT_EQ(event.kind, ProcessEvent::Kind::Ended);
    EXPECT_EQ(event.process, started.process);
    EXPECT_EQ(event.end.status, 3);
    EXPECT_EQ(event.end.signal, 0);
    EXPECT_EQ(event.end.out, "speaks-by-name|kept|new|here\n");
    EXPECT_EQ(event.end.err, "said on error\n");
    unsetenv("MOSAICDRIFT_TEST_KEPT");
    unsetenv("MOSAICDRIFT_TEST_REPLACED");
}

// Asked to end, a process gets SIGTERM; one that ignores it ends only when it is killed; each end
// is told once, with the signal that caused it. A process that prints more than is kept is read
// on (it never blocks on a full pipe); one that leaves a process of its own holding its output
// open is told ended all the same, a moment later.
TEST_F(PosixProcessesTest, AskedToEndOrKilledEachEndIsToldOnce)
{
    const std::string obeys = script("obeys", "trap 'exit 0' TERM\nwhile :; do sleep 0.05; done");
    const std::string ignores = script("ignores", "trap '' TERM\nwhile :; do sleep 0.05; done");
    const std::string chatters = script("chatters", "head -c 300000 /dev/zero | tr '\\0' x\nexit 0");
    const std::string leavesAChild = script("leaves", "sleep 30 &\necho $! > " + (dir / "child").string() + "\nexit 0");
    const int obeying = processes.start(obeys, {"obeys"}, {}).process;
    const int ignoring = processes.start(ignores, {"ignores"}, {}).process;
    std::this_thread::sleep_for(200ms);
    processes.askToEnd(obeying);
    processes.askToEnd(ignoring);
    ProcessEvent event = next();
    ASSERT_EQ(event.kind, ProcessEvent::Kind::Ended);
    EXPECT_EQ(event.process, obeying);
    EXPECT_TRUE(event.end.succeeded());
    EXPECT_EQ(next(300ms).kind, ProcessEvent::Kind::Deadline) << "a process that ignores SIGTERM ended";
    processes.kill(ignoring);
    event = next();
    EXPECT_EQ(event.process, ignoring);
    EXPECT_EQ(event.end.signal, SIGKILL);
    EXPECT_EQ(next(100ms).kind, ProcessEvent::Kind::Deadline) << "an end was told twice";

    const int chattering = processes.start(chatters, {"chatters"}, {}).process;
    event = next();
    EXPECT_EQ(event.process, chattering);
    EXPECT_TRUE(event.end.succeeded());
    EXPECT_EQ(event.end.out.size(), 64u * 1024u);

    const int leaving = processes.start(leavesAChild, {"leaves"}, {}).process;
    const Moment started = processes.now();
    event = next();
    EXPECT_EQ(event.process, leaving);
    EXPECT_LT(processes.now() - started, 5s);
    kill(std::stoi(readFile(dir / "child")), SIGKILL);
}

// SIGTERM, SIGINT and SIGHUP to this process are stop requests; input on a watched descriptor
// wakes the wait.
TEST_F(PosixProcessesTest, StopSignalsAndWatchedInputWakeTheWait)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::thread sender([signal] {
            std::this_thread::sleep_for(50ms);
            kill(getpid(), signal);
        });
        EXPECT_EQ(processes.wait(processes.now() + 5s).kind, ProcessEvent::Kind::Stop) << "signal " << signal;
        sender.join();
    }
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    processes.watch({{pipeEnds[0], false}});
    EXPECT_EQ(processes.wait(processes.now() + 50ms).kind, ProcessEvent::Kind::Deadline);
    ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);
    EXPECT_EQ(processes.wait(processes.now() + 5s).kind, ProcessEvent::Kind::Input);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST_F(PosixProcessesTest, AProgramThatCannotStartSaysWhy)
{
    const Processes::Started started = processes.start((dir / "missing").string(), {"missing"}, {});
    EXPECT_LT(started.process, 0);
    EXPECT_EQ(started.failure, "No such file or directory");
    EXPECT_EQ(processes.wait(processes.now() + 50ms).kind, ProcessEvent::Kind::Deadline);
}

// What this process started dies with it, even when it is killed with SIGKILL.
TEST_F(PosixProcessesTest, NothingStartedOutlivesThisProcess)
{
    const std::string sleeper = script("sleeper", "echo $$ > " + (dir / "pid").string() + "\nexec sleep 60");
    const pid_t starter = fork();
    if (starter == 0) {
        PosixProcesses own;
        own.start(sleeper, {"sleeper"}, {});
        own.wait(Moment::max());
        _exit(0);
    }
    ASSERT_TRUE(waitUntil(10s, [&] { return std::filesystem::exists(dir / "pid") && !readFile(dir / "pid").empty(); }));
    const pid_t started = std::stoi(readFile(dir / "pid"));
    EXPECT_EQ(kill(started, 0), 0);
    kill(starter, SIGKILL);
    waitpid(starter, nullptr, 0);
    EXPECT_TRUE(waitUntil(5s, [&] { return kill(started, 0) != 0; })) << "a process outlived the one that started it";
}

// The leader over real processes: each saver is started with its leader's process id, its
// number, its monitor, its cover's variables and the leader's arguments; the first to end ends
// the others, which leave nothing behind.
TEST(PosixLeader, StartsEachSaverInItsPlace)
{
    const TempDir dir;
    class ListedMonitors final : public Monitors {
    public:
        ListedMonitors() : Monitors({{0, 0, 1024, 768}, {1024, 0, 1280, 1024}, {-800, 100, 800, 600}}) {}
        MonitorPlace cover(std::size_t index) override
        {
            const Monitor& monitor = list()[index];
            return {{{"PLACE", "cover " + std::to_string(monitor.x) + "," + std::to_string(monitor.y)}}, monitor};
        }
    } monitors;
    const std::string record = "set -- \"$MOSAICDRIFT_MONITOR\" \"$@\"\nindex=$(echo \"$1\" | cut -d' ' -f2)\n"
                               "echo \"$MOSAICDRIFT_MONITOR|$PLACE|$2\" > \"" +
                               dir.path().string() +
                               "/seen.$index\"\n"
                               "echo $$ > \"" +
                               dir.path().string() + "/pid.$index\"\n";
    const std::string program = script(dir, "saver", record + "[ \"$index\" = 1 ] || exec sleep 60\nsleep 0.3\nexit 0");
    EXPECT_EQ(leadSavers(monitors, nullptr, program, {program, "/s"}), 0);
    const std::string leader = std::to_string(getpid());
    EXPECT_EQ(readFile(dir / "seen.0"), leader + " 0 0 0 1024 768 1|cover 0,0|/s\n");
    EXPECT_EQ(readFile(dir / "seen.1"), leader + " 1 1024 0 1280 1024 1|cover 1024,0|/s\n");
    EXPECT_EQ(readFile(dir / "seen.2"), leader + " 2 -800 100 800 600 1|cover -800,100|/s\n");
    for (int i = 0; i < 3; ++i) {
        const pid_t saver = std::stoi(readFile(dir / ("pid." + std::to_string(i))));
        EXPECT_NE(kill(saver, 0), 0) << "saver " << i << " outlived its leader";
    }
}

}
