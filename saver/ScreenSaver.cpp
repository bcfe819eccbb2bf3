#include "saver/ScreenSaver.h"

#include "surface/SdlSurface.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

// About 10 ms of recolouring.
constexpr int recolouringsBetweenLooks = 1 << 20;

}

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

void ScreenSaver::run()
{
    while (running) {
        frame();
    }
}

void ScreenSaver::frame()
{
    pollEvents();
    if (!recolourAndDraw()) {
        running = false;
        return;
    }
    surface->flip();
    surface->clear();
}

// A frame of millions of recolourings or tiles takes seconds: between every so many of them it
// looks for a stop request and, when one waits, gives the frame up. Ordinary frames never get
// that far and are always completed.
bool ScreenSaver::recolourAndDraw()
{
    for (int count = 0; count < settings.speed; ++count) {
        if ((count + 1) % recolouringsBetweenLooks == 0 && stopWaiting()) {
            return false;
        }
        grid->randomizeCell();
    }
    return grid->drawOn(*surface, [this] { return stopWaiting(); });
}

bool ScreenSaver::stopWaiting()
{
    if (stopSignals.requested()) {
        return true;
    }
    SDL_PumpEvents();
    SDL_Event event;
    constexpr Uint32 stopping = SDL_KEYDOWNMASK | SDL_MOUSEBUTTONDOWNMASK | SDL_MOUSEBUTTONUPMASK | SDL_QUITMASK;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, stopping) > 0;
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
    if (stopSignals.requested()) {
        running = false;
    }
}
