#pragma once

#include "platform/System.h"

#include <string>
#include <string_view>

// The commented default configuration, 34 lines, written by the reset and by ./run.sh.
extern const std::string_view defaultConfigText;

// The default configuration as written to a file: its lines end as the platform's text files
// end them (CR LF on Windows: 711 bytes).
std::string defaultConfigFileText();

// Replaces the file at `path` (or, when it is a link, the file it points to) with the default
// configuration file text, as a whole: the old file stays until the new one is complete.
WriteFailure writeDefaultConfig(const std::string& path);
