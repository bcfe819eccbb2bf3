// Loaded into the saver with LD_PRELOAD by the tests that count its frames: every call that hands
// the SDL 1.2 runtime a frame to show (SDL_Flip, SDL_UpdateRects) appends the moment it was made,
// in seconds of CLOCK_MONOTONIC, to the file FRAME_PROBE_LOG names, and is passed on to the
// runtime. What the display then shows is counted where it shows it; this says what was drawn.
#include <SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The runtime on SDL2 shows a flip through its own SDL_UpdateRects, which then comes here too:
// one frame is noted once.
thread_local bool inFlip = false;

void note()
{
    const char* path = std::getenv("FRAME_PROBE_LOG");
    if (path == nullptr) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    const int log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0) {
        (void)!write(log, line, static_cast<std::size_t>(length));
        close(log);
    }
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}

extern "C" {

int SDL_Flip(SDL_Surface* screen)
{
    note();
    inFlip = true;
    const int result = next<int (*)(SDL_Surface*)>("SDL_Flip")(screen);
    inFlip = false;
    return result;
}

void SDL_UpdateRects(SDL_Surface* screen, int count, SDL_Rect* rects)
{
    if (!inFlip) {
        note();
    }
    next<void (*)(SDL_Surface*, int, SDL_Rect*)>("SDL_UpdateRects")(screen, count, rects);
}
}
