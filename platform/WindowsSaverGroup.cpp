#include "platform/SaverGroup.h"

#include "platform/FollowerVariable.h"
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
    const std::wstring file = widen(program);
    std::wstring command = quoted(file);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        command += L" " + quoted(widen(arguments[i]));
    }

    std::vector<HANDLE> savers;
    int status = 0;
    const std::vector<MonitorPlace> places = monitors.cover();
    for (std::size_t index = 0; index < places.size(); ++index) {
        // The leader draws nothing itself: its own environment is the savers'.
        for (const auto& [name, value] : places[index].environment) {
            setEnvironment(name, value, Overwrite::Yes);
        }
        setEnvironment(followerVariable,
                       describeFollower({static_cast<long>(GetCurrentProcessId()),
                                         {static_cast<int>(index), places[index].monitor}}),
                       Overwrite::Yes);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        std::wstring line = command;
        if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                            &startup, &started)) {
            std::cerr << "mosaicDrift: cannot start the saver of monitor " << index + 1 << " (error " << GetLastError()
                      << ")" << std::endl;
            status = 1;
            break;
        }
        AssignProcessToJobObject(job.handle, started.hProcess);
        ResumeThread(started.hThread);
        CloseHandle(started.hThread);
        savers.push_back(started.hProcess);
    }

    // A window without a frame is an ordinary window: each is put above every other, the
    // taskbar too, and the first gets the keyboard, which the leader may give since the host
    // started it in the foreground. A saver that ends meanwhile stops the search.
    std::vector<bool> raised(savers.size(), false);
    for (DWORD waited = 0; status == 0 && !savers.empty() && waited < raisePatienceMs; waited += raiseRetryMs) {
        bool all = true;
        for (std::size_t index = 0; index < savers.size(); ++index) {
            if (raised[index]) {
                continue;
            }
            const HWND window = windowOf(GetProcessId(savers[index]));
            if (window == nullptr) {
                all = false;
                continue;
            }
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            if (index == 0) {
                SetForegroundWindow(window);
            }
            raised[index] = true;
        }
        if (all || WaitForMultipleObjects(static_cast<DWORD>(savers.size()), savers.data(), FALSE, raiseRetryMs) !=
                       WAIT_TIMEOUT) {
            break;
        }
    }

    if (status == 0 && !savers.empty()) {
        // The first saver to end, by its own key, button or close request, or by failing, ends all.
        const DWORD first = WaitForMultipleObjects(static_cast<DWORD>(savers.size()), savers.data(), FALSE, INFINITE);
        DWORD code = 1;
        if (first < WAIT_OBJECT_0 + savers.size()) {
            GetExitCodeProcess(savers[first - WAIT_OBJECT_0], &code);
        }
        status = code == 0 ? 0 : 1;
    }
    // The others get a close request, then are ended.
    for (const HANDLE saver : savers) {
        if (const HWND window = windowOf(GetProcessId(saver)); window != nullptr) {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
    if (!savers.empty() &&
        WaitForMultipleObjects(static_cast<DWORD>(savers.size()), savers.data(), TRUE, stopPatienceMs) == WAIT_TIMEOUT) {
        TerminateJobObject(job.handle, 0);
    }
    for (const HANDLE saver : savers) {
        CloseHandle(saver);
    }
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
