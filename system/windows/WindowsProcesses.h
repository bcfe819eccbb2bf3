#pragma once

#include "system/Processes.h"

#include <memory>

// Processes on Windows, tied to this process by a job (see the file); null when the job cannot
// be made, GetLastError saying why.
std::unique_ptr<Processes> windowsProcesses();
