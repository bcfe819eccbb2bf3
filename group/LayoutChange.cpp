#include "group/LayoutChange.h"

#include <algorithm>

LayoutChange changeOf(const std::vector<Monitor>& before, const std::vector<Monitor>& after)
{
    LayoutChange change;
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

LoneSaver loneSaver(const Monitor& monitor, const std::optional<Monitor>& screen)
{
    return screen && !screen->sameRectangle(monitor) ? LoneSaver::InCover : LoneSaver::FullScreen;
}

bool drawsAtItsScale(const std::vector<Monitor>& monitors, std::size_t index)
{
    const auto largest = std::max_element(monitors.begin(), monitors.end(),
                                          [](const Monitor& a, const Monitor& b) { return a.scale < b.scale; });
    return index < monitors.size() && monitors[index].scale >= largest->scale;
}
