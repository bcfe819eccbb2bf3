#include "Process.h"
#include "saver/ScreenSaver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts every allocation through the global operator new of this test program.
namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// A frame allocates nothing of the program's own, on the tile path and on the pixel path.
TEST(FrameAllocation, FramesAllocateNothing)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    for (const char* mosaic : {"rows = 7\ncols = 48\n", "rows = 48\ncols = 64\n", "rows = 120\ncols = 160\n"}) {
        TempDir dir;
        writeFile(dir / "mosaicDrift.conf", std::string("xRes = 160\nyRes = 120\nbpp = 32\nspeed = 100\n") + mosaic);
        ScreenSaver saver((dir / "mosaicDrift.conf").string());
        saver.frame();
        const long before = allocations.load();
        for (int frame = 0; frame < 50; ++frame) {
            saver.frame();
        }
        EXPECT_EQ(allocations.load(), before) << mosaic;
    }
}

}
