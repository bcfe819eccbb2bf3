#include "group/DisplayClaim.h"
#include "group/LinuxMonitors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// The lock file that the display's saver holds while it runs, beside the compositor's socket
// in the user's runtime folder; empty where there is no runtime folder.
std::string lockPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return {};
    }
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    std::string name = socket != nullptr && *socket != '\0' ? socket : "wayland-0";
    // A socket named by its full path still gives a file in the runtime folder.
    std::replace(name.begin(), name.end(), '/', '_');
    return std::string(runtime) + "/mosaicDrift-" + name + ".lock";
}

class WaylandClaim final : public DisplayClaim {
public:
    ~WaylandClaim() override { release(); }

    // Where the runtime folder cannot hold a lock, every start runs, as it always did.
    bool take() override
    {
        const std::string path = lockPath();
        if (path.empty()) {
            return true;
        }
        lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0) {
            return true;
        }
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            close(lock);
            lock = -1;
            return !held;
        }
        return true;
    }

    void release() override
    {
        if (lock >= 0) {
            close(lock);
            lock = -1;
        }
    }

private:
    int lock = -1;
};

}

std::unique_ptr<DisplayClaim> waylandClaim() { return std::make_unique<WaylandClaim>(); }
