#include "platform/Desktop.h"
#include "platform/PlatformDesktop.h"

#include <windows.h>
#include <shellapi.h>

namespace {

// ShellExecuteA and MessageBoxA. A file type with no associated program (a ".conf" on a fresh
// Windows) makes the shell's "open" fail; Notepad then opens it, and only when that fails too
// is the request reported as failed.
class WindowsDesktop final : public Desktop {
public:
    std::string openWithDesktop(const std::string& path) override
    {
        // Results of 32 or less are errors.
        const auto opened = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", path.c_str(), nullptr, ".", SW_SHOWNORMAL));
        if (opened > 32) {
            return {};
        }
        const std::string quoted = "\"" + path + "\"";
        const auto notepad
            = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", "notepad.exe", quoted.c_str(), ".", SW_SHOWNORMAL));
        if (notepad > 32) {
            return {};
        }
        return "neither its associated program nor notepad.exe could be started (error "
            + std::to_string(static_cast<long long>(notepad)) + ")";
    }

    void showMessage(const std::string& text, const std::string& caption, MessageKind kind) override
    {
        const UINT icon = kind == MessageKind::Error ? MB_ICONERROR : MB_ICONINFORMATION;
        MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | icon);
    }
};

}

std::unique_ptr<Desktop> platformDesktop() { return std::make_unique<WindowsDesktop>(); }
