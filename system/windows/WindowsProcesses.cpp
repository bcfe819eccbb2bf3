#include "system/windows/WindowsProcesses.h"

#include "system/windows/WindowsText.h"

#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <map>

namespace {

// How long the savers' windows are looked for, to put them above every other window.
constexpr auto raisePatience = std::chrono::seconds(5);
constexpr auto raiseRetry = std::chrono::milliseconds(50);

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

// This process's environment block with `set` over it, for CreateProcessW.
std::wstring environmentWith(const std::vector<std::pair<std::string, std::string>>& set)
{
    std::wstring block;
    for (const auto& [name, value] : set) {
        block += widen(name) + L"=" + widen(value);
        block += L'\0';
    }
    wchar_t* own = GetEnvironmentStringsW();
    for (const wchar_t* entry = own; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring variable = entry;
        // Hidden variables such as "=C:=C:\" name no variable of ours.
        const std::wstring name = variable.substr(0, variable.find(L'=', 1));
        bool replaced = false;
        for (const auto& given : set) {
            replaced =
                replaced || CompareStringOrdinal(name.c_str(), -1, widen(given.first).c_str(), -1, TRUE) == CSTR_EQUAL;
        }
        if (!replaced) {
            block += variable;
            block += L'\0';
        }
    }
    FreeEnvironmentStringsW(own);
    block += L'\0';
    return block;
}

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

DWORD waitMs(Moment from, Moment to)
{
    if (to == Moment::max()) {
        return INFINITE;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(to - from).count();
    return static_cast<DWORD>(left < 0 ? 0 : left > 60000 ? 60000 : left);
}

// Processes on Windows: each started in a job that ends them all when its last handle closes
// (this process holds the only one, so however it ends, nothing it started outlives it); one
// wait over their handles and this thread's message queue (the monitors' news). A window
// without a frame is an ordinary window: the first window each process shows is put above every
// other, the taskbar too, and the first process's gets the keyboard, which may be given since
// the host started this one in the foreground.
class WindowsProcesses final : public Processes {
public:
    WindowsProcesses() : job(CreateJobObjectW(nullptr, nullptr))
    {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (job != nullptr &&
            !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(job);
            job = nullptr;
        }
    }
    ~WindowsProcesses() override
    {
        for (const auto& [number, child] : children) {
            CloseHandle(child.process);
        }
        if (job != nullptr) {
            CloseHandle(job);
        }
    }
    WindowsProcesses(const WindowsProcesses&) = delete;
    WindowsProcesses& operator=(const WindowsProcesses&) = delete;

    bool ready() const { return job != nullptr; }

    Moment now() const override { return std::chrono::steady_clock::now(); }
    long ownId() const override { return static_cast<long>(GetCurrentProcessId()); }

    Started start(const std::string& file, const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment) override
    {
        const std::wstring program = widen(file);
        std::wstring line = quoted(program);
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            line += L" " + quoted(widen(arguments[i]));
        }
        std::wstring block = environmentWith(environment);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                            CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &started)) {
            return {-1, "error " + std::to_string(GetLastError())};
        }
        AssignProcessToJobObject(job, started.hProcess);
        ResumeThread(started.hThread);
        CloseHandle(started.hThread);
        const int number = nextProcess++;
        Child& child = children[number];
        child.process = started.hProcess;
        child.raiseUntil = now() + raisePatience;
        child.foreground = number == 0;
        return {number, {}};
    }

    void askToEnd(int process) override
    {
        if (const auto found = children.find(process); found != children.end()) {
            if (const HWND window = windowOf(GetProcessId(found->second.process)); window != nullptr) {
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
        }
    }

    void kill(int process) override
    {
        if (const auto found = children.find(process); found != children.end()) {
            TerminateProcess(found->second.process, 1);
        }
    }

    ProcessEvent wait(Moment deadline) override
    {
        while (true) {
            raiseNew();
            std::vector<HANDLE> handles;
            std::vector<int> numbers;
            Moment until = deadline;
            for (const auto& [number, child] : children) {
                handles.push_back(child.process);
                numbers.push_back(number);
                if (!child.raised && now() < child.raiseUntil) {
                    until = std::min(until, now() + raiseRetry);
                }
            }
            const DWORD count = static_cast<DWORD>(handles.size());
            const DWORD woken =
                MsgWaitForMultipleObjects(count, handles.data(), FALSE, waitMs(now(), until), QS_ALLINPUT);
            ProcessEvent heard;
            if (woken < WAIT_OBJECT_0 + count) {
                const int number = numbers[woken - WAIT_OBJECT_0];
                DWORD code = 1;
                GetExitCodeProcess(children[number].process, &code);
                CloseHandle(children[number].process);
                children.erase(number);
                heard.kind = ProcessEvent::Kind::Ended;
                heard.process = number;
                heard.end.status = static_cast<int>(code);
                return heard;
            }
            if (woken == WAIT_OBJECT_0 + count) {
                heard.kind = ProcessEvent::Kind::Input;
                return heard;
            }
            if (now() >= deadline) {
                return heard;
            }
        }
    }

private:
    struct Child {
        HANDLE process = nullptr;
        bool raised = false;
        bool foreground = false;
        Moment raiseUntil;
    };

    void raiseNew()
    {
        for (auto& [number, child] : children) {
            if (child.raised || now() >= child.raiseUntil) {
                continue;
            }
            const HWND window = windowOf(GetProcessId(child.process));
            if (window == nullptr) {
                continue;
            }
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            if (child.foreground) {
                SetForegroundWindow(window);
            }
            child.raised = true;
        }
    }

    HANDLE job;
    std::map<int, Child> children;
    int nextProcess = 0;
};

}

std::unique_ptr<Processes> windowsProcesses()
{
    auto processes = std::make_unique<WindowsProcesses>();
    if (!processes->ready()) {
        return nullptr;
    }
    return processes;
}

// main has already put the system's record of the program's file in the arguments.
std::string thisProgram(const std::string& started) { return started; }
