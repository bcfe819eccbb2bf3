#pragma once

#include "VirtualDisplay.h"

#include <string>

// Checks that each tile of a rows x cols mosaic drawn over the whole picture shows one colour
// where the rendering rules put it, that the pixels no tile covers are black, and that most
// tiles have been coloured; says what is wrong, or nothing.
std::string tileFault(const VirtualDisplay::Picture& picture, int rows, int cols);
void expectTiles(const VirtualDisplay::Picture& picture, int rows, int cols);
