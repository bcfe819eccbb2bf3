#pragma once

#include <string>
#include <string_view>

// The commented default configuration, 34 lines, written by the reset and by ./run.sh.
extern const std::string_view defaultConfigText;

// The outcome of writing a file: empty when it worked, otherwise the system's reason.
struct WriteFailure {
    std::string reason;
    explicit operator bool() const { return !reason.empty(); }
};

// Replaces the file at `path` with the default configuration.
WriteFailure writeDefaultConfig(const std::string& path);
