/*
 * Compares two monitor lists by position to tell which savers end and which start, and picks how a
 * lone saver shows.
 */
#include "platform/LayoutChange.h"

LayoutChange changeOf(const std::vector<Monitor>& before, const std::vector<Monitor>& after)
{
    LayoutChange change;
    std::vector<bool> kept(after.size(), false);
    for (std::size_t old = 0; old < before.size(); ++old) {
        bool found = false;
        for (std::size_t now = 0; now < after.size() && !found; ++now) {
            // An entry already claimed is passed over: from {A, A} to {A, B}, the first A is kept,
            // ended is {1} and started is {1}.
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
    // With no screen given, the saver goes full screen.
    return screen && !screen->sameRectangle(monitor) ? LoneSaver::InCover : LoneSaver::FullScreen;
}
