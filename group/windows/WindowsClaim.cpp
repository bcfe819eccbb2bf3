#include "group/DisplayClaim.h"

#include <windows.h>

namespace {

// Held by the session's saver while it runs, so that a second start leaves it the screen.
constexpr const wchar_t* saverMutex = L"Local\\mosaicDriftSaver";

class WindowsClaim final : public DisplayClaim {
public:
    ~WindowsClaim() override { release(); }

    bool take() override
    {
        claimed = CreateMutexW(nullptr, FALSE, saverMutex);
        if (claimed != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(claimed);
            claimed = nullptr;
            return false;
        }
        return true;
    }

    void release() override
    {
        if (claimed != nullptr) {
            CloseHandle(claimed);
            claimed = nullptr;
        }
    }

private:
    HANDLE claimed = nullptr;
};

}

std::unique_ptr<DisplayClaim> DisplayClaim::ofDisplay() { return std::make_unique<WindowsClaim>(); }
