#include "surface/FramePace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

// The drivers not paced: their screen is memory only, with no display whose pace to keep.
bool unpacedDriver(const std::string& driver) { return driver == "dummy" || driver == "offscreen"; }

bool named(const std::string& value, std::string_view name)
{
    return std::equal(value.begin(), value.end(), name.begin(), name.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The runtime on SDL2 reads its switch as a whole number: "1" is on, "0", "" and "yes" are off.
bool switchedOn(const std::string& value) { return std::atoi(value.c_str()) != 0; }

// Where SDL2 puts a window framebuffer through a renderer of its own, which then presents with the
// runtime's vertical sync: everywhere but on a memory framebuffer that the settings ask for (X11),
// and never on Windows, where SDL2 always draws with GDI.
bool framebufferThroughRenderer(const Presentation& presentation)
{
    if (!hasMemoryFramebuffer(presentation.driver)) {
        return true;
    }
    if (presentation.driver == "windows") {
        return false;
    }
    const std::string& acceleration = presentation.settings.framebufferAcceleration;
    return !(acceleration == "0" || named(acceleration, "false") || named(acceleration, "software"));
}

}

SdlRuntime sdlRuntimeOf(int major, int minor, int patch)
{
    return major == 1 && minor == 2 && patch >= 50 ? SdlRuntime::OnSdl2 : SdlRuntime::Classic;
}

bool hasMemoryFramebuffer(const std::string& driver) { return driver == "x11" || driver == "windows"; }

Pacing pacingOf(const Presentation& presentation)
{
    if (unpacedDriver(presentation.driver)) {
        return Pacing::Unpaced;
    }
    if (presentation.runtime == SdlRuntime::Classic) {
        return presentation.hardwareFlip ? Pacing::ByRuntime : Pacing::ByRefresh;
    }
    if (!switchedOn(presentation.settings.syncToVblank)) {
        return Pacing::ByRefresh;
    }
    // Its own renderer presents with vertical sync; the software renderer presents through the
    // window's framebuffer, which waits only when a renderer carries it.
    const bool waits =
        !named(presentation.settings.renderDriver, "software") || framebufferThroughRenderer(presentation);
    return waits ? Pacing::ByRuntime : Pacing::ByRefresh;
}

double RefreshRate::sane(double reportedHz)
{
    if (!(reportedHz > 0) || !std::isfinite(reportedHz)) {
        return unknownHz;
    }
    return std::clamp(reportedHz, lowestHz, highestHz);
}

bool showsPartsInTime(SdlRuntime runtime, double reportedHz)
{
    if (runtime == SdlRuntime::Classic) {
        return true;
    }
    // Where the saver knows no rate, the runtime may know the one the saver assumes.
    const double periodMs = 1000 / RefreshRate::sane(reportedHz);
    const long rateHz = std::lround(reportedHz > 0 ? reportedHz : RefreshRate::unknownHz);
    const long waitMs = rateHz > 0 ? 1000 / rateHz : 1000;
    constexpr long clockTickMs = 1;
    // Strictly less: the present itself takes more than no time.
    return static_cast<double>(waitMs + clockTickMs) < periodMs;
}

double modeRefreshHz(unsigned long dotClock, unsigned hTotal, unsigned vTotal, bool interlaced, bool doubleScan)
{
    if (dotClock == 0 || hTotal == 0 || vTotal == 0) {
        return 0;
    }
    double hz = static_cast<double>(dotClock) / (static_cast<double>(hTotal) * static_cast<double>(vTotal));
    if (interlaced) {
        hz *= 2;
    }
    if (doubleScan) {
        hz /= 2;
    }
    return hz;
}

int monitorShowing(const Rect& window, const Rect* monitors, int count)
{
    int best = count > 0 ? 0 : -1;
    long long bestShare = 0;
    for (int index = 0; index < count; ++index) {
        const Rect shared = window.within(monitors[index]);
        const long long share = shared.empty() ? 0 : static_cast<long long>(shared.width()) * shared.height();
        if (share > bestShare) {
            best = index;
            bestShare = share;
        }
    }
    return best;
}

RefreshClock::RefreshClock(double hz, Clock::time_point origin)
    : origin(origin),
      every(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / RefreshRate::sane(hz))))
{
}

RefreshClock::Clock::time_point RefreshClock::nextAfter(Clock::time_point now) const
{
    if (now < origin) {
        return origin;
    }
    return origin + ((now - origin) / every + 1) * every;
}

DisplayPower consoleDisplayPower(unsigned long state)
{
    switch (state) {
    case 0:
        return DisplayPower::Off;
    case 2:
        return DisplayPower::Dimmed;
    default:
        return DisplayPower::On;
    }
}

FlipWait flipWait(Pacing pacing, DisplayPower power, Present present, const RefreshClock& refresh,
                  RefreshClock::Clock::time_point now)
{
    if (pacing == Pacing::Unpaced) {
        return {};
    }
    if (power == DisplayPower::Off) {
        return {FlipWait::Kind::DisplayBack, now + FlipWait::displayLookStep};
    }
    if (pacing == Pacing::ByRuntime && present == Present::Whole) {
        return {};
    }
    return {FlipWait::Kind::Refresh, refresh.nextAfter(now)};
}
