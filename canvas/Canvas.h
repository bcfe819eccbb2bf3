#pragma once

#include <algorithm>
#include <cstdint>

// What the mosaic draws and the surface paints: a colour and a rectangle of pixels. The one
// rectangle of the drawing path, from a tile to what a flip shows; SDL's own appears only where
// SDL is called.

// One colour. The mosaic keeps each channel in 0 to 254; drawing uses only the low 8 bits.
struct Color {
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
};

// Pixels x1 <= x < x2, y1 <= y < y2.
struct Rect {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    bool empty() const { return x1 >= x2 || y1 >= y2; }
    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }
    // The part of this rectangle inside `other`; empty where they do not meet.
    Rect within(const Rect& other) const
    {
        return {std::max(x1, other.x1), std::max(y1, other.y1), std::min(x2, other.x2), std::min(y2, other.y2)};
    }
    bool contains(const Rect& inner) const
    {
        return inner.x1 >= x1 && inner.y1 >= y1 && inner.x2 <= x2 && inner.y2 <= y2;
    }
    bool operator==(const Rect&) const = default;
};
