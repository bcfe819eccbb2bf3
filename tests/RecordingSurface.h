/*
 * Stands in for a real screen: it draws nothing, but counts flips, clears, size queries and locks,
 * and keeps filled rectangles and single pixels in call order for a test to read back. lock and
 * unlock set a shared flag that putPixel copies into its record, which shows whether a pixel was
 * put under the lock.
 */
#pragma once

#include "surface/Surface.h"

#include <vector>

// A Surface of a given size that records the calls the mosaic makes on it.
class RecordingSurface : public Surface {
public:
    struct Rect {
        int x1, y1, x2, y2;
        // The address of the caller's colour, not a copy, so it is good only as long as that
        // colour lives.
        const Color* cell;
    };

    RecordingSurface(int width, int height) : width(width), height(height) {}

    void flip() override { ++flips; }
    void clear() override { ++clears; }
    int getHeight() override
    {
        ++heightQueries;
        return height;
    }
    int getWidth() override
    {
        ++widthQueries;
        return width;
    }
    void lock() override
    {
        ++locks;
        locked = true;
    }
    void unlock() override
    {
        ++unlocks;
        locked = false;
    }
    void putPixel(int x, int y, const Color& colour) override { pixels.push_back({x, y, locked, &colour}); }
    void drawLine(int, int, int, int, const Color&) override {}
    void drawCircle(int, int, int, const Color&) override {}
    void fillRect(int x1, int y1, int x2, int y2, const Color& colour) override
    {
        rects.push_back({x1, y1, x2, y2, &colour});
    }

    struct Pixel {
        int x, y;
        bool whileLocked;
        const Color* cell;
    };

    int width;
    int height;
    int flips = 0;
    int clears = 0;
    int heightQueries = 0;
    int widthQueries = 0;
    int locks = 0;
    int unlocks = 0;
    bool locked = false;
    std::vector<Rect> rects;
    std::vector<Pixel> pixels;
};
