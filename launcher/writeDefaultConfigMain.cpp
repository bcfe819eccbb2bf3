#include "launcher/DefaultConfig.h"

#include <iostream>

// Writes the built-in default configuration to the path given as the one argument.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: mosaicDrift-default-config PATH" << std::endl;
        return 2;
    }
    if (const WriteFailure failure = writeDefaultConfig(argv[1])) {
        std::cerr << "mosaicDrift-default-config: cannot write " << argv[1] << ": " << failure.reason << std::endl;
        return 1;
    }
    return 0;
}
