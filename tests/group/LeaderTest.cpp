// The leader's policy on a clock of the test's own: savers that end, fail, linger or cannot
// start, monitors that come and go, stop requests and keys, each a scenario of what happens
// when, with what the leader does in reply and the status it ends with.
#include "group/Follower.h"
#include "group/DisplayClaim.h"
#include "group/Leader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// The name is left out, so outputOne and outputTwo both read "1024x768+0+0" in the log and are
// told apart there by the savers' numbers alone.
std::string describe(const Monitor& monitor)
{
    return std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + "+" + std::to_string(monitor.x) +
           "+" + std::to_string(monitor.y);
}

// What happens at a moment, in milliseconds from the start.
struct Happening {
    enum class What {
        // The saver numbered `saver` ends on its own with `end`.
        SaverEnds,
        // The program is asked to stop (a signal).
        Stop,
        // A key reaches the covers.
        Key,
        // The monitors become `layout`; with `news`, the display tells of it.
        Layout,
    };
    int at = 0;
    What what = What::Stop;
    // The number from the saver's share, not the process handle that start() returns. It stays -1
    // for happenings that concern no saver.
    int saver = -1;
    ProcessEnd end;
    std::vector<Monitor> layout;
    bool news = true;
};

// Without an `end` the saver ends cleanly: status 0, no signal and no output.
Happening ends(int at, int saver, ProcessEnd end = {})
{
    return {at, Happening::What::SaverEnds, saver, std::move(end), {}};
}
Happening stop(int at) { return {at, Happening::What::Stop, -1, {}, {}}; }
Happening key(int at) { return {at, Happening::What::Key, -1, {}, {}}; }
// With `news` false the monitors change but listen() reports nothing, so the leader can find out
// only by reading the list again.
Happening layout(int at, std::vector<Monitor> monitors, bool news = true)
{
    return {at, Happening::What::Layout, -1, {}, std::move(monitors), news};
}

// How a saver answers when it is asked to end: at once, with a failure that must go unheard,
// or not at all (then only a kill ends it).
enum class Answer { Ends, EndsFailing, Ignores };

// The display's monitors, as the script sets them.
class ScriptedMonitors final : public Monitors {
public:
    // The base class is initialised before the members, so it copies `monitors` before the last
    // initialiser moves from it. The leader's list and the display's true state therefore start
    // out equal.
    ScriptedMonitors(std::vector<Monitor> monitors, std::vector<std::string>& log, std::function<int()> clock)
        : Monitors(monitors), log(log), clock(std::move(clock)), current(std::move(monitors))
    {
    }

    // The place comes from list(), the monitors as last read, and not from `current`, which may
    // already have moved on.
    MonitorPlace cover(std::size_t index) override { return {{{"PLACE", describe(list()[index])}}, list()[index]}; }
    void uncover(const Monitor& monitor) override { note("uncover " + describe(monitor)); }
    Heard listen() override
    {
        // Listening empties both the queue mark and what was heard, so each piece of news is
        // handed over once. A second call with nothing new in between returns an empty Heard.
        readAlready = false;
        return std::exchange(heard, {});
    }
    // True from a refresh() that read news along with its answer until the next listen(). No event
    // from wait() announces such news, so the leader has to ask here before it waits.
    bool queued() const override { return readAlready; }
    bool refresh() override
    {
        // The list is replaced before the change read along is put in place. This call thus yields
        // the older layout, and the newer one shows at the next refresh(); the other way round,
        // the news would tell of a change already taken.
        const bool changed = replace(current);
        if (readAlong) {
            // The exchange disarms the change, so it comes with one refresh() and not with those
            // after it.
            current = *std::exchange(readAlong, std::nullopt);
            heard.layoutNews = true;
            readAlready = true;
        }
        return changed;
    }

    // What the display has now; told, or not yet.
    void become(std::vector<Monitor> monitors, bool news)
    {
        current = std::move(monitors);
        // News not yet heard survives a later silent change, which would otherwise wipe it out.
        heard.layoutNews = heard.layoutNews || news;
    }
    void pressKey() { heard.stopInput = true; }
    // A change that comes while the leader reads the list the next time, told as a library tells
    // what it read along with an answer it waited for: in its own queue, not where the platform
    // waits.
    void changeWhileReading(std::vector<Monitor> later) { readAlong = std::move(later); }

private:
    void note(const std::string& what) { log.push_back(std::to_string(clock()) + " " + what); }

    // The display, the claim and the processes all write to this one log, so the order of actions
    // across the three can be compared. The test owns it, and it must outlive them.
    std::vector<std::string>& log;
    std::function<int()> clock;
    // What the display has now. The base class's list lags behind it until refresh().
    std::vector<Monitor> current;
    Heard heard;
    std::optional<std::vector<Monitor>> readAlong;
    bool readAlready = false;
};

// The display's claim, whose release goes into the script's log.
class ScriptedClaim final : public DisplayClaim {
public:
    ScriptedClaim(std::vector<std::string>& log, std::function<int()> clock) : log(log), clock(std::move(clock)) {}
    bool take() override { return true; }
    // Logged so that the scenarios can pin its place: when all is to end, the claim is let go
    // before the savers still running are asked.
    void release() override { log.push_back(std::to_string(clock()) + " release"); }

private:
    std::vector<std::string>& log;
    std::function<int()> clock;
};

// Processes on the test's clock: each started saver answers as `answers` says for its number
// (Answer::Ends when not named), ends when the script says, and a start fails for the numbers
// in `failingStarts`.
class ScriptedProcesses final : public Processes {
public:
    ScriptedProcesses(std::vector<Happening> script, std::map<int, Answer> answers, std::vector<int> failingStarts,
                      std::vector<std::string>& log)
        : script(std::move(script)), answers(std::move(answers)), failingStarts(std::move(failingStarts)), log(log)
    {
        // The parameter of the same name has been moved from, hence `this->`. The sort is stable
        // so that happenings at the same millisecond keep the order in which the scenario gives
        // them.
        std::stable_sort(this->script.begin(), this->script.end(),
                         [](const Happening& a, const Happening& b) { return a.at < b.at; });
    }

    // The monitors need this object's clock and this object needs the monitors, so one link is
    // made after both exist. It must be made before the leader runs, as wait() uses the pointer
    // for keys and layouts.
    void attach(ScriptedMonitors& display) { monitors = &display; }
    int clock() const
    {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    }

    Moment now() const override { return time; }
    long ownId() const override { return 4242; }

    // Stands in for a real start: it reads the share back from the environment, as a saver would,
    // and checks the leader's id and the arguments. The share's index is the saver's number in log
    // and script; the process returned is its position in `savers`. The two may differ once a
    // start has failed.
    Started start(const std::string& file, const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment) override
    {
        const auto variable = std::find_if(environment.begin(), environment.end(),
                                           [](const auto& set) { return set.first == handover::monitorVariable; });
        const std::optional<Follower> follower =
            readFollower(variable == environment.end() ? nullptr : variable->second.c_str());
        EXPECT_TRUE(follower) << "a saver started without its share";
        EXPECT_EQ(follower->leader, 4242);
        EXPECT_EQ(arguments, (std::vector<std::string>{"mosaicDrift", "/s"}));
        const int saver = follower->share.index;
        // A failed start leaves no entry in `savers`, so no end is ever told for it.
        if (std::find(failingStarts.begin(), failingStarts.end(), saver) != failingStarts.end()) {
            note("cannot start " + std::to_string(saver));
            return {-1, "No such file or directory"};
        }
        note("start " + std::to_string(saver) + " " + describe(follower->share.monitor) + " " + file);
        // Entries are added and never removed, so a position stays valid as a handle for the whole
        // run.
        const int process = static_cast<int>(savers.size());
        savers.push_back({saver, std::nullopt});
        return {process, {}};
    }

    void askToEnd(int process) override
    {
        Saver& saver = savers.at(static_cast<std::size_t>(process));
        note("ask " + std::to_string(saver.number));
        const auto answer = answers.find(saver.number);
        const Answer way = answer == answers.end() ? Answer::Ends : answer->second;
        // An end already set is kept, so asking twice does not put it off. A saver that ignores
        // the request gets no end time and runs until it is killed or the script ends it.
        if (way != Answer::Ignores && !saver.endsAt) {
            // A saver takes a moment to end.
            saver.endsAt = clock() + 30;
            saver.end = way == Answer::Ends ? ProcessEnd{} : ProcessEnd{1, 0, "", "mosaicDrift: ended\n"};
        }
    }

    void kill(int process) override
    {
        Saver& saver = savers.at(static_cast<std::size_t>(process));
        note("kill " + std::to_string(saver.number));
        // The end is due at once, so the next wait() can tell it in the same millisecond, as in
        // "2300 kill 1", "2300 ended 1". It replaces any end an earlier request had set.
        saver.endsAt = clock();
        saver.end = ProcessEnd{0, 9, "", ""};
    }

    // Nothing sleeps here: the clock jumps to whichever comes first, a saver's end, the script's
    // next happening or the deadline, and one event is returned per call. Asked at 500, a saver is
    // due at 530; with a later deadline and an empty script, the clock goes straight to 530.
    ProcessEvent wait(Moment deadline) override
    {
        EXPECT_GE(deadline, time) << "a deadline in the past at " << clock();
        // The next thing to happen: a saver that ends as it was told to, or the script's next.
        int next = script.empty() ? -1 : script.front().at;
        int ending = -1;
        for (std::size_t i = 0; i < savers.size(); ++i) {
            // The comparison is strict, so at equal times the script's happening goes before a
            // saver's end, and among savers the one started first goes first. That gives "1030
            // ended 0" before "1030 ended 2".
            if (savers[i].endsAt && !savers[i].told && (next < 0 || *savers[i].endsAt < next)) {
                next = *savers[i].endsAt;
                ending = static_cast<int>(i);
            }
        }
        // With no deadline and nothing left to happen, a real leader would hang. The test fails
        // instead, and a stop request is returned to bring the run to its end.
        if (next < 0 && deadline == Moment::max()) {
            ADD_FAILURE() << "the leader waits for ever at " << clock();
            return {ProcessEvent::Kind::Stop, -1, {}};
        }
        // A happening exactly at the deadline still comes before it. Otherwise the clock moves to
        // the deadline, and never backwards, and the happening stays in the script for a later
        // call.
        if (next < 0 || Moment(std::chrono::milliseconds(next)) > deadline) {
            time = std::max(time, deadline);
            return {};
        }
        time = Moment(std::chrono::milliseconds(next));
        if (ending >= 0) {
            return ended(static_cast<std::size_t>(ending), savers[static_cast<std::size_t>(ending)].end);
        }
        // A copy, because the erase below would leave a reference dangling. Erasing before acting
        // also lets the nested wait() go on with the next happening.
        const Happening happening = script.front();
        script.erase(script.begin());
        switch (happening.what) {
        case Happening::What::SaverEnds:
            for (std::size_t i = 0; i < savers.size(); ++i) {
                if (savers[i].number == happening.saver && !savers[i].told) {
                    return ended(i, happening.end);
                }
            }
            // That saver has ended already or never started, so the happening is dropped and the
            // wait goes on to the same deadline. The script is one shorter each time, so this
            // comes to an end.
            return wait(deadline);
        case Happening::What::Stop:
            return {ProcessEvent::Kind::Stop, -1, {}};
        case Happening::What::Key:
            // The key itself is kept by the monitors. The event merely wakes the leader, which
            // learns of the key through listen().
            monitors->pressKey();
            return {ProcessEvent::Kind::Input, -1, {}};
        case Happening::What::Layout:
            monitors->become(happening.layout, happening.news);
            // A silent change still returns, but as if a deadline had come, so nothing in the
            // event hints at the new layout.
            return {happening.news ? ProcessEvent::Kind::Input : ProcessEvent::Kind::Deadline, -1, {}};
        }
        return {};
    }

    // The savers still running at the end.
    std::vector<int> running() const
    {
        std::vector<int> numbers;
        for (const Saver& saver : savers) {
            if (!saver.told) {
                numbers.push_back(saver.number);
            }
        }
        return numbers;
    }

private:
    struct Saver {
        int number = 0;
        // Empty as long as nothing has made the saver end; wait() then passes it over.
        std::optional<int> endsAt;
        ProcessEnd end = {};
        // Set once the leader has been told of the end. It keeps an end from being told twice and
        // marks who is still running.
        bool told = false;
    };

    // Notes the end at the current clock, so wait() must have moved the time first.
    ProcessEvent ended(std::size_t process, const ProcessEnd& end)
    {
        savers[process].told = true;
        note("ended " + std::to_string(savers[process].number));
        return {ProcessEvent::Kind::Ended, static_cast<int>(process), end};
    }
    void note(const std::string& what) { log.push_back(std::to_string(clock()) + " " + what); }

    std::vector<Happening> script;
    std::map<int, Answer> answers;
    std::vector<int> failingStarts;
    std::vector<std::string>& log;
    ScriptedMonitors* monitors = nullptr;
    // Starts at the clock's epoch, so the milliseconds since then are the script's own times.
    Moment time{};
    std::vector<Saver> savers;
};

// The three stand side by side: `right` begins at 1024, where `left` ends, and `third` at 1024 +
// 1280 = 2304.
const Monitor left = {0, 0, 1024, 768, "left"};
const Monitor right = {1024, 0, 1280, 1024, "right"};
const Monitor third = {2304, 0, 640, 480, "third"};
const Monitor rightResized = {1024, 0, 800, 600, "right"};
// Two outputs of one size, told apart by their names only (as Wayland tells them).
const Monitor outputOne = {0, 0, 1024, 768, "wl_output 4"};
const Monitor outputTwo = {0, 0, 1024, 768, "wl_output 5"};
// Keeps outputOne's name with another size, so that the name is what links the two.
const Monitor outputOneResized = {0, 0, 640, 480, "wl_output 4"};

struct Scenario {
    const char* name;
    std::vector<Monitor> monitors;
    std::vector<Happening> script;
    std::map<int, Answer> answers;
    std::vector<int> failingStarts;
    // What the leader did, with when (ms).
    std::vector<std::string> log;
    int status;
    std::string out;
    std::string err;
};

// Must stay above the two strings below, which are built from it: globals of one file are
// initialised in the order they are defined.
const std::string file = "/usr/bin/mosaicDrift";
const std::string started0 = "0 start 0 1024x768+0+0 " + file;
const std::string started1 = "0 start 1 1280x1024+1024+0 " + file;

// Three delays explain the times. A layout is acted on 100 ms after the last news of it: news at
// 200, uncovered at 300. A saver asked to end does so 30 ms later: 300, then 330. One that does
// not is killed after 2000 ms: asked at 300, killed at 2300. In the burst, news at 100, 150, 200
// and 250 moves the moment to 350, and `right`, back at 200 but gone at 250, has its saver retired
// once. Messages count monitors from 1, so saver 1 is "monitor 2".
const Scenario scenarios[] = {
    {"a saver ends on its own: all end with its status",
     {left, right},
     {ends(500, 1)},
     {},
     {},
     {started0, started1, "500 ended 1", "500 release", "500 ask 0", "530 ended 0"},
     0,
     "",
     ""},
    {"a failure: its message once, status 1, though another fails too",
     {left, right},
     {ends(400, 0, {1, 0, "Can't set video mode: refused\n", "mosaicDrift: failed\n"})},
     {{1, Answer::EndsFailing}},
     {},
     {started0, started1, "400 ended 0", "400 release", "400 ask 1", "430 ended 1"},
     1,
     "Can't set video mode: refused\n",
     "mosaicDrift: failed\n"},
    {"a saver killed by a signal is a failure",
     {left, right},
     {ends(300, 0, {0, 11, "", ""})},
     {},
     {},
     {started0, started1, "300 ended 0", "300 release", "300 ask 1", "330 ended 1"},
     1,
     "",
     "mosaicDrift: the saver of monitor 1 was ended by signal 11\n"},
    {"a monitor goes: its saver is retired and its end unheard",
     {left, right},
     {layout(200, {left}), stop(1000)},
     {{1, Answer::EndsFailing}},
     {},
     {started0, started1, "300 uncover 1280x1024+1024+0", "300 ask 1", "330 ended 1", "1000 release", "1000 ask 0",
      "1030 ended 0"},
     0,
     "",
     ""},
    {"a retired saver that lingers is killed after the patience",
     {left, right},
     {layout(200, {left}), stop(5000)},
     {{1, Answer::Ignores}},
     {},
     {started0, started1, "300 uncover 1280x1024+1024+0", "300 ask 1", "2300 kill 1", "2300 ended 1", "5000 release",
      "5000 ask 0", "5030 ended 0"},
     0,
     "",
     ""},
    {"a monitor comes: a new saver with a number never used",
     {left, right},
     {layout(200, {left}), layout(1000, {left, third}), key(2000)},
     {},
     {},
     {started0, started1, "300 uncover 1280x1024+1024+0", "300 ask 1", "330 ended 1",
      "1100 start 2 640x480+2304+0 " + file, "2000 release", "2000 ask 0", "2000 ask 2", "2030 ended 0",
      "2030 ended 2"},
     0,
     "",
     ""},
    {"a burst of news: one change on the last layout after the quiet time",
     {left, right},
     {layout(100, {left}), layout(150, {left, third}), layout(200, {left, right, third}), layout(250, {left, third}),
      stop(1000)},
     {},
     {},
     {started0, started1, "350 uncover 1280x1024+1024+0", "350 ask 1", "350 start 2 640x480+2304+0 " + file,
      "380 ended 1", "1000 release", "1000 ask 0", "1000 ask 2", "1030 ended 0", "1030 ended 2"},
     0,
     "",
     ""},
    {"a saver ends before the news of its monitor going: no failure",
     {left, right},
     {layout(300, {left}, false), ends(310, 1, {1, 0, "", "mosaicDrift: the display went\n"}), layout(320, {left}),
      stop(1000)},
     {},
     {},
     {started0, started1, "310 ended 1", "310 uncover 1280x1024+1024+0", "1000 release", "1000 ask 0", "1030 ended 0"},
     0,
     "",
     ""},
    {"a start that fails: status 1 with the reason, the others ended",
     {left, right, third},
     {},
     {},
     {1},
     {started0, "0 cannot start 1", "0 release", "0 ask 0", "30 ended 0"},
     1,
     "",
     "mosaicDrift: cannot start " + file + " for monitor 2: No such file or directory\n"},
    {"a stop request: all asked to end, the stubborn one killed after the patience",
     {left, right, third},
     {stop(700)},
     {{2, Answer::Ignores}},
     {},
     {started0, started1, "0 start 2 640x480+2304+0 " + file, "700 release", "700 ask 0", "700 ask 1", "700 ask 2",
      "730 ended 0", "730 ended 1", "2700 kill 2", "2700 ended 2"},
     0,
     "",
     ""},
    {"a key on the covers ends all",
     {left, right},
     {key(600)},
     {},
     {},
     {started0, started1, "600 release", "600 ask 0", "600 ask 1", "630 ended 0", "630 ended 1"},
     0,
     "",
     ""},
    {"two outputs of one size: the one resized is the one whose saver restarts",
     {outputOne, outputTwo},
     {layout(200, {outputOneResized, outputTwo}), stop(1000)},
     {},
     {},
     {started0, "0 start 1 1024x768+0+0 " + file, "300 uncover 1024x768+0+0", "300 ask 0",
      "300 start 2 640x480+0+0 " + file, "330 ended 0", "1000 release", "1000 ask 1", "1000 ask 2", "1030 ended 1",
      "1030 ended 2"},
     0,
     "",
     ""},
};

// GoogleTest finds this by its name and argument, and shows the scenario's name in a failure
// rather than the raw bytes of the struct.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// A scenario's test name: its words run together, each capitalised ("a key on the covers ends
// all" is AKeyOnTheCoversEndsAll).
std::string testName(const testing::TestParamInfo<Scenario>& info)
{
    std::string name;
    bool wordStarts = true;
    for (const char c : std::string(info.param.name)) {
        // The cast matters because isalnum is undefined for a negative char. Spaces and
        // punctuation are dropped because a test name may hold no such characters; what is left
        // must still differ from scenario to scenario.
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            wordStarts = true;
            continue;
        }
        name += wordStarts ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStarts = false;
    }
    return name;
}

class LeaderScenario : public testing::TestWithParam<Scenario> {};

TEST_P(LeaderScenario, FollowsIt)
{
    const Scenario& c = GetParam();
    std::vector<std::string> log;
    ScriptedProcesses processes(c.script, c.answers, c.failingStarts, log);
    // The clock is read through the reference at each call, so the log bears the time of the
    // action and not that of this line.
    ScriptedMonitors monitors(c.monitors, log, [&] { return processes.clock(); });
    ScriptedClaim claim(log, [&] { return processes.clock(); });
    processes.attach(monitors);
    std::ostringstream out;
    std::ostringstream err;
    const int status = Leader(monitors, &claim, processes, file, {"mosaicDrift", "/s"}, out, err).run();
    EXPECT_EQ(status, c.status);
    // The whole log is compared, so an action too many, too late or out of order fails as surely
    // as a missing one.
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_TRUE(processes.running().empty()) << "a saver was left running";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, LeaderScenario, testing::ValuesIn(scenarios), testName);

// News at 100 leads to a first reading at 200, which gives `left` and `right` and starts saver 1.
// During that reading `third` arrives, and no event tells of it. The leader must see queued() and
// listen again, which starts saver 2 after another quiet 100 ms, at 300. If it simply waited, the
// next event would be the stop at 1000 and `third` would get no saver.
TEST(Leader, TakesNewsReadAlready)
{
    std::vector<std::string> log;
    ScriptedProcesses processes({layout(100, {left, right}), stop(1000)}, {}, {}, log);
    ScriptedMonitors monitors({left}, log, [&] { return processes.clock(); });
    ScriptedClaim claim(log, [&] { return processes.clock(); });
    processes.attach(monitors);
    // Armed before the run, it takes effect at the first refresh(), the one at 200.
    monitors.changeWhileReading({left, right, third});
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(Leader(monitors, &claim, processes, file, {"mosaicDrift", "/s"}, out, err).run(), 0);
    const std::vector<std::string> expected = {started0,
                                               "200 start 1 1280x1024+1024+0 " + file,
                                               "300 start 2 640x480+2304+0 " + file,
                                               "1000 release",
                                               "1000 ask 0",
                                               "1000 ask 1",
                                               "1000 ask 2",
                                               "1030 ended 0",
                                               "1030 ended 1",
                                               "1030 ended 2"};
    EXPECT_EQ(log, expected);
}

}
