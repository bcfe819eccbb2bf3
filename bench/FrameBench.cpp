// One frame of the screen saver, timed at several resolutions on SDL's dummy driver, next to
// the memory floor of a frame: clearing, filling and copying a buffer of the screen's size.
//
//   cmake --build build --target bench && build/bench/frame_bench
#include "mosaic/ColorGrid.h"
#include "saver/ScreenSaver.h"
#include "surface/SdlSurface.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Case {
    int width, height, bpp, rows, cols, speed;
};

const Case defaultTiles{1024, 768, 32, 48, 64, 100};
const Case fractionalTiles{1024, 768, 32, 7, 48, 100};
const Case oddTiles{1366, 768, 32, 37, 100, 100};
const Case pixelPath{1024, 768, 32, 768, 1024, 100};
const Case narrowTiles{1024, 768, 32, 384, 1024, 100};
const Case fullHdTiles{1920, 1080, 32, 68, 120, 100};
const Case fullHdPixels{1920, 1080, 32, 1080, 1920, 100};

using Clock = std::chrono::steady_clock;

// A back and a front buffer of the screen's size, for the memory floor of a frame.
class FloorBuffers {
public:
    explicit FloorBuffers(const Case& c)
        : bytes(static_cast<std::size_t>(c.width) * c.height * (c.bpp / 8)), back(bytes), front(bytes)
    {
    }

    // The least a frame that clears, draws every pixel and presents could cost: one memset
    // clear, one memset fill and one memcpy.
    void pass()
    {
        std::memset(back.data(), 0, bytes);
        std::memset(back.data(), 0x5A, bytes);
        std::memcpy(front.data(), back.data(), bytes);
        benchmark::DoNotOptimize(front.data());
        benchmark::ClobberMemory();
    }

private:
    std::size_t bytes;
    std::vector<unsigned char> back;
    std::vector<unsigned char> front;
};

// Seconds for one pass of the memory floor, the best of many runs.
double memoryFloor(const Case& c)
{
    FloorBuffers buffers(c);
    double best = 1e9;
    for (int run = 0; run < 200; ++run) {
        const auto start = Clock::now();
        buffers.pass();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// A configuration file for one case, removed afterwards.
class ConfigFor {
public:
    explicit ConfigFor(const Case& c)
        : path(std::filesystem::temp_directory_path() / ("mosaicDrift-bench-" + std::to_string(getpid()) + ".conf"))
    {
        std::ofstream(path) << "xRes = " << c.width << "\nyRes = " << c.height << "\nbpp = " << c.bpp
                            << "\nrows = " << c.rows << "\ncols = " << c.cols << "\nspeed = " << c.speed << "\n";
    }
    ~ConfigFor() { std::filesystem::remove(path); }
    const std::filesystem::path path;
};

void report(benchmark::State& state, const Case& c, double seconds, std::int64_t frames)
{
    const double perFrame = seconds / static_cast<double>(frames);
    const double floor = memoryFloor(c);
    state.counters["ms_per_frame"] = perFrame * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["x_floor"] = perFrame / floor;
    state.counters["fps"] = 1.0 / perFrame;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// The whole frame as the screen saver runs it: drain, recolour, draw, flip, clear.
void frame(benchmark::State& state, Case c)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ConfigFor config(c);
    ScreenSaver saver(config.path.string());
    const auto start = Clock::now();
    for (auto _ : state) {
        saver.frame();
    }
    report(state, c, std::chrono::duration<double>(Clock::now() - start).count(), state.iterations());
    state.counters["rss_MiB"] = static_cast<double>(residentKiB()) / 1024.0;
}

// SDL on the dummy driver with the case's screen and mosaic, without the rest of the saver.
class DummyMosaic {
public:
    // Call with SDL_VIDEODRIVER set to "dummy".
    explicit DummyMosaic(const Case& c)
        : surface(c.width, c.height, c.bpp, SdlSurface::Mode::FullScreen), grid(c.rows, c.cols, &surface),
          speed(c.speed)
    {
    }

    void recolour()
    {
        for (int n = 0; n < speed; ++n) {
            grid.randomizeCell();
        }
    }

    SdlVideo video;
    SdlSurface surface;
    ColorGrid grid;
    int speed;
};

// The program's own work in a frame: everything but SDL's flip. The surface paints the fills and
// the clear it held back first thing in flip; that painting is the program's own and is timed.
void ownWork(benchmark::State& state, Case c)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    DummyMosaic mosaic(c);
    const auto start = Clock::now();
    for (auto _ : state) {
        mosaic.recolour();
        mosaic.grid.drawOn(mosaic.surface);
        mosaic.surface.paintHeldBack();
        mosaic.surface.clear();
    }
    report(state, c, std::chrono::duration<double>(Clock::now() - start).count(), state.iterations());
}

// The pixel path written as a plain loop that asks SDL_MapRGB for every pixel: the yardstick
// for the pixel path's own frame rate.
void plainMapRgbFrame(benchmark::State& state, Case c)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    DummyMosaic mosaic(c);
    SDL_Surface* screen = SDL_GetVideoSurface();
    const auto start = Clock::now();
    for (auto _ : state) {
        mosaic.recolour();
        if (SDL_MUSTLOCK(screen)) {
            SDL_LockSurface(screen);
        }
        const Color* cell = mosaic.grid.getCells().data();
        for (int y = 0; y < c.rows; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(screen->pixels) + y * screen->pitch);
            for (int x = 0; x < c.cols; ++x, ++cell) {
                row[x] = SDL_MapRGB(screen->format, static_cast<Uint8>(cell->r), static_cast<Uint8>(cell->g),
                                    static_cast<Uint8>(cell->b));
            }
        }
        if (SDL_MUSTLOCK(screen)) {
            SDL_UnlockSurface(screen);
        }
        mosaic.surface.flip();
        mosaic.surface.clear();
    }
    report(state, c, std::chrono::duration<double>(Clock::now() - start).count(), state.iterations());
}

// The memory floor itself, as a case of its own.
void floorOnly(benchmark::State& state, Case c)
{
    FloorBuffers buffers(c);
    for (auto _ : state) {
        buffers.pass();
    }
}

// The least the pixel path could cost: clear a screen-sized buffer, then read every cell and
// store its pixel, with the channels shifted into place by constants and no drawing interface.
void pixelPathFloor(benchmark::State& state, Case c)
{
    const std::size_t count = static_cast<std::size_t>(c.width) * c.height;
    std::vector<Color> cells(count);
    for (std::size_t i = 0; i < count; ++i) {
        cells[i] = Color{static_cast<int>(i % 255), static_cast<int>(i / 255 % 255), static_cast<int>(i / 65025 % 255)};
    }
    std::vector<Uint32> pixels(count);
    for (auto _ : state) {
        Uint32* pixel = pixels.data();
        std::memset(pixel, 0, count * sizeof(Uint32));
        for (const Color& cell : cells) {
            *pixel++ = static_cast<Uint32>(static_cast<Uint8>(cell.r)) << 16 |
                       static_cast<Uint32>(static_cast<Uint8>(cell.g)) << 8 | static_cast<Uint8>(cell.b);
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

// From nothing to the first presented frame: read the file, start SDL, set the mode, build the
// mosaic, run one frame, and tear it all down again.
void startUp(benchmark::State& state, Case c)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ConfigFor config(c);
    for (auto _ : state) {
        ScreenSaver saver(config.path.string());
        saver.frame();
    }
}

// The quickest of the repetitions, beside their mean and median: on a shared machine the
// quickest is the one least disturbed.
double quickest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

}

#define FRAME_CASE(function, name, settings)                                                                           \
    BENCHMARK_CAPTURE(function, name, settings)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", quickest)

FRAME_CASE(floorOnly, 1024x768x32, defaultTiles);
FRAME_CASE(frame, tiles_64x48_1024x768, defaultTiles);
FRAME_CASE(ownWork, tiles_64x48_1024x768, defaultTiles);
FRAME_CASE(frame, tiles_48x7_1024x768, fractionalTiles);
FRAME_CASE(ownWork, tiles_48x7_1024x768, fractionalTiles);
FRAME_CASE(floorOnly, 1366x768x32, oddTiles);
FRAME_CASE(frame, tiles_100x37_1366x768, oddTiles);
FRAME_CASE(ownWork, tiles_100x37_1366x768, oddTiles);
FRAME_CASE(frame, pixels_1024x768, pixelPath);
FRAME_CASE(ownWork, pixels_1024x768, pixelPath);
FRAME_CASE(plainMapRgbFrame, pixels_1024x768, pixelPath);
FRAME_CASE(pixelPathFloor, pixels_1024x768, pixelPath);
FRAME_CASE(frame, tiles_1024x384_1024x768, narrowTiles);
FRAME_CASE(ownWork, tiles_1024x384_1024x768, narrowTiles);
FRAME_CASE(floorOnly, 1920x1080x32, fullHdTiles);
FRAME_CASE(frame, tiles_120x68_1920x1080, fullHdTiles);
FRAME_CASE(ownWork, tiles_120x68_1920x1080, fullHdTiles);
FRAME_CASE(frame, pixels_1920x1080, fullHdPixels);
FRAME_CASE(startUp, tiles_64x48_1024x768, defaultTiles);
FRAME_CASE(startUp, pixels_1920x1080, fullHdPixels);

BENCHMARK_MAIN();
