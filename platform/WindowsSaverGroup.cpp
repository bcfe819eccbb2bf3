#include "platform/SaverGroup.h"

#include "platform/FollowerVariable.h"
#include "platform/LayoutChange.h"
#include "platform/System.h"
#include "platform/WindowsText.h"

#include <windows.h>

#include <cstdlib>
#include <iostream>

namespace {

// How long the savers have to end once one has ended, before they are made to.
constexpr DWORD stopPatienceMs = 2000;

// A word of a command line, quoted as the C runtime reads it back.
std::wstring quoted(const std::wstring& word)
{
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

// How long the leader looks for the savers' windows, to put them above every other window.
constexpr DWORD raisePatienceMs = 5000;
constexpr DWORD raiseRetryMs = 50;

// The visible top-level window of a process, or null.
HWND windowOf(DWORD process)
{
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == search->process && IsWindowVisible(window)) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Closes its handle with its owner.
struct Handle {
    HANDLE handle = nullptr;
    ~Handle()
    {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
};

// How long news of the layout must be quiet before the savers follow it.
constexpr DWORD settleMs = 100;

// One monitor's saver: its process, its monitor and number, whether its window has been put
// above the others yet, and, once its monitor has gone, when it must have ended.
struct Saver {
    HANDLE process = nullptr;
    Monitor monitor;
    int number = 0;
    bool raised = false;
    DWORD raiseUntil = 0;
    bool retired = false;
    DWORD killAt = 0;
};

bool reached(DWORD now, DWORD moment) { return static_cast<LONG>(now - moment) >= 0; }

class Leader {
public:
    Leader(Monitors& monitors, const std::string& program, const std::vector<std::string>& arguments, HANDLE job)
        : monitors(monitors), file(widen(program)), command(quoted(file)), job(job)
    {
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            command += L" " + quoted(widen(arguments[i]));
        }
    }

    ~Leader()
    {
        for (const Saver& saver : savers) {
            CloseHandle(saver.process);
        }
    }

    // Makes the savers match the monitors' list; false when a saver could not be started.
    bool followLayout()
    {
        const LayoutChange change = changeForSavers(savers, monitors.list());
        for (const std::size_t ended : change.ended) {
            Saver& saver = savers[ended];
            saver.retired = true;
            saver.killAt = GetTickCount() + stopPatienceMs;
            close(saver);
        }
        for (const std::size_t started : change.started) {
            if (!start(monitors.cover(started))) {
                return false;
            }
        }
        return true;
    }

    // Waits until a saver ends on its own, following the monitors as they change meanwhile,
    // and returns the status.
    int wait()
    {
        bool settling = false;
        DWORD settledAt = 0;
        while (true) {
            raiseNew();
            const std::vector<HANDLE> processes = handles();
            MsgWaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), FALSE,
                                      timeout(settling, settledAt), QS_ALLINPUT);
            if (monitors.listen().layoutNews) {
                settling = true;
                settledAt = GetTickCount() + settleMs;
            }
            if (settling && reached(GetTickCount(), settledAt)) {
                settling = false;
                if (monitors.refresh() && !followLayout()) {
                    return 1;
                }
            }
            for (std::size_t i = 0; i < savers.size();) {
                Saver& saver = savers[i];
                const bool ended = WaitForSingleObject(saver.process, 0) == WAIT_OBJECT_0;
                if (!ended) {
                    if (saver.retired && reached(GetTickCount(), saver.killAt)) {
                        TerminateProcess(saver.process, 0);
                    }
                    ++i;
                    continue;
                }
                if (!saver.retired) {
                    // A saver whose monitor has just gone may end before the news arrives.
                    if (monitors.refresh() && !followLayout()) {
                        return 1;
                    }
                    if (!savers[i].retired) {
                        DWORD code = 1;
                        GetExitCodeProcess(savers[i].process, &code);
                        return code == 0 ? 0 : 1;
                    }
                }
                CloseHandle(savers[i].process);
                savers.erase(savers.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }

    // Asks every saver to close, and ends the job of those that have not in time.
    void stopAll()
    {
        for (const Saver& saver : savers) {
            close(saver);
        }
        const std::vector<HANDLE> processes = handles();
        if (!processes.empty() && WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), TRUE,
                                                         stopPatienceMs) == WAIT_TIMEOUT) {
            TerminateJobObject(job, 0);
        }
    }

private:
    bool start(const MonitorPlace& place)
    {
        const int number = nextNumber++;
        // The leader draws nothing itself: its own environment is the savers'.
        for (const auto& [name, value] : place.environment) {
            setEnvironment(name, value, Overwrite::Yes);
        }
        setEnvironment(followerVariable,
                       describeFollower({static_cast<long>(GetCurrentProcessId()), {number, place.monitor}}),
                       Overwrite::Yes);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        std::wstring line = command;
        if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                            &startup, &started)) {
            std::cerr << "mosaicDrift: cannot start the saver of monitor " << number + 1 << " (error " << GetLastError()
                      << ")" << std::endl;
            return false;
        }
        AssignProcessToJobObject(job, started.hProcess);
        ResumeThread(started.hThread);
        CloseHandle(started.hThread);
        Saver& saver = savers.emplace_back();
        saver.process = started.hProcess;
        saver.monitor = place.monitor;
        saver.number = number;
        saver.raiseUntil = GetTickCount() + raisePatienceMs;
        return true;
    }

    // A window without a frame is an ordinary window: each is put above every other, the
    // taskbar too, and the first gets the keyboard, which the leader may give since the host
    // started it in the foreground.
    void raiseNew()
    {
        for (Saver& saver : savers) {
            if (saver.raised || saver.retired || reached(GetTickCount(), saver.raiseUntil)) {
                continue;
            }
            const HWND window = windowOf(GetProcessId(saver.process));
            if (window == nullptr) {
                continue;
            }
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            if (saver.number == 0) {
                SetForegroundWindow(window);
            }
            saver.raised = true;
        }
    }

    // How long the loop may wait: a window still to raise, news still settling, or a retired
    // saver that is overdue.
    DWORD timeout(bool settling, DWORD settledAt) const
    {
        const DWORD now = GetTickCount();
        DWORD wait = INFINITE;
        const auto until = [&](DWORD moment) {
            const DWORD left = reached(now, moment) ? 0 : moment - now;
            wait = left < wait ? left : wait;
        };
        if (settling) {
            until(settledAt);
        }
        for (const Saver& saver : savers) {
            if (!saver.raised && !saver.retired && !reached(now, saver.raiseUntil)) {
                until(now + raiseRetryMs);
            }
            if (saver.retired) {
                until(saver.killAt);
            }
        }
        return wait;
    }

    std::vector<HANDLE> handles() const
    {
        std::vector<HANDLE> processes;
        for (const Saver& saver : savers) {
            processes.push_back(saver.process);
        }
        return processes;
    }

    static void close(const Saver& saver)
    {
        if (const HWND window = windowOf(GetProcessId(saver.process)); window != nullptr) {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }

    Monitors& monitors;
    std::wstring file;
    std::wstring command;
    HANDLE job;
    std::vector<Saver> savers;
    int nextNumber = 0;
};

}

// The savers run in a job that ends them all when its last handle closes: the leader holds the
// only one, so however the leader ends, no saver outlives it.
// main has already put the system's record of the program's file in the arguments.
std::string thisProgram(const std::string& started) { return started; }

int leadSavers(Monitors& monitors, const std::string& program, const std::vector<std::string>& arguments)
{
    Handle job{CreateJobObjectW(nullptr, nullptr)};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job.handle == nullptr ||
        !SetInformationJobObject(job.handle, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        std::cerr << "mosaicDrift: cannot tie the savers of the monitors together (error " << GetLastError() << ")"
                  << std::endl;
        return 1;
    }
    Leader leader(monitors, program, arguments, job.handle);
    // The first saver to end, by its own key, button or close request, or by failing, ends all.
    const int status = leader.followLayout() ? leader.wait() : 1;
    leader.stopAll();
    return status;
}

std::optional<MonitorShare> followLeader()
{
    std::optional<Follower> follower = parseFollower(std::getenv(followerVariable));
    if (!follower) {
        return std::nullopt;
    }
    follower->share.window = MonitorWindow::Frameless;
    return follower->share;
}
