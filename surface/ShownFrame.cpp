#include "surface/ShownFrame.h"

ChangedArea::ChangedArea(std::size_t limit) : limit(limit) { kept.reserve(limit); }

void ChangedArea::add(const Rect& area)
{
    if (whole || area.x1 >= area.x2 || area.y1 >= area.y2) {
        return;
    }
    if (!kept.empty() && kept.back().contains(area)) {
        return;
    }
    while (!kept.empty() && area.contains(kept.back())) {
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
    for (const Rect& area : kept) {
        sum += static_cast<long long>(area.x2 - area.x1) * (area.y2 - area.y1);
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

void ShownFrame::filled(const Rect& area)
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
