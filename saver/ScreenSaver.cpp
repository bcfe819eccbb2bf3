#include "saver/ScreenSaver.h"

#include "saver/UnusableSetting.h"
#include "saver/badConfigFile.h"
#include "surface/SdlSurface.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include <unistd.h>

SdlVideo::SdlVideo()
{
    if (SDL_Init(SDL_INIT_VIDEO) == -1) {
        std::fprintf(stderr, "Can't init SDL: %s\n", SDL_GetError());
        std::exit(1);
    }
}

SdlVideo::~SdlVideo() { SDL_Quit(); }

ScreenSaver::ScreenSaver(const std::string& configPath)
    : config(configPath), settings(readSettings(config)),
      surface(std::make_unique<SdlSurface>(settings.xRes, settings.yRes, settings.bpp, fullscreen)),
      grid(std::make_unique<ColorGrid>(settings.rows, settings.cols, surface.get()))
{
}

ScreenSaver::~ScreenSaver() = default;

Surface& ScreenSaver::screen() { return *surface; }

ScreenSaver::Settings ScreenSaver::readSettings(const ConfigFile& config)
{
    Settings read;
    const auto lookUp = [&config](const char* key, int& field) {
        std::string text;
        if (!config.get(key, text)) {
            throw badConfigFile();
        }
        if (!ConfigFile::readNumber(text, field)) {
            throw UnusableSetting{std::string(key) + " = " + text + ": not a whole number"};
        }
    };
    lookUp("xRes", read.xRes);
    lookUp("yRes", read.yRes);
    lookUp("bpp", read.bpp);
    lookUp("rows", read.rows);
    lookUp("cols", read.cols);
    lookUp("speed", read.speed);

    if (read.rows < 1) {
        throw UnusableSetting{"rows = " + std::to_string(read.rows) + ": the mosaic needs at least one row"};
    }
    if (read.cols < 1) {
        throw UnusableSetting{"cols = " + std::to_string(read.cols) + ": the mosaic needs at least one column"};
    }
    if (std::int64_t{read.rows} * read.cols > std::numeric_limits<int>::max()) {
        throw UnusableSetting{"rows = " + std::to_string(read.rows) + " and cols = " + std::to_string(read.cols)
                              + ": more than 2147483647 tiles"};
    }
    // Tiles whose colours cannot fit in the machine's memory are an allocation failure: left to
    // the allocator, zeroing them would run the machine out of memory instead of failing.
    const std::uint64_t cellBytes = static_cast<std::uint64_t>(read.rows) * read.cols * sizeof(Color);
    if (cellBytes > physicalMemory()) {
        throw std::bad_alloc();
    }
    return read;
}

std::uint64_t ScreenSaver::physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

void ScreenSaver::run()
{
    while (running) {
        frame();
    }
}

void ScreenSaver::frame()
{
    pollEvents();
    for (int count = 0; count < settings.speed; ++count) {
        grid->randomizeCell();
    }
    grid->drawOn(*surface);
    surface->flip();
    surface->clear();
}

void ScreenSaver::pollEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_QUIT:
            running = false;
            break;
        default:
            break;
        }
    }
}
