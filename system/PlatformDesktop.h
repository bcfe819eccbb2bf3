#pragma once

#include "system/Desktop.h"

#include <memory>

// The desktop of the platform the program was built for: each platform's file defines it.
std::unique_ptr<Desktop> platformDesktop();
