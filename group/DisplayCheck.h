#pragma once

#include <string>

// The display that the environment names for the video library when none of those it names can
// be opened ("the display :69 named by DISPLAY"), so that the saver can say so before the library
// falls back to a driver that shows nothing; empty when one of them opens, when none is named,
// or where the system has a single display of its own (Windows).
std::string unreachableDisplay();
