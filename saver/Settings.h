#pragma once

#include "config/ConfigFile.h"

// The six settings of the screen saver, as the configuration gives them.
struct Settings {
    int xRes = 0;
    int yRes = 0;
    int bpp = 0;
    int rows = 0;
    int cols = 0;
    int speed = 0;
};

// Looks the settings up in the fixed order: xRes, yRes, bpp, rows, cols, speed. Throws
// badConfigFile at the first missing one; UnusableSetting for a file the store refused, a value
// that is not a whole number, or a mosaic that cannot be drawn; and std::bad_alloc when the
// tiles' colours would not fit in the memory the machine can give now.
Settings readSettings(const ConfigFile& config);

// Whether every one of the six settings is there, whatever its value.
bool holdsEverySetting(const ConfigFile& config);
