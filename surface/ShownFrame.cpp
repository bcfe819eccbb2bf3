/*
 * Decides how much of the screen a flip must show. A successful restore starts the count of
 * damage, filled and drawnAnywhere add to it, and flip weighs the total and ends the count.
 */
#include "surface/ShownFrame.h"

Damage::Damage(std::size_t limit) : limit(limit) { kept.reserve(limit); }

void Damage::add(const Rect& area)
{
    if (whole || area.x1 >= area.x2 || area.y1 >= area.y2) {
        return;
    }
    if (!kept.empty() && kept.back().contains(area)) {
        return;
    }
    // Only the tail is compared, so an earlier rectangle inside this one stays when the last one
    // is not.
    while (!kept.empty() && area.contains(kept.back())) {
        kept.pop_back();
    }
    if (kept.size() == limit) {
        addWholeScreen();
        return;
    }
    kept.push_back(area);
}

void Damage::addWholeScreen()
{
    whole = true;
    kept.clear();
}

long long Damage::pixels() const
{
    // Overlaps count twice, which can only tip flip towards the whole screen.
    long long sum = 0;
    for (const Rect& area : kept) {
        sum += static_cast<long long>(area.x2 - area.x1) * (area.y2 - area.y1);
    }
    return sum;
}

void Damage::clear()
{
    kept.clear();
    whole = false;
}

ShownFrame::ShownFrame(bool doubleBuffered, bool partsShownInTime)
    : doubleBuffered(doubleBuffered), partsShownInTime(partsShownInTime), damaged(mostDamageRects)
{
}

bool ShownFrame::restore(bool onlyAClearPending, bool paletteUnchanged)
{
    overShown = holdsShown && onlyAClearPending && paletteUnchanged;
    damaged.clear();
    return overShown;
}

void ShownFrame::filled(const Rect& area)
{
    if (overShown) {
        damaged.add(area);
    }
}

void ShownFrame::drawnAnywhere()
{
    if (overShown) {
        damaged.addWholeScreen();
    }
}

Present ShownFrame::flip(long long screenPixels)
{
    Present present = Present::Whole;
    if (overShown && !exposedSince && !damaged.wholeScreen()) {
        if (damaged.areas().empty()) {
            present = Present::Nothing;
        } else if (partsShownInTime && damaged.pixels() * 2 < screenPixels) {
            // At 640 by 480, 153599 damaged pixels go out as parts; 153600 is half and shows
            // everything.
            present = Present::Damage;
        }
    }
    holdsShown = !doubleBuffered;
    // The rectangles stay in place, since the caller reads damage() after this returns.
    overShown = false;
    exposedSince = false;
    return present;
}
