/*
 * Runs the program inside a catch for standard exceptions: a failure becomes one line on standard
 * error and exit status 1, otherwise entry's result is the status.
 */
#include "launcher/Entry.h"
#include "system/PlatformDesktop.h"
#include "system/System.h"

// SDL's start-up code supplies the process entry on Windows and calls main as SDL_main.
#include <SDL.h>

#include <exception>
#include <iostream>
#include <new>
#include <string>

int main(int argc, char** argv)
{
    reportWriteFailuresAsErrors();
    std::string program = programPath(argc > 0 ? argv[0] : nullptr);
    // argv[0] points into program's own buffer, so program is declared outside the try and must
    // stay unchanged while entry runs.
    if (argc > 0) {
        argv[0] = program.data();
    }
    try {
        const std::unique_ptr<Desktop> desktop = platformDesktop();
        return entry(argc, argv, *desktop);
    } catch (const std::bad_alloc&) {
        std::cerr << "mosaicDrift: out of memory" << std::endl;
    } catch (const std::exception& failure) {
        std::cerr << "mosaicDrift: " << failure.what() << std::endl;
    }
    return 1;
}
