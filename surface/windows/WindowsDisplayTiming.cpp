#include "surface/DisplayTiming.h"
#include "system/windows/HiddenWindow.h"

#include <windows.h>

#include <SDL_syswm.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstring>

// The pace is the display frequency of the monitor that shows the saver's window, kept by a
// high-resolution timer. DwmFlush would keep the compositor's own time, but the compositor has one
// clock for the whole desktop, so on monitors of different rates it cannot give each saver its own
// monitor's pace; and it waits without a bound, where the timer never waits more than a refresh.
// The timer does not know the phase of the display's retrace, which the compositor's own
// presentation keeps anyway, and its rate differs from the display's by no more than the rounding
// of the frequency to whole hertz (60 for 59.94): about one frame in a thousand is then drawn that
// no refresh shows.

namespace {

constexpr const wchar_t* listenerClass = L"mosaicDriftDisplayPower";
// The console display's state: 0 off, 1 on, 2 dimmed (GUID_CONSOLE_DISPLAY_STATE).
constexpr GUID consoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

HWND windowOf()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWMInfo(&info) == 1 ? info.window : nullptr;
}

// The display frequency of the monitor that shows most of the window; 0 and 1 mean the hardware's
// default, which Windows does not name.
double frequencyOf(HWND window)
{
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor) ||
        !EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode) || mode.dmDisplayFrequency <= 1) {
        return 0;
    }
    return mode.dmDisplayFrequency;
}

class WindowsDisplayTiming final : public DisplayTiming {
public:
    explicit WindowsDisplayTiming(double hz) : hz(hz)
    {
        // Windows 10 from 1803 on has timers finer than the system's tick; before, the tick is
        // made a millisecond while the saver runs.
        timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (timer == nullptr) {
            timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
            finerTick = timeBeginPeriod(1) == TIMERR_NOERROR;
        }
        // A window that is never shown hears of the display's power; Windows tells its state at once.
        listener = hiddenListener(listenerClass, hear, this);
        if (listener != nullptr) {
            notification =
                RegisterPowerSettingNotification(listener, &consoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
        }
    }

    ~WindowsDisplayTiming() override
    {
        if (notification != nullptr) {
            UnregisterPowerSettingNotification(notification);
        }
        if (listener != nullptr) {
            DestroyWindow(listener);
        }
        if (finerTick) {
            timeEndPeriod(1);
        }
        if (timer != nullptr) {
            CloseHandle(timer);
        }
    }

    WindowsDisplayTiming(const WindowsDisplayTiming&) = delete;
    WindowsDisplayTiming& operator=(const WindowsDisplayTiming&) = delete;

    double reportedRefreshHz() const override { return hz; }

    // What has been sent to the listener is taken here, whoever else reads the messages.
    DisplayPower power() override
    {
        MSG message;
        while (listener != nullptr && PeekMessageW(&message, listener, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        return state;
    }

    // A refresh is waited for on the timer alone: a message that ended it early would let a
    // second frame into the same refresh.
    void sleepUntil(RefreshClock::Clock::time_point until, FlipWait::Kind waitingFor) override
    {
        const auto left = until - RefreshClock::Clock::now();
        if (left <= RefreshClock::Clock::duration::zero()) {
            return;
        }
        const auto hundredNs =
            std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(left);
        LARGE_INTEGER due;
        due.QuadPart = -std::max<long long>(hundredNs.count(), 1);
        if (timer == nullptr || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
            return;
        }
        if (waitingFor == FlipWait::Kind::DisplayBack) {
            MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT);
        } else {
            WaitForSingleObject(timer, INFINITE);
        }
    }

private:
    static LRESULT CALLBACK hear(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE) {
            const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
            auto* timing = reinterpret_cast<WindowsDisplayTiming*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (timing != nullptr && setting != nullptr && setting->PowerSetting == consoleDisplayState &&
                setting->DataLength >= sizeof(DWORD)) {
                DWORD value = 0;
                std::memcpy(&value, setting->Data, sizeof value);
                timing->state = consoleDisplayPower(value);
            }
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    double hz;
    HANDLE timer = nullptr;
    bool finerTick = false;
    HWND listener = nullptr;
    HPOWERNOTIFY notification = nullptr;
    DisplayPower state = DisplayPower::On;
};

}

std::unique_ptr<DisplayTiming> DisplayTiming::forScreen(const SDL_Surface&)
{
    return std::make_unique<WindowsDisplayTiming>(frequencyOf(windowOf()));
}
