#include "config/ConfigFile.h"
#include "launcher/DefaultConfig.h"

#include <iostream>
#include <string_view>

namespace {

// The screen size a configuration asks for, read as the saver reads it, for the scripts that
// start a virtual display for it: the whole numbers xRes and yRes start with, 1024 x 768 for
// what is missing or not a size.
int printScreenSize(const char* path)
{
    const ConfigFile config(path);
    int width = 0;
    int height = 0;
    config.get("xRes", width);
    config.get("yRes", height);
    std::cout << (width > 0 ? width : 1024) << ' ' << (height > 0 ? height : 768) << std::endl;
    return 0;
}

}

// Writes the built-in default configuration to the path given as the one argument; with
// --screen-size first, prints the screen size the configuration at the path asks for.
int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--screen-size") {
        return printScreenSize(argv[2]);
    }
    if (argc != 2) {
        std::cerr << "usage: mosaicDrift-default-config PATH | --screen-size PATH" << std::endl;
        return 2;
    }
    if (const WriteFailure failure = writeDefaultConfig(argv[1])) {
        std::cerr << "mosaicDrift-default-config: cannot write " << argv[1] << ": " << failure.reason << std::endl;
        return 1;
    }
    return 0;
}
