#include "VirtualDisplay.h"

#include <signal.h>

#include <sstream>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

VirtualDisplay::VirtualDisplay(int width, int height)
    : VirtualDisplay({"Xvfb", "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24"},
                     Environment::current(), width, height)
{
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::xineramaHeads(const VirtualDisplay& host,
                                                              const std::vector<Size>& screens)
{
    std::vector<std::string> command = {"Xephyr", "+xinerama"};
    int width = 0;
    int height = 0;
    for (const Size& screen : screens) {
        command.insert(command.end(), {"-screen", std::to_string(screen.width) + "x" + std::to_string(screen.height)});
        width += screen.width;
        height = std::max(height, screen.height);
    }
    Environment environment = Environment::current();
    environment.set("DISPLAY", host.name());
    return std::unique_ptr<VirtualDisplay>(new VirtualDisplay(command, environment, width, height));
}

VirtualDisplay::VirtualDisplay(std::vector<std::string> command, const Environment& environment, int width, int height)
    : width(width), height(height)
{
    // The server picks a free display number and writes it to the descriptor it is given once it
    // accepts clients. It does not reset when its last client leaves, which would refuse the
    // next one for a moment.
    const std::string program = command.front();
    command.insert(command.end(), {"-displayfd", "1", "-nolisten", "tcp", "-noreset"});
    server = std::make_unique<Process>(command, environment, std::filesystem::current_path());
    const std::string number = server->readLine(20s);
    if (number.empty()) {
        throw std::runtime_error(program + " did not start");
    }
    display = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    // A terminated server removes its socket and lock file.
    kill(server->pid(), SIGTERM);
    server->wait(10s);
}

Environment VirtualDisplay::environment(const std::filesystem::path& home) const
{
    Environment environment = Environment::current();
    environment.set("DISPLAY", display)
        .unset("WAYLAND_DISPLAY")
        .unset("SDL_VIDEODRIVER")
        .unset("DBUS_SESSION_BUS_ADDRESS")
        .set("HOME", home.string())
        .set("XDG_CONFIG_HOME", (home / ".config").string())
        .set("XDG_CACHE_HOME", (home / ".cache").string())
        .set("XDG_DATA_HOME", (home / ".local/share").string())
        .set("XDG_RUNTIME_DIR", home.string())
        .set("NO_AT_BRIDGE", "1")
        .set("GTK_A11Y", "none");
    return environment;
}

ProcessResult VirtualDisplay::client(const std::vector<std::string>& arguments) const
{
    Environment environment = Environment::current();
    environment.set("DISPLAY", display);
    return runProcess(arguments, environment, std::filesystem::current_path(), 20s);
}

int VirtualDisplay::framesShown(std::chrono::milliseconds span) const
{
    const ProcessResult counted = client({FRAME_COUNT, std::to_string(static_cast<double>(span.count()) / 1000.0)});
    if (counted.status != 0) {
        throw std::runtime_error("counting the frames failed: " + counted.err);
    }
    return std::stoi(counted.out);
}

VirtualDisplay::Pointer VirtualDisplay::pointer() const
{
    const ProcessResult looked = client({POINTER_IMAGE});
    std::istringstream said(looked.out);
    Pointer pointer;
    std::string size;
    std::string digest;
    if (looked.status != 0 || !(said >> pointer.visiblePixels >> size >> digest)) {
        throw std::runtime_error("looking at the pointer failed: " + looked.err);
    }
    pointer.image = size + " " + digest;
    return pointer;
}

std::vector<std::string> VirtualDisplay::windows(const std::string& pattern, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const ProcessResult found = client({"xdotool", "search", "--onlyvisible", "--name", pattern});
        std::vector<std::string> ids;
        std::istringstream lines(found.out);
        for (std::string id; std::getline(lines, id);) {
            ids.push_back(id);
        }
        if (!ids.empty() || std::chrono::steady_clock::now() >= deadline) {
            return ids;
        }
        std::this_thread::sleep_for(100ms);
    }
}

VirtualDisplay::Picture VirtualDisplay::screenshot() const
{
    // xwd walks the root's child windows as well, and fails with BadWindow when a host destroys
    // one of its own meanwhile: such a shot is taken again.
    std::string errors;
    for (int tries = 0; tries < 5; ++tries) {
        const ProcessResult shot = client({"sh", "-c", "xwd -root -silent | convert xwd:- -depth 8 rgb:-"});
        if (shot.out.size() == static_cast<std::size_t>(width) * height * 3) {
            Picture picture;
            picture.width = width;
            picture.height = height;
            picture.rgb.assign(shot.out.begin(), shot.out.end());
            return picture;
        }
        errors += shot.err;
    }
    throw std::runtime_error("screenshot failed: " + errors);
}
