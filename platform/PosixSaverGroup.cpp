#include "platform/SaverGroup.h"

#include "platform/ArgumentVector.h"
#include "platform/FollowerVariable.h"
#include "platform/LayoutChange.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

extern char** environ;

namespace {

// How long the savers have to end after SIGTERM before they are killed.
constexpr auto stopPatience = std::chrono::seconds(2);
// What is kept of a saver's output: enough for any message of the program's, bounded.
constexpr std::size_t keptOutput = 64 * 1024;
constexpr std::array<int, 4> watchedSignals = {SIGTERM, SIGINT, SIGHUP, SIGCHLD};

// Signals belong to the process: their handler writes their number into this pipe, which the
// leader's loop reads with everything else it waits for.
int signalPipe[2] = {-1, -1};

extern "C" void passOn(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &number, 1);
    errno = saved;
}

// How long news of the layout must be quiet before the savers follow it: a dock's outputs come
// up one after the other, and a client's change may be told before it is made.
constexpr auto settleTime = std::chrono::milliseconds(100);

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point never = Clock::time_point::max();

// One monitor's saver: its process, and what it printed on standard output and standard error.
struct Saver {
    pid_t pid = -1;
    std::array<int, 2> output = {-1, -1};
    std::array<std::string, 2> printed;
    bool running = false;
    int status = 0;
    // The monitor it covers, and its number among all the savers started (from 0): its colours,
    // and its name in messages.
    Monitor monitor;
    int number = 0;
    // Ended by the leader because its monitor went: how it ends is nobody's concern, but it
    // must end by `killAt`.
    bool retired = false;
    Clock::time_point killAt;
};

class Leader {
public:
    // Watches for the stop signals and the savers' ends; watching() says whether it can.
    Leader(Monitors& monitors, std::string program, std::vector<std::string> arguments)
        : monitors(monitors), program(std::move(program)), arguments(std::move(arguments))
    {
        if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::cerr << "mosaicDrift: cannot watch for signals: " << std::strerror(errno) << std::endl;
            return;
        }
        ready = true;
        struct sigaction action {};
        action.sa_handler = passOn;
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
            sigaction(watchedSignals[i], &action, &previous[i]);
        }
    }

    ~Leader()
    {
        if (!ready) {
            return;
        }
        for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
            sigaction(watchedSignals[i], &previous[i], nullptr);
        }
        for (Saver& saver : savers) {
            closeOutput(saver);
        }
        close(signalPipe[0]);
        close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }

    Leader(const Leader&) = delete;
    Leader& operator=(const Leader&) = delete;

    bool watching() const { return ready; }

    // Makes the savers match the monitors' list: ends those whose monitor is gone, and starts one
    // for each monitor that has none. False when a saver could not be started (said on standard
    // error).
    bool followLayout()
    {
        const LayoutChange change = changeForSavers(savers, monitors.list());
        for (const std::size_t ended : change.ended) {
            retire(savers[ended]);
        }
        for (const std::size_t started : change.started) {
            if (!start(monitors.cover(started))) {
                return false;
            }
        }
        return true;
    }

    // Waits until a stop signal, input on the covers, or a saver that ends on its own, following
    // the monitors as they change meanwhile. Returns the status.
    int wait()
    {
        // When the news of the layout will have settled, if there is news.
        Clock::time_point settled = never;
        while (true) {
            const int timeout = monitors.queued() ? 0 : timeoutUntil(settled);
            const std::vector<int> signals = waitOnce(monitors.descriptor(), timeout);
            if (std::any_of(signals.begin(), signals.end(), [](int signal) { return signal != SIGCHLD; })) {
                return 0;
            }
            const Monitors::Heard heard = monitors.listen();
            if (heard.stopInput) {
                return 0;
            }
            if (heard.layoutNews) {
                settled = Clock::now() + settleTime;
            }
            if (settled != never && Clock::now() >= settled) {
                settled = never;
                if (monitors.refresh() && !followLayout()) {
                    return 1;
                }
            }
            killOverdue();
            for (std::size_t i = 0; i < savers.size();) {
                if (savers[i].running) {
                    ++i;
                    continue;
                }
                if (!savers[i].retired) {
                    // A saver whose monitor has just gone may end before the news arrives: the
                    // layout is asked first.
                    if (monitors.refresh() && !followLayout()) {
                        return 1;
                    }
                    if (!savers[i].retired) {
                        // Ended by its own key, button or close request, it ends them all; one
                        // that failed or was killed ends them all too, with its message.
                        return savers[i].status == 0 ? 0 : failed(savers[i]);
                    }
                }
                closeOutput(savers[i]);
                savers.erase(savers.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }

    // Asks every saver still running to end, and kills those that do not in time.
    void stopAll()
    {
        for (const Saver& saver : savers) {
            if (saver.running) {
                kill(saver.pid, SIGTERM);
            }
        }
        const auto giveUp = Clock::now() + stopPatience;
        while (anyRunning() && Clock::now() < giveUp) {
            waitOnce(-1, 50);
        }
        for (Saver& saver : savers) {
            if (saver.running) {
                kill(saver.pid, SIGKILL);
                waitpid(saver.pid, nullptr, 0);
                saver.running = false;
            }
        }
    }

    // Passes on what the first saver that failed printed, once every saver has ended.
    void reportFailure()
    {
        if (failure < 0) {
            return;
        }
        Saver& saver = savers[static_cast<std::size_t>(failure)];
        drain(saver);
        std::cout << saver.printed[0] << std::flush;
        std::cerr << saver.printed[1];
        if (WIFSIGNALED(saver.status)) {
            std::cerr << "mosaicDrift: the saver of monitor " << saver.number + 1 << " was ended by signal "
                      << WTERMSIG(saver.status) << std::endl;
        }
        std::cerr << std::flush;
    }

private:
    // Starts the program for one monitor with its place in its environment. False when it could
    // not be started (said on standard error).
    bool start(const MonitorPlace& place)
    {
        Saver& saver = savers.emplace_back();
        saver.monitor = place.monitor;
        saver.number = nextNumber++;
        std::array<std::array<int, 2>, 2> pipes{};
        for (std::size_t stream = 0; stream < 2; ++stream) {
            if (pipe2(pipes[stream].data(), O_CLOEXEC) != 0) {
                std::cerr << "mosaicDrift: cannot start the saver of monitor " << saver.number + 1 << ": "
                          << std::strerror(errno) << std::endl;
                if (stream == 1) {
                    close(pipes[0][1]);
                }
                return false;
            }
            saver.output[stream] = pipes[stream][0];
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipes[0][1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipes[1][1], STDERR_FILENO);

        std::vector<std::string> variables = environmentFor(place, saver.number);
        std::vector<std::string> words = arguments;
        const std::vector<char*> environment = argumentVector(variables);
        const std::vector<char*> argv = argumentVector(words);

        const int error = posix_spawn(&saver.pid, program.c_str(), &actions, nullptr, argv.data(), environment.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipes[0][1]);
        close(pipes[1][1]);
        if (error != 0) {
            std::cerr << "mosaicDrift: cannot start " << program << " for monitor " << saver.number + 1 << ": "
                      << std::strerror(error) << std::endl;
            return false;
        }
        saver.running = true;
        return true;
    }

    // Ends the saver of a monitor that is gone, quietly: what it prints is not read any more.
    void retire(Saver& saver)
    {
        monitors.uncover(saver.monitor);
        saver.retired = true;
        saver.killAt = Clock::now() + stopPatience;
        closeOutput(saver);
        if (saver.running) {
            kill(saver.pid, SIGTERM);
        }
    }

    void killOverdue()
    {
        for (const Saver& saver : savers) {
            if (saver.retired && saver.running && Clock::now() >= saver.killAt) {
                kill(saver.pid, SIGKILL);
            }
        }
    }

    // How long the loop may wait: until the layout has settled, or a retired saver is overdue.
    int timeoutUntil(Clock::time_point settled) const
    {
        Clock::time_point next = settled;
        for (const Saver& saver : savers) {
            if (saver.retired && saver.running && saver.killAt < next) {
                next = saver.killAt;
            }
        }
        if (next == never) {
            return -1;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 60000));
    }

    // This process's environment with the place's variables and the follower variable in it.
    static std::vector<std::string> environmentFor(const MonitorPlace& place, int index)
    {
        std::vector<std::string> variables;
        for (const auto& [name, value] : place.environment) {
            variables.push_back(name + "=" + value);
        }
        variables.push_back(std::string(followerVariable) + "=" +
                            describeFollower({static_cast<long>(getpid()), {index, place.monitor}}));
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view variable = *entry;
            const std::string_view name = variable.substr(0, variable.find('='));
            const bool replaced = name == followerVariable || std::any_of(place.environment.begin(), place.environment.end(),
                                                                         [&](const auto& set) { return set.first == name; });
            if (!replaced) {
                variables.emplace_back(variable);
            }
        }
        return variables;
    }

    int failed(const Saver& saver)
    {
        failure = static_cast<int>(&saver - savers.data());
        return 1;
    }
    bool anyRunning() const
    {
        return std::any_of(savers.begin(), savers.end(), [](const Saver& saver) { return saver.running; });
    }

    // Waits up to `timeoutMs` (-1: as long as it takes) for a signal, input on `input` (-1: none)
    // or a saver's output; keeps what the savers printed and reaps those that ended. Returns the
    // signals that came.
    std::vector<int> waitOnce(int input, int timeoutMs)
    {
        std::vector<pollfd> watched = {{signalPipe[0], POLLIN, 0}};
        if (input >= 0) {
            watched.push_back({input, POLLIN, 0});
        }
        addOutputs(watched);
        poll(watched.data(), watched.size(), timeoutMs);
        readOutputs(watched);
        std::vector<int> signals = takeSignals();
        reap();
        return signals;
    }

    void reap()
    {
        for (Saver& saver : savers) {
            if (saver.running && waitpid(saver.pid, &saver.status, WNOHANG) == saver.pid) {
                saver.running = false;
            }
        }
    }

    static std::vector<int> takeSignals()
    {
        std::vector<int> taken;
        unsigned char number = 0;
        while (read(signalPipe[0], &number, 1) == 1) {
            taken.push_back(number);
        }
        return taken;
    }

    void addOutputs(std::vector<pollfd>& watched) const
    {
        for (const Saver& saver : savers) {
            for (const int descriptor : saver.output) {
                if (descriptor >= 0) {
                    watched.push_back({descriptor, POLLIN, 0});
                }
            }
        }
    }

    void readOutputs(const std::vector<pollfd>& watched)
    {
        for (const pollfd& entry : watched) {
            if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            for (Saver& saver : savers) {
                for (std::size_t stream = 0; stream < 2; ++stream) {
                    if (saver.output[stream] == entry.fd) {
                        readSome(saver, stream);
                    }
                }
            }
        }
    }

    // Reads what one stream holds now; closes it at its end.
    static void readSome(Saver& saver, std::size_t stream)
    {
        char buffer[4096];
        const ssize_t count = read(saver.output[stream], buffer, sizeof buffer);
        if (count > 0) {
            std::string& printed = saver.printed[stream];
            printed.append(buffer, std::min(static_cast<std::size_t>(count), keptOutput - std::min(keptOutput, printed.size())));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            close(saver.output[stream]);
            saver.output[stream] = -1;
        }
    }

    // Reads a saver's output to its end, for a short while: what the saver started could hold
    // the pipes open.
    static void drain(Saver& saver)
    {
        const auto giveUp = Clock::now() + std::chrono::milliseconds(500);
        for (std::size_t stream = 0; stream < 2; ++stream) {
            while (saver.output[stream] >= 0 && Clock::now() < giveUp) {
                pollfd entry = {saver.output[stream], POLLIN, 0};
                if (poll(&entry, 1, 50) > 0) {
                    readSome(saver, stream);
                }
            }
        }
    }

    static void closeOutput(Saver& saver)
    {
        for (int& descriptor : saver.output) {
            if (descriptor >= 0) {
                close(descriptor);
                descriptor = -1;
            }
        }
    }

    Monitors& monitors;
    std::string program;
    std::vector<std::string> arguments;
    std::array<struct sigaction, watchedSignals.size()> previous{};
    bool ready = false;
    std::vector<Saver> savers;
    int nextNumber = 0;
    int failure = -1;
};

}

// The program as the kernel ran it: the same file, whatever became of the path it was started by.
std::string thisProgram(const std::string& started)
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return started;
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

int leadSavers(Monitors& monitors, const std::string& program, const std::vector<std::string>& arguments)
{
    Leader leader(monitors, program, arguments);
    if (!leader.watching()) {
        return 1;
    }
    int status = leader.followLayout() ? 0 : 1;
    if (status == 0) {
        monitors.holdInput();
        status = leader.wait();
    }
    leader.stopAll();
    leader.reportFailure();
    return status;
}

std::optional<MonitorShare> followLeader()
{
    const std::optional<Follower> follower = parseFollower(std::getenv(followerVariable));
    if (!follower) {
        return std::nullopt;
    }
    // Killed with the leader, even when the leader is killed with SIGKILL. A leader that ended
    // before this line left the saver to another parent: then it ends here.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != static_cast<pid_t>(follower->leader)) {
        std::_Exit(0);
    }
    return follower->share;
}
