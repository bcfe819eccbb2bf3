// The peer the saver's frames are measured beside (scripts/display-bench.sh): a flat SDL 1.2
// loop, full screen at the display's own size, that fills 100 of 64 x 48 tiles with random
// colours a frame and shows them with SDL_Flip, or with SDL_UpdateRects of the tiles it filled,
// at 60 frames a second by the clock, until it is asked to close (SIGTERM, as the saver).
//
//   flat_loop flip|rects WIDTH HEIGHT
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int cols = 64;
constexpr int rows = 48;
constexpr int tilesAFrame = 100;
constexpr auto refresh = std::chrono::duration<double>(1.0 / 60);

class FlatLoop {
public:
    FlatLoop(SDL_Surface* screen, bool flip) : screen(screen), flip(flip), next(std::chrono::steady_clock::now()) {}

    // One frame; false once a close request came.
    bool frame()
    {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {
                return false;
            }
        }
        rects.clear();
        for (int tile = 0; tile < tilesAFrame; ++tile) {
            const int col = static_cast<int>(draw() % cols);
            const int row = static_cast<int>(draw() % rows);
            SDL_Rect rect;
            rect.x = static_cast<Sint16>(col * screen->w / cols);
            rect.y = static_cast<Sint16>(row * screen->h / rows);
            rect.w = static_cast<Uint16>((col + 1) * screen->w / cols - rect.x);
            rect.h = static_cast<Uint16>((row + 1) * screen->h / rows - rect.y);
            const auto channel = [this] { return static_cast<Uint8>(draw() % 255); };
            SDL_FillRect(screen, &rect, SDL_MapRGB(screen->format, channel(), channel(), channel()));
            rects.push_back(rect);
        }
        if (flip) {
            SDL_Flip(screen);
        } else {
            SDL_UpdateRects(screen, static_cast<int>(rects.size()), rects.data());
        }
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(refresh);
        const auto now = std::chrono::steady_clock::now();
        if (next < now) {
            next = now;
        }
        std::this_thread::sleep_until(next);
        return true;
    }

private:
    std::uint32_t draw()
    {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7fffu;
    }

    SDL_Surface* screen;
    bool flip;
    std::chrono::steady_clock::time_point next;
    std::vector<SDL_Rect> rects;
    std::uint32_t state = 1;
};

}

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() != 3 || (arguments[0] != "flip" && arguments[0] != "rects")) {
        std::fprintf(stderr, "usage: flat_loop flip|rects WIDTH HEIGHT\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "flat_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* screen = SDL_SetVideoMode(std::atoi(arguments[1].c_str()), std::atoi(arguments[2].c_str()), 32,
                                           SDL_HWSURFACE | SDL_ANYFORMAT | SDL_DOUBLEBUF | SDL_FULLSCREEN);
    if (screen == nullptr) {
        std::fprintf(stderr, "flat_loop: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    FlatLoop loop(screen, arguments[0] == "flip");
    while (loop.frame()) {}
    SDL_Quit();
    return 0;
}
