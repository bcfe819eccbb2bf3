/*
 * Starts programs for tests, collects their output and exit status, and looks up processes in
 * /proc. A Process puts its child in a process group of its own and holds the reading ends of two
 * pipes; a descriptor of -1 marks a pipe that has ended. readLine() may take lines while the
 * program runs, and wait() then gathers the rest and reaps the child, after which the destructor
 * has only pipes left to close. The helpers at the end build on this for tests that start several
 * programs or run one as another user.
 */
#include "Process.h"

#include <gtest/gtest.h>

#include "system/posix/ArgumentVector.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

Environment Environment::current()
{
    Environment environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Split at the first equals sign, so a value may hold more of them: A=b=c gives A the
        // value b=c.
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) {
            environment.variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    return environment;
}

Environment& Environment::set(const std::string& name, const std::string& value)
{
    variables[name] = value;
    return *this;
}

Environment& Environment::unset(const std::string& name)
{
    variables.erase(name);
    return *this;
}

// Sanitizer options can name a suppressions file that another user may not be able to reach. It is
// copied into scratch, made readable for all, and the option is pointed at the copy; scratch
// itself must be open to that user. Without such an option nothing changes.
Environment& Environment::forUnprivileged(const std::filesystem::path& scratch)
{
    const auto options = variables.find("LSAN_OPTIONS");
    if (options == variables.end()) {
        return *this;
    }
    const std::string key = "suppressions=";
    const std::size_t start = options->second.find(key);
    if (start == std::string::npos) {
        return *this;
    }
    const std::size_t from = start + key.size();
    // The path ends at the next colon or, when it is the last option, at the end of the text:
    // find() then gives npos, and min() brings it down to the size.
    const std::size_t end = std::min(options->second.find(':', from), options->second.size());
    const std::filesystem::path copy = scratch / "lsan.supp";
    std::filesystem::copy_file(options->second.substr(from, end - from), copy,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms(0644));
    options->second.replace(from, end - from, copy.string());
    return *this;
}

std::vector<std::string> Environment::entries() const
{
    std::vector<std::string> list;
    for (const auto& [name, value] : variables) {
        list.push_back(name + "=" + value);
    }
    return list;
}

namespace {

// Makes one read, so it does not block when poll() has just reported the descriptor. At end of
// file or on a lasting error it closes the descriptor and sets the caller's variable to -1, which
// is what ends the loops in readLine() and wait(); an interrupted read leaves it open for another
// try.
void readAvailable(int& descriptor, std::string& into)
{
    char buffer[4096];
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count > 0) {
        into.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(descriptor);
        descriptor = -1;
    }
}

}

Process::Process(const std::vector<std::string>& arguments, const Environment& environment,
                 const std::filesystem::path& workingDirectory)
{
    int out[2];
    int err[2];
    // Close-on-exec keeps these ends out of other programs the test starts, which would otherwise
    // hold the pipes open. The copies made by dup2 for descriptors 1 and 2 lose the flag and stay
    // open in the child.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    // The program gets its own process group, so a test can end it and what it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Zero makes the group's id the child's own process id, which is why kill(-child, ...) reaches
    // the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> argumentCopy = arguments;
    std::vector<std::string> environmentCopy = environment.entries();
    const int failed = posix_spawnp(&child, argumentCopy[0].c_str(), &actions, &attributes,
                                    argumentVector(argumentCopy).data(), argumentVector(environmentCopy).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must give up its writing ends, or the pipes would never report end of file and
    // wait() would run to its limit.
    close(out[1]);
    close(err[1]);
    outPipe = out[0];
    errPipe = err[0];
    // The destructor does not run for a constructor that throws, so the reading ends are closed
    // here. posix_spawnp returns the error number itself.
    if (failed != 0) {
        close(outPipe);
        close(errPipe);
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failed));
    }
}

Process::~Process()
{
    if (!ended) {
        // A test that leaves early takes the whole group down, and the waitpid keeps the child
        // from staying on as a zombie.
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (outPipe != -1) {
        close(outPipe);
    }
    if (errPipe != -1) {
        close(errPipe);
    }
}

bool Process::catches(int signal) const
{
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // The mask is hexadecimal with signal n at bit n - 1: SIGTERM, 15, is bit 14, so a
            // mask of 4000 gives true for it.
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signal - 1)) & 1u;
        }
    }
    return false;
}

// Returns the next line without its line break. What was read beyond it stays in pendingOut for
// the next call or for wait(). An empty string means an empty line, the limit passed, or the
// output ended; an unfinished line is kept, not returned.
std::string Process::readLine(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pendingOut.find('\n') == std::string::npos && outPipe != -1) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{outPipe, POLLIN, 0};
        if (left.count() <= 0 || poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        readAvailable(outPipe, pendingOut);
    }
    const std::size_t end = pendingOut.find('\n');
    if (end == std::string::npos) {
        return {};
    }
    const std::string line = pendingOut.substr(0, end);
    pendingOut.erase(0, end + 1);
    return line;
}

bool Process::running()
{
    if (ended) {
        return false;
    }
    // Looks without reaping, so that wait() still collects the status.
    siginfo_t info{};
    // With WNOHANG, waitid also succeeds when the child has not ended and then leaves si_pid at 0,
    // so both conditions together mean it still runs.
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Reads both pipes side by side, since a program blocked on one full pipe would never finish the
// other. The limit covers the time until both are closed, which includes helpers that inherited
// them.
ProcessResult Process::wait(std::chrono::milliseconds limit)
{
    ProcessResult result;
    // Output that readLine() read but did not hand out comes first, so none is lost.
    result.out = std::move(pendingOut);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (outPipe != -1 || errPipe != -1) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(-child, SIGKILL);
            break;
        }
        pollfd watched[2] = {{outPipe, POLLIN, 0}, {errPipe, POLLIN, 0}};
        if (poll(watched, 2, static_cast<int>(left.count())) > 0) {
            if (outPipe != -1 && watched[0].revents != 0) {
                readAvailable(outPipe, result.out);
            }
            if (errPipe != -1 && watched[1].revents != 0) {
                readAvailable(errPipe, result.err);
            }
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) == -1 && errno == EINTR) {}
    ended = true;
    // A dialog or helper left behind in the group goes with the program.
    kill(-child, SIGKILL);
    // Death by a signal is given as a shell gives it: SIGKILL, 9, becomes 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult runProcess(const std::vector<std::string>& arguments, const Environment& environment,
                         const std::filesystem::path& workingDirectory, std::chrono::milliseconds limit)
{
    Process process(arguments, environment, workingDirectory);
    return process.wait(limit);
}

// Waits for each program in turn, with the limit counted anew for each. Those that end must have
// status 0. The pointer returned still belongs to started, and is null unless exactly one stayed.
Process* theOneThatStays(const std::vector<std::unique_ptr<Process>>& started, std::chrono::milliseconds limit)
{
    std::vector<Process*> staying;
    for (const std::unique_ptr<Process>& process : started) {
        if (waitUntil(limit, [&] { return !process->running(); })) {
            const ProcessResult result = process->wait(limit);
            EXPECT_EQ(result.status, 0) << result.err;
        } else {
            staying.push_back(process.get());
        }
    }
    EXPECT_EQ(staying.size(), 1u) << "programs that stayed";
    return staying.size() == 1 ? staying.front() : nullptr;
}

void startedThriceOneCoversAndOneKeyEndsAll(const StartedThrice& desktop)
{
    std::vector<std::unique_ptr<Process>> starts;
    for (int i = 0; i < 3; ++i) {
        starts.push_back(desktop.start());
    }
    desktop.covered();
    // A fatal assertion inside covered() leaves only that function, so the failure has to be
    // looked for here.
    if (testing::Test::HasFatalFailure()) {
        return;
    }
    Process* leader = theOneThatStays(starts, std::chrono::seconds(2));
    ASSERT_NE(leader, nullptr);
    // The starts that ended are already reaped, so the count takes in the leader and processes
    // that are not among the three starts.
    EXPECT_EQ(runningProgram(desktop.program).size(), 3u);
    desktop.pressKey();
    const ProcessResult result = leader->wait(std::chrono::seconds(5));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(waitUntil(std::chrono::seconds(1), [&] { return runningProgram(desktop.program).empty(); }))
        << "a saver outlived it";
}

// Throws when the process is gone, since its empty stat leaves no number to convert.
int niceness(pid_t process)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which stands in parentheses and may hold anything:
    // state first, the niceness seventeenth.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int i = 0; i < 17 && fields >> field; ++i) {}
    return std::stoi(field);
}

// Compares with the target of each exe link, so path must be absolute and free of symbolic links.
// Processes whose link cannot be read are passed over, and so are zombies, which have ended but
// are not yet reaped.
std::vector<pid_t> runningProgram(const std::filesystem::path& path)
{
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        std::ifstream stat(entry.path() / "stat");
        std::string pid, command, state;
        stat >> pid >> command >> state;
        if (!error && exe == path && state != "Z") {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

namespace {
// Shared by the two functions below, so that files handed over belong to the user the command runs
// as.
constexpr uid_t unprivilegedUser = 65534;
constexpr gid_t unprivilegedGroup = 65534;
}

std::vector<std::string> asUnprivileged(std::vector<std::string> command)
{
    if (geteuid() == 0) {
        // Root's supplementary groups are cleared too, as they would still open files to the
        // command. Without root the command stays as it is and runs as the current user.
        command.insert(command.begin(), {"setpriv", "--reuid=" + std::to_string(unprivilegedUser),
                                         "--regid=" + std::to_string(unprivilegedGroup), "--clear-groups"});
    }
    return command;
}

// Changes the owner of path alone, not of what lies in it, and does nothing unless run as root.
void handToUnprivileged(const std::filesystem::path& path)
{
    if (geteuid() == 0 && chown(path.c_str(), unprivilegedUser, unprivilegedGroup) != 0) {
        throw std::runtime_error("cannot hand " + path.string() + " to the unprivileged user");
    }
}
