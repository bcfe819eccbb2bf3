#include "surface/ShownFrame.h"

namespace {

bool inside(const PixelArea& inner, const PixelArea& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}

ChangedArea::ChangedArea(std::size_t limit) : limit(limit) { kept.reserve(limit); }

void ChangedArea::add(const PixelArea& area)
{
    if (whole || area.left >= area.right || area.top >= area.bottom) {
        return;
    }
    if (!kept.empty() && inside(area, kept.back())) {
        return;
    }
    while (!kept.empty() && inside(kept.back(), area)) {
        kept.pop_back();
    }
    if (kept.size() == limit) {
        addWholeScreen();
        return;
    }
    kept.push_back(area);
}

void ChangedArea::addWholeScreen()
{
    whole = true;
    kept.clear();
}

long long ChangedArea::pixels() const
{
    long long sum = 0;
    for (const PixelArea& area : kept) {
        sum += static_cast<long long>(area.right - area.left) * (area.bottom - area.top);
    }
    return sum;
}

void ChangedArea::clear()
{
    kept.clear();
    whole = false;
}

ShownFrame::ShownFrame(bool doubleBuffered, bool partsShownInTime)
    : doubleBuffered(doubleBuffered), partsShownInTime(partsShownInTime), changed(mostChangedAreas)
{
}

bool ShownFrame::restore(bool onlyAClearPending, bool paletteUnchanged)
{
    overShown = holdsShown && onlyAClearPending && paletteUnchanged;
    changed.clear();
    return overShown;
}

void ShownFrame::filled(const PixelArea& area)
{
    if (overShown) {
        changed.add(area);
    }
}

void ShownFrame::drawnAnywhere()
{
    if (overShown) {
        changed.addWholeScreen();
    }
}

Present ShownFrame::flip(long long screenPixels)
{
    Present present = Present::Whole;
    if (overShown && !exposedSince && !changed.wholeScreen()) {
        if (changed.areas().empty()) {
            present = Present::Nothing;
        } else if (partsShownInTime && changed.pixels() * 2 < screenPixels) {
            present = Present::Changed;
        }
    }
    holdsShown = !doubleBuffered;
    overShown = false;
    exposedSince = false;
    return present;
}
