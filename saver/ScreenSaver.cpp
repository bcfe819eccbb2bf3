#include "saver/ScreenSaver.h"

#include "surface/SdlSurface.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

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
