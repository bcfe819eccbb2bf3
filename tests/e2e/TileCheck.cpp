/*
 * Judges a picture of a mosaic by drawing the same grid onto a recording surface and comparing the
 * two pixel by pixel. tileFault turns the recorded rectangles into a map of which tile owns each
 * pixel, then has blackLine look for thin gaps. Both return text for the first fault they meet and
 * an empty string otherwise, which is what expectTiles compares with.
 */
#include "TileCheck.h"

#include "../RecordingSurface.h"
#include "mosaic/ColorGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

std::string tileFault(const VirtualDisplay::Picture& picture, int rows, int cols)
{
    RecordingSurface layout(picture.width, picture.height);
    ColorGrid grid(rows, cols, &layout, 1);
    grid.draw();
    std::vector<int> owner(static_cast<std::size_t>(picture.width) * picture.height, -1);
    // Later rectangles overwrite earlier ones, so where two overlap the last one drawn owns the
    // pixel. Far edges are exclusive and whatever lies outside the picture is cut off: x1 = -2 and
    // x2 = 5 mark columns 0 to 4.
    for (std::size_t i = 0; i < layout.rects.size(); ++i) {
        const auto& r = layout.rects[i];
        for (int y = std::max(r.y1, 0); y < std::min(r.y2, picture.height); ++y) {
            for (int x = std::max(r.x1, 0); x < std::min(r.x2, picture.width); ++x) {
                owner[static_cast<std::size_t>(y) * picture.width + x] = static_cast<int>(i);
            }
        }
    }
    // Picture::pixel does not check its index, so the size has to be right before any pixel is
    // read.
    if (picture.rgb.size() != owner.size() * 3) {
        return "the picture holds " + std::to_string(picture.rgb.size()) + " bytes, not " +
               std::to_string(owner.size() * 3);
    }
    // -1 means not seen yet; it cannot clash with a colour, as those run from 0 to 0xFFFFFF.
    std::vector<long> colourOf(layout.rects.size(), -1);
    std::set<unsigned> colours;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int tile = owner[static_cast<std::size_t>(y) * picture.width + x];
            const unsigned pixel = picture.pixel(x, y);
            const std::string at = std::to_string(x) + "," + std::to_string(y);
            colours.insert(pixel);
            if (tile < 0) {
                return "pixel " + at + " belongs to no tile";
            }
            if (colourOf[static_cast<std::size_t>(tile)] < 0) {
                colourOf[static_cast<std::size_t>(tile)] = pixel;
            } else if (pixel != colourOf[static_cast<std::size_t>(tile)]) {
                return "tile " + std::to_string(tile) + " has another colour at " + at;
            }
        }
    }
    if (std::string line = blackLine(picture); !line.empty()) {
        return line;
    }
    // After a few hundred frames most tiles have been coloured.
    if (colours.size() <= layout.rects.size() / 2) {
        // The halving rounds down: 5 tiles need at least 3 colours, black included.
        return "only " + std::to_string(colours.size()) + " colours for " + std::to_string(layout.rects.size()) +
               " tiles";
    }
    return {};
}

std::string blackLine(const VirtualDisplay::Picture& picture)
{
    // Pixels outside count as not black, so a black row along the picture's edge is found too.
    const auto black = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < picture.width && y < picture.height && picture.pixel(x, y) == 0;
    };
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (!black(x, y)) {
                continue;
            }
            if (!black(x, y - 1) && !black(x, y + 1)) {
                return "a black line across the picture at pixel " + std::to_string(x) + "," + std::to_string(y);
            }
            if (!black(x - 1, y) && !black(x + 1, y)) {
                return "a black line down the picture at pixel " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return {};
}

void expectTiles(const VirtualDisplay::Picture& picture, int rows, int cols)
{
    EXPECT_EQ(tileFault(picture, rows, cols), "");
}
