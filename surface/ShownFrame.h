#pragma once

#include "surface/RowPainter.h"

#include <cstddef>
#include <vector>

// A frame's damage, the parts of the screen it has changed, as the rectangles filled, each dropped
// when it lies inside the one kept before it, and those kept before it dropped when they lie
// inside it. Past `limit` rectangles the damage counts as the whole screen.
class Damage {
public:
    explicit Damage(std::size_t limit);

    void add(const Rect& area);
    void addWholeScreen();
    bool wholeScreen() const { return whole; }
    const std::vector<Rect>& areas() const { return kept; }
    long long pixels() const;
    void clear();

private:
    std::vector<Rect> kept;
    std::size_t limit;
    bool whole = false;
};

// What a flip shows: the whole screen, only the damage of a frame drawn over the frame shown last
// (the parts it changed), or nothing.
enum class Present { Whole, Damage, Nothing };

// What the surface remembers of the screen from one frame to the next, so that a frame costs what
// it changed rather than the screen's size, while the display shows exactly the frames that
// drawing everything would: the screen holds the frame shown last after every flip, unless the
// flip swaps buffers (a hardware double buffer), so a clear that the next draw covers can be taken
// back and the flip can show only what damaged. The whole frame is drawn and shown whenever the
// screen may not hold the frame shown last: at the first frame, with a double buffer, when the
// clear was painted already or the palette has damaged; and shown whole when the window was
// exposed again, where that costs less than the parts (half the screen or more), or where the
// runtime would show the parts later than the next refresh.
class ShownFrame {
public:
    // The most rectangles a flip shows one by one; a frame that changed more shows the whole
    // screen.
    static constexpr std::size_t mostDamageRects = 4096;

    ShownFrame(bool doubleBuffered, bool partsShownInTime);

    // At the start of a frame, with what the surface holds back: whether the frame may be drawn
    // over the frame shown last. True takes the clear back; the changes are counted from here.
    bool restore(bool onlyAClearPending, bool paletteUnchanged);
    // Whether the frame being drawn goes over the frame shown last.
    bool overShownFrame() const { return overShown; }
    // A rectangle filled, and drawing that may have reached anywhere (pixels, a clear).
    void filled(const Rect& area);
    void drawnAnywhere();
    // The window lost what it showed and the runtime did not show it again itself.
    void exposed() { exposedSince = true; }
    // What the flip shows, for a screen of `screenPixels`; afterwards the screen holds it.
    Present flip(long long screenPixels);
    // The parts a frame drawn over the frame shown last changed, until the next restore.
    const std::vector<Rect>& damage() const { return damaged.areas(); }

private:
    bool doubleBuffered;
    bool partsShownInTime;
    bool holdsShown = false;
    bool overShown = false;
    bool exposedSince = false;
    Damage damaged;
};
