#include "system/Desktop.h"
#include "system/PlatformDesktop.h"
#include "system/windows/WindowsText.h"

#include <windows.h>
#include <shellapi.h>

namespace {

// ShellExecuteW and MessageBoxW, with the program's UTF-8 text in UTF-16. A file type with no
// associated program (a ".conf" on a fresh Windows) makes the shell's "open" fail; Notepad then
// opens it, and only when that fails too is the request reported as failed.
class WindowsDesktop final : public Desktop {
public:
    std::string openWithDesktop(const std::string& path) override
    {
        // Results of 32 or less are errors.
        const std::wstring file = widen(path);
        const auto opened =
            reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, L".", SW_SHOWNORMAL));
        if (opened > 32) {
            return {};
        }
        const std::wstring quoted = L"\"" + file + L"\"";
        const auto notepad = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", L"notepad.exe", quoted.c_str(), L".", SW_SHOWNORMAL));
        if (notepad > 32) {
            return {};
        }
        return "neither its associated program nor notepad.exe could be started (error " +
               std::to_string(static_cast<long long>(notepad)) + ")";
    }

    void showMessage(const std::string& text, const std::string& caption, MessageKind kind) override
    {
        const UINT icon = kind == MessageKind::Error ? MB_ICONERROR : MB_ICONINFORMATION;
        MessageBoxW(nullptr, widen(text).c_str(), widen(caption).c_str(), MB_OK | icon);
    }
};

}

std::unique_ptr<Desktop> platformDesktop() { return std::make_unique<WindowsDesktop>(); }
