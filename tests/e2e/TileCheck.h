#pragma once

#include "VirtualDisplay.h"

#include <string>

// Checks that each tile of a rows x cols mosaic drawn over the whole picture shows one colour
// where the rendering rules put it, that no black line runs across the picture, and that most
// tiles have been coloured; says what is wrong, or nothing.
std::string tileFault(const VirtualDisplay::Picture& picture, int rows, int cols);
// The first black pixel that lies in a black line one pixel thick across or down (a tile that is
// still black is a block of them), or nothing: what a row or column of pixels that no tile
// paints looks like, whatever the tiles' sizes.
std::string blackLine(const VirtualDisplay::Picture& picture);
void expectTiles(const VirtualDisplay::Picture& picture, int rows, int cols);
