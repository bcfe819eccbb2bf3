/*
 * Runs child processes and turns everything that happens to them into one stream of events.
 * start() forks and execs a child and files it in `children` under a number of its own; from then
 * on wait() does the work. Each round of wait() first looks for a child whose end can be told, and
 * otherwise polls once, collecting output, signals and exit statuses. An end is told after the
 * child has been reaped and its two output streams have closed or its draining time has run out.
 * Output and exits are noticed only while wait() is being called.
 */
#include "system/posix/PosixProcesses.h"

#include "system/posix/ArgumentVector.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

extern char** environ;

namespace {

// The position in this array is also the position in `previous`, where the handler that was
// replaced is kept.
constexpr std::array<int, 4> watchedSignals = {SIGTERM, SIGINT, SIGHUP, SIGCHLD};
// What is kept of a process's output: enough for any message of the program's, bounded.
constexpr std::size_t keptOutput = 64 * 1024;
constexpr auto drainPatience = std::chrono::milliseconds(500);

// Signals belong to the process: their handler writes their number into this pipe, which the
// one poll reads with everything else it waits for.
int signalPipe[2] = {-1, -1};

// Runs in the middle of whatever code the signal interrupted, so it makes one async-signal-safe
// call and puts errno back for that code. The pipe does not block: when it is full the byte is
// dropped rather than the handler hanging.
extern "C" void passOn(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &number, 1);
    errno = saved;
}

// This process's environment with `set` over it.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& set)
{
    // The given variables come first, then each inherited one whose name is not among them, so no
    // overridden name appears twice. With PATH=/x given, an inherited PATH=/bin is left out.
    std::vector<std::string> variables;
    for (const auto& [name, value] : set) {
        variables.push_back(name + "=" + value);
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        const std::string_view name = variable.substr(0, variable.find('='));
        if (std::none_of(set.begin(), set.end(), [&](const auto& given) { return given.first == name; })) {
            variables.emplace_back(variable);
        }
    }
    return variables;
}

// The time left in the form poll() takes, where -1 means no limit. Rounding up keeps a last
// fraction of a millisecond from becoming 0 and making the caller spin: 1.2 ms gives 2. A moment
// already past gives 0, and a long wait is cut to 60000, after which wait() simply polls again.
int milliseconds(Moment from, Moment to)
{
    if (to == Moment::max()) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(to - from).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

}

PosixProcesses::PosixProcesses()
{
    // The pipe has to exist before the handlers are installed, since they write to it. O_NONBLOCK
    // serves both ends: the handler must not hang, and pollOnce() reads until nothing is left.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        failure = std::strerror(errno);
        return;
    }
    struct sigaction action {};
    action.sa_handler = passOn;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        sigaction(watchedSignals[i], &action, &previous[i]);
    }
}

PosixProcesses::~PosixProcesses()
{
    if (!ready()) {
        return;
    }
    // The old handlers return before the pipe is closed; otherwise a signal arriving in between
    // would write to a closed descriptor.
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        sigaction(watchedSignals[i], &previous[i], nullptr);
    }
    for (auto& [number, child] : children) {
        closeOutput(child);
    }
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

Moment PosixProcesses::now() const { return std::chrono::steady_clock::now(); }

long PosixProcesses::ownId() const { return static_cast<long>(getpid()); }

Processes::Started PosixProcesses::start(const std::string& file, const std::vector<std::string>& arguments,
                                         const std::vector<std::pair<std::string, std::string>>& environment)
{
    // The child's standard output and error, and whether its exec worked, told through a pipe
    // that exec closes.
    Pipe out;
    Pipe err;
    Pipe told;
    for (Pipe* pipe : {&out, &err, &told}) {
        if (const int error = pipe->open(O_CLOEXEC); error != 0) {
            return {-1, std::strerror(error)};
        }
    }
    std::vector<std::string> variables = environmentWith(environment);
    std::vector<std::string> words = arguments;
    // Both arrays are built before the fork, because allocating memory in the child between fork
    // and exec is not safe.
    const std::vector<char*> envp = argumentVector(variables);
    const std::vector<char*> argv = argumentVector(words);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec. Killed with this process, even when
        // it is killed with SIGKILL; a parent already gone by now leaves it to end at once.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        // A descriptor made by dup2 does not inherit close-on-exec, so these two copies survive
        // the exec while the pipe ends they came from are closed by it.
        dup2(out.write.get(), STDOUT_FILENO);
        dup2(err.write.get(), STDERR_FILENO);
        execve(file.c_str(), argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(told.write.get(), &error, sizeof error);
        _exit(127);
    }
    // Taken at once, as closing the pipe ends below may change errno.
    const int forkError = errno;
    // The writing ends are the child's alone.
    out.write.reset();
    err.write.reset();
    told.write.reset();
    if (pid < 0) {
        return {-1, std::strerror(forkError)};
    }
    // Waits for the exec to be decided. Success closes the child's writing end and the read gives
    // 0 bytes; failure delivers the child's errno as one whole int. This would never return if our
    // own copy of the writing end were still open.
    int execError = 0;
    ssize_t count = 0;
    do {
        count = read(told.read.get(), &execError, sizeof execError);
    } while (count < 0 && errno == EINTR);
    if (count == sizeof execError) {
        // A child that could not exec never enters `children`, so reap() would not collect it; it
        // is collected here.
        waitpid(pid, nullptr, 0);
        return {-1, std::strerror(execError)};
    }
    // Callers know a process by this counter, not by its pid: the system may reuse a pid, but a
    // number is given once.
    const int number = nextProcess++;
    Child& child = children[number];
    child.pid = pid;
    child.output[0] = std::move(out.read);
    child.output[1] = std::move(err.read);
    return {number, {}};
}

void PosixProcesses::askToEnd(int process)
{
    // After reaping, the pid may belong to an unrelated process, so a reaped child is not
    // signalled. Unknown numbers are ignored.
    if (const auto found = children.find(process); found != children.end() && !found->second.reaped) {
        ::kill(found->second.pid, SIGTERM);
    }
}

void PosixProcesses::kill(int process)
{
    if (const auto found = children.find(process); found != children.end() && !found->second.reaped) {
        ::kill(found->second.pid, SIGKILL);
    }
}

ProcessEvent PosixProcesses::wait(Moment deadline)
{
    while (true) {
        ProcessEvent heard;
        if (const auto ended = toldEnd(); ended != children.end()) {
            Child& child = ended->second;
            // Streams can still be open here when the draining time ran out before they ended.
            closeOutput(child);
            heard.kind = ProcessEvent::Kind::Ended;
            heard.process = ended->first;
            if (WIFSIGNALED(child.status)) {
                heard.end.signal = WTERMSIG(child.status);
            } else {
                heard.end.status = WEXITSTATUS(child.status);
            }
            heard.end.out = std::move(child.printed[0]);
            heard.end.err = std::move(child.printed[1]);
            children.erase(ended);
            return heard;
        }
        pollOnce(deadline, heard);
        // A passed deadline is not reported while some child's end can be told: the loop goes
        // round once more and tells that instead.
        if (heard.kind != ProcessEvent::Kind::Deadline || (toldEnd() == children.end() && now() >= deadline)) {
            return heard;
        }
    }
}

// Polls until the deadline, or a child's draining ends; a stop signal or the watched
// descriptors are told in `heard`.
void PosixProcesses::pollOnce(Moment deadline, ProcessEvent& heard)
{
    Moment until = deadline;
    // The order matters to the loops below: index 0 is the signal pipe, then come the watched
    // descriptors, then the children's open streams. With two watched descriptors, streams start
    // at index 3.
    std::vector<pollfd> polled = {{signalPipe[0], POLLIN, 0}};
    for (const Watched& entry : watched) {
        polled.push_back({entry.descriptor, static_cast<short>(entry.write ? POLLIN | POLLOUT : POLLIN), 0});
    }
    for (const auto& [number, child] : children) {
        if (child.reaped) {
            until = std::min(until, child.drainUntil);
        }
        for (const Descriptor& descriptor : child.output) {
            if (descriptor.open()) {
                polled.push_back({descriptor.get(), POLLIN, 0});
            }
        }
    }
    // The result is not needed. When a signal interrupts the poll, every revents is still the 0
    // set above, and the signal pipe is read regardless.
    poll(polled.data(), polled.size(), milliseconds(now(), until));

    for (std::size_t i = 1; i <= watched.size(); ++i) {
        if (polled[i].revents != 0) {
            heard.kind = ProcessEvent::Kind::Input;
        }
    }
    for (std::size_t i = 1 + watched.size(); i < polled.size(); ++i) {
        // POLLHUP counts too: at the end of a stream the read returns 0, which is how readSome()
        // learns to close it.
        if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        for (auto& [number, child] : children) {
            for (std::size_t stream = 0; stream < 2; ++stream) {
                if (child.output[stream].get() == polled[i].fd) {
                    readSome(child, stream);
                }
            }
        }
    }
    // Empties the pipe, so that old bytes do not wake the next poll. Coming after the watched
    // descriptors, a stop signal replaces Input as the event told.
    unsigned char number = 0;
    while (read(signalPipe[0], &number, 1) == 1) {
        if (number != SIGCHLD) {
            heard.kind = ProcessEvent::Kind::Stop;
        }
    }
    // Done after every poll, not per SIGCHLD, since several exits may be merged into one signal.
    reap();
}

// Reads what one stream holds now; closes it at its end.
void PosixProcesses::readSome(Child& child, std::size_t stream)
{
    char buffer[4096];
    // One read per poll: the poll has said that this one will not block, but a second might.
    const ssize_t count = read(child.output[stream].get(), buffer, sizeof buffer);
    if (count > 0) {
        std::string& printed = child.printed[stream];
        // Output beyond the limit is still read, so the child does not block on a full pipe, but
        // it is dropped. With 65000 bytes kept and 4096 arriving, 65536 - 65000 = 536 are
        // appended.
        printed.append(buffer,
                       std::min(static_cast<std::size_t>(count), keptOutput - std::min(keptOutput, printed.size())));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        child.output[stream].reset();
    }
}

void PosixProcesses::reap()
{
    for (auto& [number, child] : children) {
        // Asks for each pid by itself, which leaves any other children of this process to whoever
        // started them.
        if (!child.reaped && waitpid(child.pid, &child.status, WNOHANG) == child.pid) {
            child.reaped = true;
            child.drainUntil = now() + drainPatience;
        }
    }
}

std::map<int, PosixProcesses::Child>::iterator PosixProcesses::toldEnd()
{
    return std::find_if(children.begin(), children.end(), [this](const auto& entry) {
        const Child& child = entry.second;
        const bool drained = !child.output[0].open() && !child.output[1].open();
        return child.reaped && (drained || now() >= child.drainUntil);
    });
}

void PosixProcesses::closeOutput(Child& child)
{
    for (Descriptor& descriptor : child.output) {
        descriptor.reset();
    }
}

// The program as the kernel ran it: the same file, whatever became of the path it was started by.
std::string thisProgram(const std::string& started)
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path silently, so a result that fills the buffer may be incomplete and
    // is not used.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return started;
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}
