#pragma once

// Thrown by the screen saver when one of its six settings is missing from the file.
class badConfigFile {};
