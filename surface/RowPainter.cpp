/*
 * Holds back a clear and the fills that follow it, then paints them together one row at a time, so
 * that a row is finished before the next is begun. A paint orders the fills by top edge, then
 * walks down the rows keeping a list of the fills that cover the current one. Both that list and
 * the top order hold indexes into the fills, and a higher index means a later call, which must end
 * up on top. A row that would come out like the one above is copied from it. Painting ends by
 * forgetting the held work, so a clear first paints what came before it.
 */
#include "surface/RowPainter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Stands for "no covering fill ends": later than any row painted, so the comparison in coverRow
// stays false.
constexpr int noRow = std::numeric_limits<int>::max();

// Lowest byte first whatever the machine's byte order, as loadPixel reads it back: 0x112233 is
// stored as 33 22 11.
void storeThreeBytes(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
}

// Writes `count` pixels of one value, a cache line and then 16 bytes at a time where it can,
// with the pattern held in a vector register.
template <typename Pixel>
void fillPixels(std::uint8_t* at, std::size_t count, Pixel value)
{
#if defined(__SSE2__)
    // For 4-byte pixels this is 4, so a run of 23 takes one 64-byte pass (16 pixels), one 16-byte
    // store (4) and three single pixels. The stores are the unaligned kind because a span may
    // start at any pixel.
    constexpr std::size_t perStore = 16 / sizeof(Pixel);
    __m128i pattern;
    if constexpr (sizeof(Pixel) == 4) {
        pattern = _mm_set1_epi32(static_cast<int>(value));
    } else {
        pattern = _mm_set1_epi16(static_cast<short>(value));
    }
    for (; count >= 4 * perStore; count -= 4 * perStore, at += 64) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pattern);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), pattern);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), pattern);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 48), pattern);
    }
    for (; count >= perStore; count -= perStore, at += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pattern);
    }
#endif
    for (; count > 0; --count, at += sizeof(Pixel)) {
        std::memcpy(at, &value, sizeof(Pixel));
    }
}

// One fill's part of a row.
template <int BytesPerPixel>
void paintSpan(std::uint8_t* row, const Rect& area, std::uint32_t value)
{
    std::uint8_t* at = row + static_cast<std::ptrdiff_t>(area.x1) * BytesPerPixel;
    // The area must not have x2 below x1: a negative width would become a huge unsigned count.
    auto count = static_cast<std::size_t>(area.x2 - area.x1);
    if constexpr (BytesPerPixel == 4) {
        if (count == 1) {
            std::memcpy(at, &value, 4);
        } else {
            fillPixels<std::uint32_t>(at, count, value);
        }
    } else if constexpr (BytesPerPixel == 2) {
        fillPixels<std::uint16_t>(at, count, static_cast<std::uint16_t>(value));
    } else if constexpr (BytesPerPixel == 1) {
        std::memset(at, static_cast<std::uint8_t>(value), count);
    } else {
        for (; count > 0; --count, at += 3) {
            storeThreeBytes(at, value);
        }
    }
}

std::size_t bytesOf(const PixelView& view, int pixels)
{
    return static_cast<std::size_t>(pixels) * static_cast<std::size_t>(view.bytesPerPixel);
}

// The row number is widened before it is multiplied, so the offset is not computed in int.
std::uint8_t* rowOf(const PixelView& view, int y) { return view.pixels + static_cast<std::ptrdiff_t>(y) * view.pitch; }

}

// Copies through memcpy because `at` need not be aligned for the pixel's type. A size other than 1
// to 4 writes nothing, and loadPixel gives 0 for it.
void storePixel(std::uint8_t* at, int bytesPerPixel, std::uint32_t value)
{
    switch (bytesPerPixel) {
    case 1:
        *at = static_cast<std::uint8_t>(value);
        break;
    case 2: {
        const auto half = static_cast<std::uint16_t>(value);
        std::memcpy(at, &half, 2);
        break;
    }
    case 3:
        storeThreeBytes(at, value);
        break;
    case 4:
        std::memcpy(at, &value, 4);
        break;
    default:
        break;
    }
}

std::uint32_t loadPixel(const std::uint8_t* at, int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1:
        return *at;
    case 2: {
        std::uint16_t half = 0;
        std::memcpy(&half, at, 2);
        return half;
    }
    case 3:
        return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
               static_cast<std::uint32_t>(at[2]) << 16;
    case 4: {
        std::uint32_t value = 0;
        std::memcpy(&value, at, 4);
        return value;
    }
    default:
        return 0;
    }
}

void RowPainter::clear(const PixelView& view)
{
    // Work held from before the clear must reach the pixels first; fills made afterwards then
    // belong on top of the new clear.
    paint(view);
    clearHeld = true;
    cleared = view.clip;
}

void RowPainter::paint(const PixelView& view)
{
    if (!pending()) {
        return;
    }
    const bool clearAlone = fills.empty();
    // True only when the cleared columns take up the whole pitch, so one memset can run across
    // rows: 640 pixels of 4 bytes with a pitch of 2560. With a pitch of 2624 it would also
    // overwrite the 64 bytes between rows, so those are cleared row by row.
    const bool rowsFollowEachOther = bytesOf(view, cleared.x2 - cleared.x1) == static_cast<std::size_t>(view.pitch);
    if (clearAlone && rowsFollowEachOther) {
        std::memset(rowOf(view, cleared.y1), 0,
                    static_cast<std::size_t>(view.pitch) * static_cast<std::size_t>(cleared.y2 - cleared.y1));
    } else {
        paintRows(view);
    }
    forget();
}

void RowPainter::forget()
{
    fills.clear();
    clearHeld = false;
}

// From the top row down: the cleared part of the row, then the covering fills in call order.
// A cleared row whose covering fills are those of the row above, all within the cleared
// columns, is a copy of that row.
void RowPainter::paintRows(const PixelView& view)
{
    sortByTop();
    const Rows rows = rowsToPaint();
    covering.clear();
    covering.reserve(fills.size());
    nextByTop = 0;
    coverChangesAt = noRow;
    coverWithinClear = true;
    // Whether the row above was cleared and has nothing painted outside the cleared columns. It
    // starts false and stays false above the clear, so the first cleared row is never a copy.
    // After a copied row it keeps its value, so a run of equal rows is copied down one from the
    // next.
    bool rowAboveRepeats = false;
    for (int y = rows.first; y < rows.end; ++y) {
        const bool coverChanged = coverRow(y);
        const bool rowCleared = clearHeld && y >= cleared.y1 && y < cleared.y2;
        std::uint8_t* const row = rowOf(view, y);
        std::uint8_t* const clearedPart = row + bytesOf(view, cleared.x1);
        const std::size_t clearedBytes = bytesOf(view, cleared.x2 - cleared.x1);
        if (rowCleared && rowAboveRepeats && !coverChanged) {
            std::memcpy(clearedPart, clearedPart - view.pitch, clearedBytes);
            continue;
        }
        if (rowCleared) {
            std::memset(clearedPart, 0, clearedBytes);
        }
        paintRow(view, row);
        rowAboveRepeats = rowCleared && coverWithinClear;
    }
}

void RowPainter::paintRow(const PixelView& view, std::uint8_t* row) const
{
    switch (view.bytesPerPixel) {
    case 1:
        paintCovering<1>(row);
        break;
    case 2:
        paintCovering<2>(row);
        break;
    case 3:
        paintCovering<3>(row);
        break;
    default:
        paintCovering<4>(row);
        break;
    }
}

template <int BytesPerPixel>
void RowPainter::paintCovering(std::uint8_t* row) const
{
    for (const std::size_t index : covering) {
        paintSpan<BytesPerPixel>(row, fills[index].area, fills[index].value);
    }
}

// The tile path calls in this order already; anything else is sorted, equal tops in call order.
void RowPainter::sortByTop()
{
    // Stays empty when the fills already come in order of their tops, which spares the sort;
    // readers therefore go through byTopAt.
    byTop.clear();
    const auto higher = [](const Fill& a, const Fill& b) { return a.area.y1 < b.area.y1; };
    if (std::is_sorted(fills.begin(), fills.end(), higher)) {
        return;
    }
    byTop.resize(fills.size());
    std::iota(byTop.begin(), byTop.end(), std::size_t{0});
    std::sort(byTop.begin(), byTop.end(), [this](std::size_t a, std::size_t b) {
        // std::sort does not keep equal elements in order, so the index breaks ties.
        return fills[a].area.y1 != fills[b].area.y1 ? fills[a].area.y1 < fills[b].area.y1 : a < b;
    });
}

// The rows that the clear or a fill touches; every other row stays as it is.
RowPainter::Rows RowPainter::rowsToPaint() const
{
    // An empty range to start from: with neither a clear nor a fill the loop over rows does not
    // run, and min and max take the fills' bounds unchanged.
    Rows rows{noRow, std::numeric_limits<int>::min()};
    if (clearHeld && cleared.y1 < cleared.y2) {
        rows = {cleared.y1, cleared.y2};
    }
    if (!fills.empty()) {
        rows = {std::min(rows.first, fillsTop), std::max(rows.end, fillsBottom)};
    }
    return rows;
}

// Drops ended fills before adding new ones, and reports whether the cover differs from the row
// above. With fills over rows 0 to 9 and 5 to 7, it changes at rows 0, 5, 8 and 10; the rows
// between need no look through the list.
bool RowPainter::coverRow(int y)
{
    const bool someEnded = y >= coverChangesAt;
    if (someEnded) {
        dropFillsEndingAbove(y);
    }
    const bool someStarted = addFillsStartingAt(y);
    return someEnded || someStarted;
}

// In one pass that also takes stock of the fills that stay.
void RowPainter::dropFillsEndingAbove(int y)
{
    coverChangesAt = noRow;
    coverWithinClear = true;
    std::size_t kept = 0;
    for (const std::size_t index : covering) {
        const Rect& area = fills[index].area;
        if (area.y2 > y) {
            // Moving the kept indexes forward preserves their order, so the list needs no sorting
            // after a drop.
            covering[kept++] = index;
            coverChangesAt = std::min(coverChangesAt, area.y2);
            coverWithinClear = coverWithinClear && withinClearedColumns(area);
        }
    }
    covering.resize(kept);
}

bool RowPainter::addFillsStartingAt(int y)
{
    bool added = false;
    bool outOfCallOrder = false;
    for (; nextByTop < fills.size() && fills[byTopAt(nextByTop)].area.y1 <= y; ++nextByTop) {
        const std::size_t index = byTopAt(nextByTop);
        // Tops decide when a fill joins, calls decide what lies on top. If fill 0 starts at row 5
        // and fill 1 at row 0, row 5 appends 0 after 1, and the list must be sorted back to 0, 1
        // for fill 1 to stay on top.
        outOfCallOrder = outOfCallOrder || (!covering.empty() && index < covering.back());
        covering.push_back(index);
        coverChangesAt = std::min(coverChangesAt, fills[index].area.y2);
        coverWithinClear = coverWithinClear && withinClearedColumns(fills[index].area);
        added = true;
    }
    if (outOfCallOrder) {
        std::sort(covering.begin(), covering.end());
    }
    return added;
}

// A fill reaching past these columns would be missed by the row copy, which moves only the cleared
// part. Without a held clear the answer has no effect, since paintRows also asks for a cleared
// row.
bool RowPainter::withinClearedColumns(const Rect& area) const { return area.x1 >= cleared.x1 && area.x2 <= cleared.x2; }
