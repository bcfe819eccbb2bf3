#include "TileCheck.h"

#include "../RecordingSurface.h"
#include "mosaic/ColorGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

void expectTiles(const VirtualDisplay::Picture& picture, int rows, int cols)
{
    RecordingSurface layout(picture.width, picture.height);
    ColorGrid grid(rows, cols, &layout, 1);
    grid.draw();
    std::vector<int> owner(static_cast<std::size_t>(picture.width) * picture.height, -1);
    for (std::size_t i = 0; i < layout.rects.size(); ++i) {
        const auto& r = layout.rects[i];
        for (int y = std::max(r.y1, 0); y < std::min(r.y2, picture.height); ++y) {
            for (int x = std::max(r.x1, 0); x < std::min(r.x2, picture.width); ++x) {
                owner[static_cast<std::size_t>(y) * picture.width + x] = static_cast<int>(i);
            }
        }
    }
    std::vector<long> colourOf(layout.rects.size(), -1);
    std::set<unsigned> colours;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int tile = owner[static_cast<std::size_t>(y) * picture.width + x];
            const unsigned pixel = picture.pixel(x, y);
            colours.insert(pixel);
            if (tile < 0) {
                ASSERT_EQ(pixel, 0u) << "uncovered pixel " << x << "," << y;
            } else if (colourOf[static_cast<std::size_t>(tile)] < 0) {
                colourOf[static_cast<std::size_t>(tile)] = pixel;
            } else {
                ASSERT_EQ(pixel, colourOf[static_cast<std::size_t>(tile)]) << "tile " << tile << " at " << x << "," << y;
            }
        }
    }
    // After a few hundred frames most tiles have been coloured.
    EXPECT_GT(colours.size(), layout.rects.size() / 2);
}

