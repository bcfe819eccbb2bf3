/*
 * Makes SDL's window topmost without moving, resizing or activating it.
 */
#include "surface/ScreenWindow.h"

#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

void keepFramelessScreenOnTop()
{
    SDL_SysWMinfo info;
    // SDL_GetWMInfo checks this version before filling info.
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) == 1) {
        SetWindowPos(info.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}
