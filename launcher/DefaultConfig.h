#pragma once

#include "system/System.h"

#include <cstddef>
#include <string>
#include <string_view>

// The commented default configuration, written by the reset and by ./run.sh: 677 bytes in 34
// lines (DefaultConfig.cpp checks both as it compiles).
extern const std::string_view defaultConfigText;
constexpr std::size_t defaultConfigBytes = 677;
constexpr std::size_t defaultConfigLines = 34;

// The default configuration as written to a file: its lines end as the platform's text files
// end them (CR LF on Windows, one byte more a line).
std::string defaultConfigFileText();

// Replaces the file at `path` (or, when it is a link, the file it points to) with the default
// configuration file text, as a whole: the old file stays until the new one is complete.
WriteFailure writeDefaultConfig(const std::string& path);
