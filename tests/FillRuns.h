#pragma once

#include "mosaic/Random15.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Runs of random fills, with clears, paintings and changes of the clip area on the way, for
// checking held-back painting against filling each rectangle at once. A screen of 61 x 37.
struct FillRun {
    const char* name;
    int fills;
    int largest;    // the largest width and height of a rectangle
    int clearEvery; // a clear after every so many fills, or never
    int paintEvery; // painted after every so many fills, or never
    int clipAt;     // the clip area narrowed to 5,3 - 45,28 after this many fills and widened
                    // again 140 fills later, or never
};

inline const std::vector<FillRun> fillRuns = {
    {"rectangles in any order, many outside", 300, 40, 0, 0, 0},
    {"clears between them", 400, 40, 97, 0, 0},
    {"painted on the way", 400, 40, 89, 31, 0},
    {"more than are held back at once", 70000, 6, 30011, 0, 0},
    {"clears and fills under different clip areas", 400, 40, 150, 0, 180},
    {"single pixels and rows", 500, 2, 250, 0, 0},
};

// Plays a run on `check`, which offers fill(x1, y1, x2, y2, random) (drawing its colour from
// `random`), clear(), clipTo(left, top, right, bottom) and paint(turn).
template <typename Check>
void playFillRun(const FillRun& run, Check& check, Random15& random)
{
    for (int n = 1; n <= run.fills; ++n) {
        const int x1 = random.draw() % 90 - 15;
        const int y1 = random.draw() % 60 - 12;
        const int x2 = x1 + random.draw() % run.largest;
        const int y2 = y1 + random.draw() % run.largest;
        check.fill(x1, y1, x2, y2, random);
        if (run.clearEvery != 0 && n % run.clearEvery == 0) {
            check.clear();
        }
        if (n == run.clipAt) {
            check.clipTo(5, 3, 45, 28);
        }
        if (run.clipAt != 0 && n == run.clipAt + 140) {
            check.clipTo(0, 0, 61, 37);
        }
        if (run.paintEvery != 0 && n % run.paintEvery == 0) {
            check.paint(n / run.paintEvery);
        }
    }
}

// Plays every run on a fresh Check(bytesPerPixel), which also offers firstDifferentRow(): the
// first row that differs from filling each rectangle at once, or -1.
template <typename Check>
void expectEveryFillRunAgrees(int bytesPerPixel, std::uint32_t seed)
{
    for (const FillRun& run : fillRuns) {
        Check check(bytesPerPixel);
        Random15 random(seed);
        playFillRun(run, check, random);
        EXPECT_EQ(check.firstDifferentRow(), -1) << run.name;
    }
}

// The tiles of a frame as the mosaic draws them, 7 across and 5 down a screen of width x
// height: neighbours that overlap by a pixel here and leave a pixel out there, the first tile of
// a row starting a row higher. Calls tile(row, col, x1, y1, x2, y2) for each.
template <typename Tile>
void forEachTileOfAFrame(int width, int height, Tile tile)
{
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 7; ++col) {
            const int x1 = col * width / 7 - (col % 3 == 1 ? 1 : 0);
            const int x2 = (col + 1) * width / 7 - (col % 4 == 2 ? 1 : 0);
            const int y1 = row * height / 5 - (col == 0 && row % 2 == 1 ? 1 : 0);
            const int y2 = (row + 1) * height / 5 - (row == 4 ? 1 : 0);
            tile(row, col, x1, y1, x2, y2);
        }
    }
}
