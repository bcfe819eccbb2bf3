#include "launcher/Entry.h"
#include "platform/PosixDesktop.h"
#include "platform/System.h"

#include <exception>
#include <iostream>
#include <new>

int main(int argc, char** argv)
{
    reportWriteFailuresAsErrors();
    try {
        PosixDesktop desktop;
        return entry(argc, argv, desktop);
    } catch (const std::bad_alloc&) {
        std::cerr << "mosaicDrift: out of memory" << std::endl;
    } catch (const std::exception& failure) {
        std::cerr << "mosaicDrift: " << failure.what() << std::endl;
    }
    return 1;
}
