#pragma once

#include "platform/System.h"

#include <string>
#include <string_view>

// The commented default configuration, 34 lines, written by the reset and by ./run.sh.
extern const std::string_view defaultConfigText;

// Replaces the file at `path` (or, when it is a link, the file it points to) with the default
// configuration, as a whole: the old file stays until the new one is complete. Lines end as the
// platform's text files end them (CR LF on Windows: 711 bytes).
WriteFailure writeDefaultConfig(const std::string& path);
