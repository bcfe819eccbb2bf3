/*
 * Works out which savers a changed layout ends or starts, and how a saver opens its screen. Each
 * result rests on the arguments alone, with no state kept between calls. The positions returned
 * index the lists passed in, so changeForSavers has to map `ended` back to its savers.
 */
#include "group/LayoutChange.h"

#include <algorithm>
#include <cmath>

LayoutChange changeOf(const std::vector<Monitor>& before, const std::vector<Monitor>& after)
{
    LayoutChange change;
    // Marks the entries of `after` already matched, so duplicates pair one to one: two equal
    // monitors before and one after give `ended` {1} and nothing started.
    std::vector<bool> kept(after.size(), false);
    for (std::size_t old = 0; old < before.size(); ++old) {
        bool found = false;
        for (std::size_t now = 0; now < after.size() && !found; ++now) {
            if (!kept[now] && after[now] == before[old]) {
                kept[now] = true;
                found = true;
            }
        }
        if (!found) {
            change.ended.push_back(old);
        }
    }
    for (std::size_t now = 0; now < after.size(); ++now) {
        if (!kept[now]) {
            change.started.push_back(now);
        }
    }
    return change;
}

std::vector<Monitor> x11MonitorsToCover(std::vector<Monitor> randr, std::vector<Monitor> xinerama)
{
    // A tie keeps RandR's list.
    return xinerama.size() > randr.size() ? xinerama : randr;
}

LoneSaver loneSaver(const Monitor& monitor, const std::optional<Monitor>& screen)
{
    return screen && !screen->sameRectangle(monitor) ? LoneSaver::InCover : LoneSaver::FullScreen;
}

SaverScreen saverScreen(int xRes, int yRes, std::string_view driver, const std::optional<MonitorShare>& share,
                        const std::optional<WindowSize>& host)
{
    using Window = SaverScreen::Window;
    // A host's window outranks the share, which then only decides the pointer.
    if (host) {
        return {Window::InHost, host->width, host->height,
                share ? SaverScreen::Pointer::Hidden : SaverScreen::Pointer::HostsChoice};
    }
    // SDL 1.2 names its Windows drivers windib and directx; the runtime on SDL2 calls its own
    // windows.
    const bool windows = driver == "windib" || driver == "directx" || driver == "windows";
    const bool listsMonitors = windows || driver == "x11" || driver == "wayland";
    // A size that could never be a mode is asked for as it is, so that the runtime refuses it.
    if (!share || !listsMonitors || xRes < 0 || yRes < 0) {
        return {Window::FullScreen, xRes, yRes};
    }
    const Monitor& monitor = share->monitor;
    // Rounds to the nearest pixel, halves away from zero: 1707 at scale 1.5 is 2560.5 and gives
    // 2561.
    const auto own = [&](int layout) {
        return static_cast<int>(std::lround(static_cast<double>(layout) * share->drawScale));
    };
    return {windows ? Window::Frameless : Window::FullScreen, own(monitor.width), own(monitor.height)};
}

bool drawsAtItsScale(const std::vector<Monitor>& monitors, std::size_t index)
{
    const auto largest = std::max_element(monitors.begin(), monitors.end(),
                                          [](const Monitor& a, const Monitor& b) { return a.scale < b.scale; });
    // The index test comes first because an empty list leaves `largest` at end(), which must not
    // be dereferenced.
    return index < monitors.size() && monitors[index].scale >= largest->scale;
}
