#pragma once

#include "canvas/Canvas.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Pixels in memory as the painter writes them: rows `pitch` bytes apart, 1 to 4 bytes a pixel,
// and the area that fills and clears are clipped to.
struct PixelView {
    std::uint8_t* pixels;
    std::ptrdiff_t pitch;
    int bytesPerPixel;
    Rect clip;
};

// Holds fills and clears back and paints them row by row from the top, for a frame's tiles.
// Each row is written once; the pixels come out as filling each rectangle in call order would.
//
// A frame's fills arrive tile by tile, each a column of short rows a whole screen row apart:
// written in that order they pull every cache line of the screen in several times. Painted by
// rows, a cleared row under the same fills as the row above is simply a copy of it.
class RowPainter {
public:
    // Holds a fill of `area`, clipped to `clip`, with a pixel value. Only while not full().
    void fill(Rect area, const Rect& clip, std::uint32_t value);
    // At most this many fills are held, which keeps the memory for a mosaic of very many tiles
    // small: a painter that is full must paint before it takes another.
    bool full() const { return fills.size() == heldFillLimit; }
    // Holds a clear of the view's clip area to 0, once what is held before it is painted.
    void clear(const PixelView& view);
    bool pending() const { return clearHeld || !fills.empty(); }
    // Whether a clear is all that is held.
    bool onlyAClearHeld() const { return clearHeld && fills.empty(); }
    // Paints what is held into the view's memory and forgets it.
    void paint(const PixelView& view);
    // Forgets what is held, unpainted: for memory that cannot be written now.
    void forget();

private:
    static constexpr std::size_t heldFillLimit = std::size_t{1} << 16;

    struct Fill {
        Rect area;
        std::uint32_t value;
    };

    void paintRows(const PixelView& view);
    void paintRow(const PixelView& view, std::uint8_t* row) const;
    template <int BytesPerPixel>
    void paintCovering(std::uint8_t* row) const;
    // The fill of a rank by top edge.
    std::size_t byTopAt(std::size_t rank) const { return byTop.empty() ? rank : byTop[rank]; }
    void sortByTop();
    struct Rows {
        int first, end;
    };
    Rows rowsToPaint() const;
    // Moves the covering fills down to row y; true when the set changed.
    bool coverRow(int y);
    void dropFillsEndingAbove(int y);
    bool addFillsStartingAt(int y);
    bool withinClearedColumns(const Rect& area) const;

    std::vector<Fill> fills; // in call order
    int fillsTop = 0;        // the highest row a fill touches, and the row below the lowest
    int fillsBottom = 0;
    bool clearHeld = false;
    Rect cleared{};

    // Painting's own state, kept between frames so that a frame allocates nothing.
    std::vector<std::size_t> byTop;    // the fills by top edge, equal tops in call order; empty
                                       // when that is the call order
    std::vector<std::size_t> covering; // the fills that cover the row being painted, in call order
    std::size_t nextByTop = 0;         // the first fill in byTop that no row painted so far met
    int coverChangesAt = 0;            // the first row below that one of the covering fills misses
    bool coverWithinClear = true;      // no covering fill reaches outside the cleared columns
};

// Stores one pixel of 1 to 4 bytes; three bytes go lowest first, at increasing addresses.
void storePixel(std::uint8_t* at, int bytesPerPixel, std::uint32_t value);
// Reads one pixel as storePixel stored it.
std::uint32_t loadPixel(const std::uint8_t* at, int bytesPerPixel);

// Clipped as SDL_FillRect clips. Inline: the tile path calls it for every tile.
[[gnu::always_inline]] inline void RowPainter::fill(Rect area, const Rect& clip, std::uint32_t value)
{
    area = area.within(clip);
    if (area.x1 >= area.x2 || area.y1 >= area.y2) {
        return;
    }
    if (fills.empty()) {
        fillsTop = area.y1;
        fillsBottom = area.y2;
    }
    fillsTop = area.y1 < fillsTop ? area.y1 : fillsTop;
    fillsBottom = area.y2 > fillsBottom ? area.y2 : fillsBottom;
    fills.push_back({area, value});
}
