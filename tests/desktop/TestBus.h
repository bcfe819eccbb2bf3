#pragma once

#include "../Process.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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

// The logind stand-in (python3-dbusmock's template) on a system bus of its own at `socket`,
// ready once it answers; stopped by its process id when the object goes, its bus after it.
class StandInLogind {
public:
    explicit StandInLogind(const std::filesystem::path& socket) : folder(socket.parent_path()), system(socket)
    {
        if (!system.ready) {
            return;
        }
        logind = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
            onBus(Environment::current()), folder);
        for (int tries = 0; tries < 100 && !ready; ++tries) {
            ready = call({"/org/freedesktop/login1", "org.freedesktop.DBus.Peer.Ping"});
            if (!ready) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    ~StandInLogind()
    {
        if (logind) {
            kill(logind->pid(), SIGTERM);
            logind->wait(std::chrono::seconds(5));
        }
    }
    StandInLogind(const StandInLogind&) = delete;
    StandInLogind& operator=(const StandInLogind&) = delete;

    // `environment` with this system bus.
    Environment onBus(Environment environment) const
    {
        environment.set("DBUS_SYSTEM_BUS_ADDRESS", system.address);
        return environment;
    }

    // A session of this user's, `id` (such as "c1"); its path is /org/freedesktop/login1/session/ID.
    // The stand-in cannot tell a process's session, so a program is pointed at it by its id.
    bool addSession(const std::string& id) const
    {
        return call({"/org/freedesktop/login1", "org.freedesktop.DBus.Mock.AddSession", "string:" + id, "string:seat0",
                     "uint32:" + std::to_string(getuid()), "string:user", "boolean:true"});
    }

    // Calls logind's `method` at `path` with the arguments that follow; true when it answered.
    bool call(const std::vector<std::string>& pathMethodAndArguments) const
    {
        std::vector<std::string> command = {"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.login1"};
        command.insert(command.end(), pathMethodAndArguments.begin(), pathMethodAndArguments.end());
        return runProcess(command, onBus(Environment::current()), folder, std::chrono::seconds(5)).status == 0;
    }

    bool ready = false;

private:
    std::filesystem::path folder;
    TestBus system;
    std::unique_ptr<Process> logind;
};
