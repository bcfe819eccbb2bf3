#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pixels left <= x < right, top <= y < bottom.
struct PixelArea {
    int left, top, right, bottom;
};

// Pixels in memory as the painter writes them: rows `pitch` bytes apart, 1 to 4 bytes a pixel,
// and the area that fills and clears are clipped to.
struct PixelView {
    std::uint8_t* pixels;
    std::ptrdiff_t pitch;
    int bytesPerPixel;
    PixelArea clip;
};

// Holds fills and clears back and paints them row by row from the top, for a frame's tiles.
// Each row is written once; the pixels come out as filling each rectangle in call order would.
//
// A frame's fills arrive tile by tile, each a column of short rows a whole screen row apart:
// written in that order they pull every cache line of the screen in several times. Painted by
// rows, a cleared row under the same fills as the row above is simply a copy of it.
class RowPainter {
public:
    // Holds a fill of `area` (clipped to the view's clip area) with a pixel value.
    void fill(const PixelView& view, PixelArea area, std::uint32_t value);
    // Holds a clear of the view's clip area to 0, once what is held before it is painted.
    void clear(const PixelView& view);
    bool pending() const { return clearHeld || !fills.empty(); }
    // Paints what is held into the view's memory and forgets it.
    void paint(const PixelView& view);
    // Forgets what is held, unpainted: for memory that cannot be written now.
    void forget();

private:
    struct Fill {
        PixelArea area;
        std::uint32_t value;
    };

    void paintRows(const PixelView& view);
    void paintRow(const PixelView& view, std::uint8_t* row) const;
    void sortByTop();
    struct Rows {
        int top, bottom;
    };
    Rows rowsToPaint() const;
    // Moves the covering fills down to row y; true when the set changed.
    bool coverRow(int y);
    void dropFillsEndingAbove(int y);
    bool addFillsStartingAt(int y);
    bool withinClearedColumns(const PixelArea& area) const;

    std::vector<Fill> fills; // in call order
    bool clearHeld = false;
    PixelArea cleared{};

    // Painting's own state, kept between frames so that a frame allocates nothing.
    std::vector<std::size_t> byTop;    // the fills by top edge, equal tops in call order
    std::vector<std::size_t> covering; // the fills that cover the row being painted, in call order
    std::size_t nextByTop = 0;         // the first fill in byTop that no row painted so far met
    int coverChangesAt = 0;            // the first row below that one of the covering fills misses
    bool coverWithinClear = true;      // no covering fill reaches outside the cleared columns
};

// Stores one pixel of 1 to 4 bytes; three bytes go lowest first, at increasing addresses.
void storePixel(std::uint8_t* at, int bytesPerPixel, std::uint32_t value);
