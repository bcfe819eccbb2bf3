#pragma once

#include <string>

// Thrown by the screen saver, before SDL starts, for a setting that is present but cannot
// work (`what` names the key, the value as written and the reason), or for a configuration
// file that the store refused to read (`what` says why).
struct UnusableSetting {
    std::string what;
};
