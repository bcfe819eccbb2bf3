#pragma once

#include "canvas/Canvas.h"

// The drawing interface through which the rest of the program reaches the screen.
// The order of the operations is the order of their slots in the virtual table.
class Surface {
public:
    virtual ~Surface() = default;

    virtual void flip() = 0;
    virtual void clear() = 0;
    virtual int getHeight() = 0;
    virtual int getWidth() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Only between lock() and unlock(), and only inside the surface: no clipping, no check.
    virtual void putPixel(int x, int y, const Color& colour) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2, const Color& colour) = 0;
    virtual void drawCircle(int x, int y, int radius, const Color& colour) = 0;
    // Fills x1 <= x < x2, y1 <= y < y2: the second corner is exclusive.
    virtual void fillRect(int x1, int y1, int x2, int y2, const Color& colour) = 0;

    // Takes back the clear that followed the last flip, when nothing has been drawn since and the
    // screen still holds the frame that flip showed: what is drawn next goes over that frame, and
    // the next flip need show only what it changed. False where it cannot (the clear stands).
    virtual bool restoreShownFrame() { return false; }
};
