// The saver on a Wayland compositor of its own (sway, headless, with the pixman renderer and no
// X server beside it): it shows the mosaic, ends on a close request or SIGTERM, and lets the
// compositor's idle daemon (swayidle) start it and, by the README's resume line, end it. Sway
// and the programs around it run as the unprivileged user nobody when the test is root.
#include "../Process.h"
#include "InstallWatcher.h"
#include "e2e/TileCheck.h"
#include "e2e/VirtualDisplay.h"
#include "launcher/DefaultConfig.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int width = 320;
constexpr int height = 240;

// An output of sway's: its mode, and how it is scaled and turned.
struct Output {
    int width;
    int height;
    double scale = 1;
    int turn = 0;
    // Its refresh rate; 0 for the compositor's own.
    int refreshHz = 0;

    bool sideways() const { return turn == 90 || turn == 270; }
    // Its size in the output's own pixels, as grim shows it.
    int across() const { return sideways() ? height : width; }
    int down() const { return sideways() ? width : height; }
    // Its width in the layout.
    int layoutWidth() const { return static_cast<int>(across() / scale); }
};

// A headless sway of the test's own, with its outputs side by side from the left, and Xwayland
// when asked for.
class OnSway : public testing::Test {
protected:
    OnSway() : OnSway({{width, height}}, false) {}

    OnSway(std::vector<Output> outputs, bool xwayland) : outputs(std::move(outputs))
    {
        std::filesystem::create_directories(dir / "saver");
        std::filesystem::create_directories(runtime());
        std::filesystem::create_directories(dir / "home");
        std::filesystem::copy_file(MOSAICDRIFT_EXE, program());
        writeFile(dir / "saver" / "mosaicDrift.conf", "xRes = " + std::to_string(width) +
                                                          "\nyRes = " + std::to_string(height) +
                                                          "\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\n");
        std::string config = xwayland ? "xwayland enable\n" : "xwayland disable\n";
        int left = 0;
        for (std::size_t i = 0; i < this->outputs.size(); ++i) {
            const Output& output = this->outputs[i];
            std::ostringstream scale;
            scale << output.scale;
            config += "output " + outputName(i) + " resolution " + std::to_string(output.width) + "x" +
                      std::to_string(output.height) +
                      (output.refreshHz != 0 ? "@" + std::to_string(output.refreshHz) + "Hz" : std::string()) +
                      " position " + std::to_string(left) + " 0 scale " + scale.str() + " transform " +
                      (output.turn == 0 ? std::string("normal") : std::to_string(output.turn)) +
                      " bg #000000 solid_color\n";
            left += output.layoutWidth();
        }
        writeFile(dir / "sway.conf", config + "default_border none\n");
        std::filesystem::permissions(runtime(), std::filesystem::perms(0700));
        handToUnprivileged(runtime());
        handToUnprivileged(dir / "home");
        // The savers run as that user, from a folder of the user's own that keeps their
        // configuration.
        handToUnprivileged(dir / "saver");
        Environment serverEnvironment = base();
        serverEnvironment.set("WLR_BACKENDS", "headless")
            .set("WLR_HEADLESS_OUTPUTS", std::to_string(this->outputs.size()))
            .set("WLR_LIBINPUT_NO_DEVICES", "1")
            .set("WLR_RENDERER", "pixman");
        compositor = std::make_unique<Process>(asUnprivileged({"sway", "-c", (dir / "sway.conf").string()}),
                                               serverEnvironment, dir.path());
        // Its start takes what a busy machine gives it; the wait ends at its socket.
        waitUntil(
            30s, [&] { return std::filesystem::exists(runtime() / "wayland-1"); }, 50ms);
    }

    // Nothing the saver does may end the compositor (Debian 12's sway crashes on some clients'
    // mistakes).
    ~OnSway() override
    {
        const bool ended = !compositor->running();
        kill(compositor->pid(), SIGTERM);
        const ProcessResult result = compositor->wait(10s);
        EXPECT_FALSE(ended) << "sway ended while the test ran, with status " << result.status << ":\n"
                            << result.err.substr(result.err.size() > 4000 ? result.err.size() - 4000 : 0);
    }

    static std::string outputName(std::size_t index) { return "HEADLESS-" + std::to_string(index + 1); }
    std::filesystem::path runtime() const { return dir / "run"; }
    std::filesystem::path program() const { return dir / "saver" / "mosaicDrift"; }

    Environment base() const
    {
        Environment environment = Environment::current();
        environment.unset("DISPLAY")
            .unset("SDL_VIDEODRIVER")
            .unset("DBUS_SESSION_BUS_ADDRESS")
            .set("HOME", (dir / "home").string())
            .set("XDG_RUNTIME_DIR", runtime().string());
        return environment;
    }

    // The idle watcher beside the saver, with a delay of 2 s, on `bus` (the unprivileged user's).
    std::unique_ptr<Process> startIdleWatcher(const TestBus& bus)
    {
        std::filesystem::copy_file(MOSAICDRIFT_IDLE_EXE, dir / "saver" / "mosaicDrift-idle");
        writeFile(dir / "saver" / "mosaicDrift.conf", readFile(dir / "saver" / "mosaicDrift.conf") + "idleDelay = 2\n");
        Environment environment = client();
        environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address)
            .set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
        return std::make_unique<Process>(asUnprivileged({(dir / "saver" / "mosaicDrift-idle").string()}), environment,
                                         dir.path());
    }

    // A client of the compositor, such as the saver with the Wayland driver, or swaymsg.
    Environment client() const
    {
        Environment environment = base();
        environment.set("WAYLAND_DISPLAY", "wayland-1").set("SDL_VIDEODRIVER", "wayland");
        for (const auto& entry : std::filesystem::directory_iterator(runtime())) {
            if (entry.path().filename().string().starts_with("sway-ipc.")) {
                environment.set("SWAYSOCK", entry.path().string());
            }
        }
        return environment;
    }

    // A client of sway's Xwayland, which sway starts when the first one comes: the display is
    // the one sway gives the programs it starts.
    Environment x11Client() const
    {
        const std::filesystem::path said = runtime() / "display";
        const ProcessResult asked = run({"swaymsg", "exec", "echo $DISPLAY > " + said.string()});
        EXPECT_EQ(asked.status, 0) << asked.out << asked.err;
        EXPECT_TRUE(waitUntil(
            30s, [&] { return std::filesystem::exists(said) && !readFile(said).empty(); }, 50ms))
            << "sway ran nothing it was told to";
        std::string display = readFile(said);
        EXPECT_TRUE(display.starts_with(":")) << "sway's programs get no X display: \"" << display << "\"";
        display.erase(display.find_last_not_of('\n') + 1);
        Environment environment = base();
        environment.set("DISPLAY", display);
        return environment;
    }

    ProcessResult run(const std::vector<std::string>& command) const
    {
        return runProcess(asUnprivileged(command), client(), dir.path(), 20s);
    }

    // One output's picture.
    VirtualDisplay::Picture screenshot(std::size_t output = 0) const
    {
        const std::string shot = (runtime() / "shot.png").string();
        run({"grim", "-o", outputName(output), shot});
        const ProcessResult rgb =
            runProcess({"convert", shot, "-depth", "8", "rgb:-"}, Environment::current(), dir.path());
        return VirtualDisplay::Picture{outputs[output].across(), outputs[output].down(),
                                       std::vector<unsigned char>(rgb.out.begin(), rgb.out.end())};
    }

    // Waits for colour on every output, and says what it saw when none came. The savers start at
    // a saver's niceness and sway starts Xwayland when the first X client comes: on a busy
    // machine that takes what the machine gives them, so the wait is long; it ends at the colour.
    testing::AssertionResult colourOnEveryOutput() const
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (std::size_t output = 0; output < outputs.size(); ++output) {
            VirtualDisplay::Picture picture;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const bool shows = waitUntil(
                std::max(left, std::chrono::milliseconds(0)),
                [&] {
                    picture = screenshot(output);
                    return picture.rgb.size() == static_cast<std::size_t>(picture.width) * picture.height * 3 &&
                           picture.showsColour();
                },
                100ms);
            if (!shows) {
                return testing::AssertionFailure()
                       << "no colour on output " << output << ": its shot had " << picture.rgb.size() << " bytes of "
                       << picture.width * picture.height * 3 << ", " << runningProgram(program()).size()
                       << " of the program's processes ran";
            }
        }
        return testing::AssertionSuccess();
    }

    // Waits for the saver's view in the compositor's tree and for its colours on the outputs.
    testing::AssertionResult colourShows() const
    {
        waitUntil(
            10s,
            [&] {
                return run({"swaymsg", "-t", "get_tree"}).out.find("\"app_id\": \"mosaicDrift\"") != std::string::npos;
            },
            100ms);
        return colourOnEveryOutput();
    }

    // The README's `pkill -TERM -x mosaicDrift`, for this test's saver alone: the tests beside it
    // run savers of the same name as the same user, which a user's own line would end as well.
    std::string startLine() const { return program().string() + " /s"; }
    std::string pkillLine() const { return "pkill -TERM -x -f '" + startLine() + "'"; }

    // The README's swayidle line: its timeout starts the saver (one process for each output, and
    // the leader when there are several), and activity runs its resume line, which ends it all.
    void idleStartsItAndResumeEndsIt(std::size_t processes)
    {
        Process idle(asUnprivileged({"swayidle", "-d", "timeout", "2", startLine(), "resume", pkillLine()}), client(),
                     dir.path());
        waitUntil(10s, [&] { return runningProgram(program()).size() == processes; });
        ASSERT_EQ(runningProgram(program()).size(), processes);
        ASSERT_TRUE(colourShows());
        // Idle goes on while the saver runs: nothing resumes until the user comes back.
        std::this_thread::sleep_for(1500ms);
        ASSERT_EQ(runningProgram(program()).size(), processes);
        // A key from a new virtual keyboard; the seat needs a moment to take it.
        run({"wtype", "-s", "500", "x"});
        waitUntil(2s, [&] { return runningProgram(program()).empty(); });
        EXPECT_TRUE(runningProgram(program()).empty());
        kill(idle.pid(), SIGTERM);
        const ProcessResult log = idle.wait(5s);
        EXPECT_NE(log.err.find("Cmd exec " + startLine()), std::string::npos) << log.err;
        EXPECT_NE(log.err.find("Cmd exec " + pkillLine()), std::string::npos) << log.err;
        run({"sh", "-c", pkillLine()});
    }

    // SIGTERM to the started process ends every saver with status 0; SIGKILL to it leaves none
    // after a second.
    void stopsEndAll(const Environment& environment)
    {
        for (const int signal : {SIGTERM, SIGKILL}) {
            Process saver(asUnprivileged({program().string(), "/s"}), environment, dir.path());
            ASSERT_TRUE(colourOnEveryOutput()) << "signal " << signal;
            ASSERT_EQ(runningProgram(program()).size(), outputs.size() + 1) << "signal " << signal;
            kill(saver.pid(), signal);
            const ProcessResult result = saver.wait(5s);
            EXPECT_EQ(result.status, signal == SIGTERM ? 0 : 128 + SIGKILL) << "signal " << signal << "\n"
                                                                            << result.err;
            EXPECT_TRUE(waitUntil(1s, [&] { return runningProgram(program()).empty(); }))
                << "signal " << signal << ": a saver outlived the started process";
        }
    }

    // Creates an output while sway runs, of the given size, right of the others.
    void createOutput(Output output)
    {
        int left = 0;
        for (const Output& before : outputs) {
            left += before.width;
        }
        outputs.push_back(output);
        run({"swaymsg", "create_output"});
        run({"swaymsg", "output", outputName(outputs.size() - 1), "resolution",
             std::to_string(output.width) + "x" + std::to_string(output.height), "position", std::to_string(left),
             "0"});
    }

    // Waits until the output shows the mosaic's tiles, and checks them. The savers start at a
    // saver's niceness, which a busy machine starves: the wait is long, and ends at the tiles.
    void expectMosaicOn(std::size_t output) const
    {
        VirtualDisplay::Picture shot;
        const bool tiled = waitUntil(
            30s,
            [&] {
                shot = screenshot(output);
                return shot.rgb.size() == static_cast<std::size_t>(shot.width) * shot.height * 3 &&
                       tileFault(shot, 15, 20).empty();
            },
            100ms);
        EXPECT_TRUE(tiled) << outputName(output) << " shows no mosaic";
        if (tiled) {
            expectTiles(shot, 15, 20);
        }
    }

    TempDir dir{Reach::AnyUser};
    std::vector<Output> outputs;
    std::unique_ptr<Process> compositor;
};

TEST_F(OnSway, ShowsTheMosaicAndEndsOnACloseRequestOrSigterm)
{
    for (const bool closeRequest : {true, false}) {
        Process saver(asUnprivileged({program().string(), "/s"}), client(), dir.path());
        ASSERT_TRUE(colourShows()) << "close request " << closeRequest;
        std::this_thread::sleep_for(300ms);
        // No idle inhibitor: the compositor's idle timers, and the display's sleep, go on.
        const std::string tree = run({"swaymsg", "-t", "get_tree"}).out;
        EXPECT_NE(tree.find("\"inhibit_idle\": false"), std::string::npos) << tree;
        EXPECT_EQ(tree.find("\"inhibit_idle\": true"), std::string::npos) << tree;
        if (closeRequest) {
            expectTiles(screenshot(), 15, 20);
            run({"swaymsg", "kill"});
        } else {
            kill(saver.pid(), SIGTERM);
        }
        const ProcessResult result = saver.wait(5s);
        EXPECT_FALSE(result.timedOut) << "close request " << closeRequest;
        EXPECT_EQ(result.status, 0) << "close request " << closeRequest << "\n" << result.err;
    }
}

// Every frame the saver draws is committed to the compositor as one of its own, at the output
// sizes of common monitors: counted in what the saver asks of the compositor (WAYLAND_DEBUG's
// wl_surface.commit requests, of its busiest surface) beside the frames it drew (the probe that
// notes each frame it hands the runtime). The runtime on SDL2 would commit every other frame.
void PrintTo(const Output& output, std::ostream* out) { *out << output.width << " x " << output.height; }

class OnSwayOfOneSize : public OnSway, public testing::WithParamInterface<Output> {
protected:
    OnSwayOfOneSize() : OnSway({GetParam()}, false) {}
};

INSTANTIATE_TEST_SUITE_P(Sizes, OnSwayOfOneSize, testing::Values(Output{1024, 768}, Output{1920, 1080}),
                         [](const testing::TestParamInfo<Output>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_P(OnSwayOfOneSize, EveryFrameDrawnIsCommittedAsOneOfItsOwn)
{
    writeFile(dir / "saver" / "mosaicDrift.conf",
              "xRes = 1024\nyRes = 768\nbpp = 32\nrows = 48\ncols = 64\nspeed = 100\n");
    std::filesystem::copy_file(FRAME_PROBE, dir / "saver" / "frame_probe.so");
    const std::filesystem::path drawnLog = dir / "run" / "frames";
    const std::filesystem::path requests = dir / "run" / "requests";
    Environment environment = client();
    environment.set("LD_PRELOAD", (dir / "saver" / "frame_probe.so").string())
        .set("FRAME_PROBE_LOG", drawnLog.string())
        .set("WAYLAND_DEBUG", "client");
    Process saver(asUnprivileged({"sh", "-c", "exec \"$0\" /s 2>\"$1\"", program().string(), requests.string()}),
                  environment, dir.path());
    ASSERT_TRUE(colourOnEveryOutput());
    std::this_thread::sleep_for(3s);
    kill(saver.pid(), SIGTERM);
    EXPECT_EQ(saver.wait(5s).status, 0);

    std::istringstream drawnLines(readFile(drawnLog));
    const auto drawn = std::count(std::istreambuf_iterator<char>(drawnLines), {}, '\n');
    std::map<std::string, long> commits;
    std::istringstream lines(readFile(requests));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t request = line.find("-> wl_surface@");
        if (request != std::string::npos && line.find(".commit()", request) != std::string::npos) {
            ++commits[line.substr(request, line.find('.', request) - request)];
        }
    }
    long committed = 0;
    for (const auto& [surface, count] : commits) {
        committed = std::max(committed, count);
    }
    ASSERT_GT(drawn, 60) << "the saver drew almost nothing";
    EXPECT_GE(static_cast<double>(committed), 0.95 * static_cast<double>(drawn))
        << drawn << " frames drawn, " << committed << " committed";
    EXPECT_LE(committed, drawn + 5) << "more frames committed than drawn";
}

TEST_F(OnSway, SwayidleStartsItAndItsResumeLineEndsIt) { idleStartsItAndResumeEndsIt(1); }

// The README's swayidle line that ends the saver when the outputs go off: the saver is gone at
// that timeout, with nobody there to press a key (sway's virtual outputs stay on: Debian 12's
// wlroots cannot turn them off, so only the saver's end is seen).
TEST_F(OnSway, SwayidlesDisplayOffLineEndsIt)
{
    const std::string off = pkillLine() + "; swaymsg \"output * dpms off\"";
    Process idle(asUnprivileged({"swayidle", "-d", "timeout", "1", startLine(), "resume", pkillLine(), "timeout", "3",
                                 off, "resume", "swaymsg \"output * dpms on\""}),
                 client(), dir.path());
    EXPECT_TRUE(waitUntil(5s, [&] { return runningProgram(program()).size() == 1; }));
    EXPECT_TRUE(waitUntil(5s, [&] { return runningProgram(program()).empty(); }))
        << "the saver went on with the outputs off";
    kill(idle.pid(), SIGTERM);
    const ProcessResult log = idle.wait(5s);
    EXPECT_NE(log.err.find("Cmd exec " + off), std::string::npos) << log.err;
}

// The idle watcher instead of swayidle, through sway's org_kde_kwin_idle, on a session bus of
// the unprivileged user's own.
TEST_F(OnSway, TheIdleWatcherStartsItAndAKeyEndsIt)
{
    TestBus bus(runtime() / "bus", asUnprivileged({}));
    ASSERT_TRUE(bus.ready);
    const std::unique_ptr<Process> watcher = startIdleWatcher(bus);
    waitUntil(10s, [&] { return runningProgram(program()).size() == 1; });
    ASSERT_EQ(runningProgram(program()).size(), 1u);
    ASSERT_TRUE(colourShows());
    run({"wtype", "-s", "500", "x"});
    waitUntil(3s, [&] { return runningProgram(program()).empty(); });
    EXPECT_TRUE(runningProgram(program()).empty());
    kill(watcher->pid(), SIGTERM);
    const ProcessResult result = watcher->wait(10s);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("org_kde_kwin_idle"), std::string::npos) << result.err;
}

// Two outputs of different sizes. Natively on Wayland, the saver covers each with a full-screen
// saver of its own at the output's size; a key on the output that has the keyboard ends them all.
// A compositor with a seat and no output at all: the saver says so and ends, and the
// compositor stays.
class OnNoOutput : public OnSway {
protected:
    OnNoOutput() : OnSway({}, false) {}
};

TEST_F(OnNoOutput, TheSaverSaysThereIsNoneAndEnds)
{
    Process saver(asUnprivileged({program().string(), "/s"}), client(), dir.path());
    const ProcessResult result = saver.wait(10s);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("mosaicDrift: the display wayland-1 named by WAYLAND_DISPLAY offers no output to show "
                              "the saver on\n"),
              std::string::npos)
        << result.err;
}

class OnTwoOutputs : public OnSway {
protected:
    OnTwoOutputs() : OnSway({{640, 480}, {800, 600}}, false) {}
};

// The same outputs seen by X11 clients through sway's Xwayland: the saver's own windows cover
// them, whatever the window manager would do with a full-screen window.
class OnTwoOutputsOfXwayland : public OnSway {
protected:
    OnTwoOutputsOfXwayland() : OnSway({{640, 480}, {800, 600}}, true) {}
};

// Outputs of two refresh rates seen through Xwayland, whose RandR modes carry them: each output's
// saver keeps its own output's pace.
class OnOutputsOfTwoRates : public OnSway {
protected:
    OnOutputsOfTwoRates() : OnSway({{640, 480, 1, 0, 20}, {800, 600, 1, 0, 60}}, true) {}
};

TEST_F(OnTwoOutputs, EachOutputShowsAMosaicOfItsOwnAndAKeyEndsAll)
{
    Process saver(asUnprivileged({program().string(), "/s"}), client(), dir.path());
    ASSERT_TRUE(colourShows());
    EXPECT_EQ(runningProgram(program()).size(), 3u);
    const VirtualDisplay::Picture first = screenshot(0);
    const VirtualDisplay::Picture second = screenshot(1);
    expectTiles(first, 15, 20);
    expectTiles(second, 15, 20);
    run({"wtype", "-s", "500", "x"});
    const ProcessResult result = saver.wait(5s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(waitUntil(1s, [&] { return runningProgram(program()).empty(); }));
}

TEST_F(OnTwoOutputs, StartedThriceOneCoversAndOneKeyEndsAll)
{
    startedThriceOneCoversAndOneKeyEndsAll(
        {[&] {
             return std::make_unique<Process>(asUnprivileged({program().string(), "/s"}), client(), dir.path());
         },
         [&] { ASSERT_TRUE(colourShows()); },
         [&] {
             run({"wtype", "-s", "500", "x"});
         },
         program()});
}

TEST_F(OnTwoOutputs, SwayidleStartsItAndItsResumeLineEndsIt) { idleStartsItAndResumeEndsIt(3); }

TEST_F(OnTwoOutputsOfXwayland, EachOutputShowsAMosaicOfItsOwn)
{
    Process saver(asUnprivileged({program().string(), "/s"}), x11Client(), dir.path());
    ASSERT_TRUE(colourOnEveryOutput());
    EXPECT_EQ(runningProgram(program()).size(), 3u);
    expectTiles(screenshot(0), 15, 20);
    expectTiles(screenshot(1), 15, 20);
    kill(saver.pid(), SIGTERM);
    EXPECT_EQ(saver.wait(5s).status, 0);
}

TEST_F(OnTwoOutputs, SigtermEndsAllAndSigkillLeavesNone) { stopsEndAll(client()); }

TEST_F(OnTwoOutputsOfXwayland, SigtermEndsAllAndSigkillLeavesNone) { stopsEndAll(x11Client()); }

// The frames each saver shows in its cover window over the same three seconds, counted from the
// server's news of drawing, which a busy machine can only lower: no more than its own output's
// rate allows (a refresh at each end, and a tenth for the clocks), and on the faster output more
// than the slower one's pace would allow, which needs only 23 of its 60 frames a second.
TEST_F(OnOutputsOfTwoRates, EachSaverKeepsItsOwnOutputsPace)
{
    const Environment x11 = x11Client();
    Process saver(asUnprivileged({program().string(), "/s"}), x11, dir.path());
    ASSERT_TRUE(colourOnEveryOutput());
    const std::string found =
        runProcess(asUnprivileged({"xdotool", "search", "--name", "^mosaicDrift$"}), x11, dir.path()).out;
    std::istringstream ids(found);
    const std::filesystem::path counter = dir / "frame_count.py";
    std::filesystem::copy_file(FRAME_COUNT, counter);
    std::map<int, std::unique_ptr<Process>> counts;
    for (std::string id; std::getline(ids, id);) {
        const std::string geometry =
            runProcess(asUnprivileged({"xdotool", "getwindowgeometry", id}), x11, dir.path()).out;
        const int left = geometry.find("Position: 0,") != std::string::npos ? 0 : 640;
        counts[left] = std::make_unique<Process>(asUnprivileged({counter.string(), "3", id}), x11, dir.path());
    }
    ASSERT_EQ(counts.size(), 2u) << "the covers: " << found;
    const auto frames = [&](int left) {
        const ProcessResult counted = counts[left]->wait(20s);
        EXPECT_EQ(counted.status, 0) << counted.err;
        return std::atoi(counted.out.c_str());
    };
    const int slower = frames(0);
    const int faster = frames(640);
    const int slowerMost = 20 * 3 * 11 / 10 + 2;
    EXPECT_LE(slower, slowerMost) << "the output of 20 Hz";
    EXPECT_GE(slower, 5) << "the output of 20 Hz";
    EXPECT_LE(faster, 60 * 3 * 11 / 10 + 2) << "the output of 60 Hz";
    EXPECT_GT(faster, slowerMost) << "the output of 60 Hz is held to the other's pace";
    kill(saver.pid(), SIGTERM);
    EXPECT_EQ(saver.wait(5s).status, 0);
}

// Outputs that come and move while the saver runs: one created is covered at its size, natively
// and through Xwayland, the savers of the others untouched; one moved is covered where it is
// now by a new saver, the others untouched; SIGTERM then ends everything with status 0. (This
// sway's headless outputs cannot be disabled: "Failed to commit output".)
class OnChangingOutputs : public OnSway {
protected:
    OnChangingOutputs() : OnSway({{640, 480}, {800, 600}}, true) {}
    OnChangingOutputs(std::vector<Output> outputs, bool xwayland) : OnSway(std::move(outputs), xwayland) {}

    std::vector<pid_t> processes() const
    {
        std::vector<pid_t> running = runningProgram(program());
        std::sort(running.begin(), running.end());
        return running;
    }

    // How many of `these` processes are among `those`.
    static std::size_t kept(const std::vector<pid_t>& these, const std::vector<pid_t>& those)
    {
        std::vector<pid_t> both;
        std::set_intersection(these.begin(), these.end(), those.begin(), those.end(), std::back_inserter(both));
        return both.size();
    }

    void outputsComeAndMove(const Environment& environment, bool movedIsReplaced)
    {
        Process saver(asUnprivileged({program().string(), "/s"}), environment, dir.path());
        ASSERT_TRUE(colourOnEveryOutput());
        ASSERT_EQ(runningProgram(program()).size(), 3u);
        const std::vector<pid_t> atStart = processes();

        createOutput({480, 360});
        expectMosaicOn(2);
        EXPECT_TRUE(waitUntil(5s, [&] { return runningProgram(program()).size() == 4u; }));
        const std::vector<pid_t> created = processes();
        EXPECT_EQ(kept(atStart, created), 3u) << "a saver of an output that did not change was started again";

        // Natively the moved output's saver goes with it (the compositor tells its clients no
        // place); on X11 its cover is put where the output is now.
        const std::size_t untouched = movedIsReplaced ? 3u : 4u;
        run({"swaymsg", "output", outputName(1), "position", "2000", "0"});
        EXPECT_TRUE(waitUntil(5s, [&] { return kept(created, processes()) == untouched && processes().size() == 4u; }));
        expectMosaicOn(0);
        expectMosaicOn(1);
        expectMosaicOn(2);
        EXPECT_EQ(kept(created, processes()), untouched);
        EXPECT_EQ(processes().size(), 4u);

        kill(saver.pid(), SIGTERM);
        const ProcessResult result = saver.wait(5s);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(waitUntil(1s, [&] { return runningProgram(program()).empty(); }));
    }
};

TEST_F(OnChangingOutputs, OneCreatedOrMovedIsCoveredTheOthersUntouched) { outputsComeAndMove(client(), false); }

TEST_F(OnChangingOutputs, ThroughXwaylandOneCreatedOrMovedIsCoveredTheOthersUntouched)
{
    outputsComeAndMove(x11Client(), true);
}

// Two outputs of the same size, which Wayland tells at the same place: when one is resized,
// its saver alone is started again, and the other output stays covered by its own.
class OnTwoOutputsOfOneSize : public OnChangingOutputs {
protected:
    OnTwoOutputsOfOneSize() : OnChangingOutputs({{640, 480}, {640, 480}}, false) {}
};

TEST_F(OnTwoOutputsOfOneSize, OneResizedIsCoveredAndTheOtherKeepsItsSaver)
{
    Process saver(asUnprivileged({program().string(), "/s"}), client(), dir.path());
    ASSERT_TRUE(colourOnEveryOutput());
    ASSERT_TRUE(waitUntil(5s, [&] { return runningProgram(program()).size() == 3u; }));
    const std::vector<pid_t> before = processes();
    for (const std::size_t resized : {0u, 1u}) {
        outputs[resized] = {480, 360};
        run({"swaymsg", "output", outputName(resized), "resolution", "480x360"});
        EXPECT_TRUE(
            waitUntil(5s, [&] { return kept(before, processes()) == 2u - resized && processes().size() == 3u; }))
            << outputName(resized) << " resized";
        expectMosaicOn(0);
        expectMosaicOn(1);
    }
    kill(saver.pid(), SIGTERM);
    EXPECT_EQ(saver.wait(5s).status, 0);
    EXPECT_TRUE(waitUntil(1s, [&] { return runningProgram(program()).empty(); }));
}

// Outputs of different scales side by side, in either order, a fractional scale, and a turned
// output beside a scaled one, natively and through Xwayland: each output's saver draws at the
// output's own size, sharp and edge to edge, tile by tile on the output's own pixels. Each
// layout is started twice: what went wrong here came and went from one start to the next.
struct ScaledLayout {
    const char* name;
    std::vector<Output> outputs;
    bool xwayland;
};

void PrintTo(const ScaledLayout& layout, std::ostream* out) { *out << layout.name; }

class OnScaledOutputs : public OnSway, public testing::WithParamInterface<ScaledLayout> {
protected:
    OnScaledOutputs() : OnSway(GetParam().outputs, GetParam().xwayland) {}

    Environment started() const { return GetParam().xwayland ? x11Client() : client(); }
};

INSTANTIATE_TEST_SUITE_P(Layouts, OnScaledOutputs,
                         testing::Values(ScaledLayout{"OneBesideTwo", {{800, 600, 1}, {800, 600, 2}}, false},
                                         ScaledLayout{"TwoBesideOne", {{800, 600, 2}, {800, 600, 1}}, false},
                                         ScaledLayout{"OneBesideOneAndAHalf", {{800, 600, 1}, {960, 720, 1.5}}, false},
                                         ScaledLayout{"TurnedBesideTwo", {{800, 600, 1, 90}, {800, 600, 2}}, false},
                                         ScaledLayout{
                                             "OneBesideTwoThroughXwayland", {{800, 600, 1}, {800, 600, 2}}, true}),
                         [](const testing::TestParamInfo<ScaledLayout>& info) { return std::string(info.param.name); });

TEST_P(OnScaledOutputs, EachOutputShowsItsMosaicAtItsOwnSizeAndScale)
{
    for (int start = 1; start <= 2; ++start) {
        Process saver(asUnprivileged({program().string(), "/s"}), started(), dir.path());
        ASSERT_TRUE(waitUntil(10s, [&] { return runningProgram(program()).size() == 3u; })) << "start " << start;
        expectMosaicOn(0);
        expectMosaicOn(1);
        // And it stays so.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(tileFault(screenshot(0), 15, 20), "") << outputName(0) << ", start " << start;
        EXPECT_EQ(tileFault(screenshot(1), 15, 20), "") << outputName(1) << ", start " << start;
        kill(saver.pid(), SIGTERM);
        const ProcessResult result = saver.wait(5s);
        EXPECT_EQ(result.status, 0) << "start " << start << "\n" << result.err;
        EXPECT_TRUE(waitUntil(2s, [&] { return runningProgram(program()).empty(); }));
    }
}

// An output whose scale changes while the saver runs gets a saver at its new size and scale; the
// other output's saver runs on.
class OnOutputsThatScale : public OnChangingOutputs {
protected:
    OnOutputsThatScale() : OnChangingOutputs({{800, 600}, {800, 600}}, false) {}
};

TEST_F(OnOutputsThatScale, AnOutputScaledWhileItRunsIsCoveredAtItsNewScale)
{
    Process saver(asUnprivileged({program().string(), "/s"}), client(), dir.path());
    ASSERT_TRUE(waitUntil(10s, [&] { return runningProgram(program()).size() == 3u; }));
    expectMosaicOn(0);
    expectMosaicOn(1);
    const std::vector<pid_t> before = processes();
    for (const double scale : {2.0, 1.0}) {
        outputs[0].scale = scale;
        run({"swaymsg", "output", outputName(0), "scale", scale == 2.0 ? "2" : "1"});
        EXPECT_TRUE(waitUntil(
            5s, [&] { return !std::includes(before.begin(), before.end(), processes().begin(), processes().end()); }));
        EXPECT_TRUE(waitUntil(5s, [&] { return processes().size() == 3u; }));
        expectMosaicOn(0);
        expectMosaicOn(1);
        EXPECT_EQ(kept(before, processes()), 2u) << "the other output's saver was started again";
    }
    kill(saver.pid(), SIGTERM);
    const ProcessResult result = saver.wait(5s);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

// The default file's 1024 x 768 on an output of 1920 x 1080, at scale 1, 2 and 1.5: the one saver
// fills the output at the output's own pixels, each tile one colour edge to edge, nothing scaled
// by the runtime or the compositor.
class OnALargerOutput : public OnSway, public testing::WithParamInterface<double> {
protected:
    OnALargerOutput() : OnSway({{1920, 1080, GetParam()}}, false)
    {
        writeFile(dir / "saver" / "mosaicDrift.conf", std::string(defaultConfigText));
    }
};

INSTANTIATE_TEST_SUITE_P(Scales, OnALargerOutput, testing::Values(1.0, 2.0, 1.5),
                         [](const testing::TestParamInfo<double>& info) {
                             return info.param == 1.0   ? std::string("One")
                                    : info.param == 2.0 ? std::string("Two")
                                                        : std::string("OneAndAHalf");
                         });

TEST_P(OnALargerOutput, TheDefaultFileFillsItAtItsOwnPixels)
{
    Process saver(asUnprivileged({program().string(), "/s"}), client(), dir.path());
    ASSERT_TRUE(colourShows());
    EXPECT_EQ(runningProgram(program()).size(), 1u);
    VirtualDisplay::Picture shot;
    EXPECT_TRUE(waitUntil(
        10s, [&] { return tileFault(shot = screenshot(), 48, 64).empty(); }, 200ms))
        << tileFault(shot, 48, 64);
    kill(saver.pid(), SIGTERM);
    EXPECT_EQ(saver.wait(5s).status, 0);
}

// One output at the start is one saver in one process; a second created while it runs is
// covered too.
TEST_F(OnSway, ASecondOutputCreatedWhileItRunsIsCoveredToo)
{
    Process saver(asUnprivileged({program().string(), "/s"}), client(), dir.path());
    ASSERT_TRUE(colourShows());
    EXPECT_EQ(runningProgram(program()).size(), 1u);
    createOutput({400, 300});
    expectMosaicOn(1);
    expectMosaicOn(0);
    kill(saver.pid(), SIGTERM);
    EXPECT_EQ(saver.wait(5s).status, 0);
    EXPECT_TRUE(waitUntil(1s, [&] { return runningProgram(program()).empty(); }));
}

}
