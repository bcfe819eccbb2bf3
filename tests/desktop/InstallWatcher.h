#pragma once

#include "../Process.h"
#include "TestBus.h"
#include "e2e/VirtualDisplay.h"

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The saver and the idle watcher installed side by side in `folder`, as the package installs
// them, with the saver's configuration beside them.
inline void installWatcher(const std::filesystem::path& folder, const std::string& config)
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(MOSAICDRIFT_EXE, folder / "mosaicDrift");
    std::filesystem::copy_file(MOSAICDRIFT_IDLE_EXE, folder / "mosaicDrift-idle");
    writeFile(folder / "mosaicDrift.conf", config);
}
