#pragma once

#include "VirtualDisplay.h"

// Checks that each tile of a rows x cols mosaic drawn over the whole picture shows one colour
// where the rendering rules put it, and that the pixels no tile covers are black.
void expectTiles(const VirtualDisplay::Picture& picture, int rows, int cols);
