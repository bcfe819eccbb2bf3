#pragma once

#include "../Process.h"
#include "VirtualDisplay.h"

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A bus daemon of a test's own at `socket`, standing for the session bus or the system bus,
// run through `prefix` (asUnprivileged, for a session of the unprivileged user); stopped by its
// process id when the object goes.
class TestBus {
public:
    explicit TestBus(const std::filesystem::path& socket, const std::vector<std::string>& prefix = {})
        : address("unix:path=" + socket.string())
    {
        std::vector<std::string> command = prefix;
        for (const std::string& word : {std::string("dbus-daemon"), std::string("--session"), "--address=" + address,
                                        std::string("--nofork"), std::string("--print-address")}) {
            command.push_back(word);
        }
        daemon = std::make_unique<Process>(command, Environment::current(), socket.parent_path());
        ready = !daemon->readLine(std::chrono::seconds(10)).empty();
    }
    ~TestBus() { stop(); }
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    void stop()
    {
        if (daemon) {
            kill(daemon->pid(), SIGTERM);
            daemon->wait(std::chrono::seconds(5));
            daemon.reset();
        }
    }

    std::string address;
    bool ready = false;

private:
    std::unique_ptr<Process> daemon;
};

// The saver and the idle watcher installed side by side in `folder`, as the package installs
// them, with the saver's configuration beside them.
inline void installWatcher(const std::filesystem::path& folder, const std::string& config)
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(MOSAICDRIFT_EXE, folder / "mosaicDrift");
    std::filesystem::copy_file(MOSAICDRIFT_IDLE_EXE, folder / "mosaicDrift-idle");
    writeFile(folder / "mosaicDrift.conf", config);
}
