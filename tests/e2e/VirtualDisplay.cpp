/*
 * Starts X servers as child processes and talks to them through command-line clients. The two
 * factories and the public constructor each put together a command line and a screen size, then
 * hand them to the private constructor, which waits until the server has told its display number.
 * That number, kept in `display`, is what every client is given as DISPLAY. The queries run a
 * client, parse its standard output and throw when it is not usable, except windows, which returns
 * an empty list. The stored width and height are what screenshot measures its bytes against.
 */
#include "VirtualDisplay.h"

#include <signal.h>
#include <unistd.h>

#include <map>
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
        // The heads stand side by side, so widths add up and the tallest sets the height: 800x600
        // and 1024x768 give a screen of 1824x768.
        width += screen.width;
        height = std::max(height, screen.height);
    }
    Environment environment = Environment::current();
    environment.set("DISPLAY", host.name());
    return std::unique_ptr<VirtualDisplay>(new VirtualDisplay(command, environment, width, height));
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::xorg(const std::vector<Size>& modes, std::string& whyNot)
{
    if (geteuid() != 0) {
        whyNot = "only root may start an Xorg server outside a seat's session";
        return nullptr;
    }
    // The timings of the modes a test offers (VESA's and CEA's), as mode lines; the screen is the
    // first mode's size.
    const std::map<std::pair<int, int>, std::string> timings = {
        {{1024, 768}, "65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync"},
        {{1280, 1024}, "108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync"},
        {{1920, 1080}, "148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync"},
    };
    std::string modeLines;
    std::string modeNames;
    for (const Size& mode : modes) {
        const std::string name = std::to_string(mode.width) + "x" + std::to_string(mode.height);
        // at() throws std::out_of_range for a size that has no timings above, so a new mode needs
        // an entry there first. The quoted name is what ties the Modeline to the Modes list.
        modeLines += "    Modeline \"" + name + "\" " + timings.at({mode.width, mode.height}) + "\n";
        modeNames += " \"" + name + "\"";
    }
    auto files = std::make_unique<TempDir>();
    writeFile(*files / "xorg.conf",
              "Section \"ServerFlags\"\n    Option \"AutoAddDevices\" \"false\"\n    Option \"DontVTSwitch\" \"true\"\n"
              "EndSection\n"
              "Section \"Device\"\n    Identifier \"card\"\n    Driver \"dummy\"\n    VideoRam 256000\nEndSection\n"
              "Section \"Monitor\"\n    Identifier \"monitor\"\n    HorizSync 5.0-1000.0\n    VertRefresh 5.0-200.0\n" +
                  modeLines +
                  "EndSection\n"
                  "Section \"Screen\"\n    Identifier \"screen\"\n    Device \"card\"\n    Monitor \"monitor\"\n"
                  "    DefaultDepth 24\n    SubSection \"Display\"\n        Depth 24\n        Modes" +
                  modeNames + "\n    EndSubSection\nEndSection\n");
    // The directory is left empty, so the one named by -configdir adds nothing to the
    // configuration written above.
    std::filesystem::create_directories(*files / "xorg.conf.d");
    // The first mode gives the screen size, so `modes` must not be empty. A server that does not
    // start makes this throw; a null result with `whyNot` set is kept for the missing root rights.
    auto display = std::unique_ptr<VirtualDisplay>(new VirtualDisplay(
        {"Xorg", "-config", (*files / "xorg.conf").string(), "-configdir", (*files / "xorg.conf.d").string(),
         "-logfile", (*files / "xorg.log").string(), "-novtswitch", "-sharevts"},
        Environment::current(), modes.front().width, modes.front().height));
    // Handing over the pointer does not move the directory, so the paths the server was started
    // with stay good. `files` is declared before `server` and is therefore destroyed after it.
    display->files = std::move(files);
    return display;
}

VirtualDisplay::VirtualDisplay(std::vector<std::string> command, const Environment& environment, int width, int height)
    : width(width), height(height)
{
    // The server picks a free display number and writes it to the descriptor it is given once it
    // accepts clients. It does not reset when its last client leaves, which would refuse the
    // next one for a moment.
    const std::string program = command.front();
    // Descriptor 1 is the server's standard output, which is where readLine below picks up the
    // number.
    command.insert(command.end(), {"-displayfd", "1", "-nolisten", "tcp", "-noreset"});
    server = std::make_unique<Process>(command, environment, std::filesystem::current_path());
    const std::string number = server->readLine(20s);
    // An empty line counts as a failed start. When this throws, ~VirtualDisplay does not run, as
    // the object was never completed; only its members are destroyed.
    if (number.empty()) {
        throw std::runtime_error(program + " did not start");
    }
    display = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    // A terminated server removes its socket and lock file.
    kill(server->pid(), SIGTERM);
    // Waiting here, before the members go, gives the server time to finish while its configuration
    // and log directory still exists.
    server->wait(10s);
}

Environment VirtualDisplay::environment(const std::filesystem::path& home) const
{
    // Begins with the caller's environment and changes only what would lead a program elsewhere.
    // Without WAYLAND_DISPLAY and SDL_VIDEODRIVER, toolkits are not steered away from this X
    // display, and the XDG directories keep settings and caches under `home` instead of the user's
    // own.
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
    // Unlike environment(), this changes DISPLAY alone, so clients keep the caller's home and
    // session variables.
    Environment environment = Environment::current();
    environment.set("DISPLAY", display);
    return runProcess(arguments, environment, std::filesystem::current_path(), 20s);
}

int VirtualDisplay::framesShown(std::chrono::milliseconds span) const { return framesShownOver(span).frames; }

VirtualDisplay::FramesShown VirtualDisplay::framesShownOver(std::chrono::milliseconds span) const
{
    // The script takes seconds: 1500 ms is passed as "1.500000". It runs through client, so the
    // span has to fit within the 20 s given there.
    const ProcessResult counted =
        client({FRAME_COUNT, std::to_string(static_cast<double>(span.count()) / 1000.0), "--span"});
    std::istringstream said(counted.out);
    FramesShown shown;
    if (counted.status != 0 || !(said >> shown.frames >> shown.from >> shown.to)) {
        throw std::runtime_error("counting the frames failed: " + counted.err);
    }
    return shown;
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
    // Size and digest are joined so that two looks compare equal only when both agree.
    pointer.image = size + " " + digest;
    return pointer;
}

std::vector<std::string> VirtualDisplay::windows(const std::string& pattern, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The exit status is not looked at, because xdotool also reports failure when nothing
        // matches, which is an ordinary answer while a window is still to come.
        const ProcessResult found = client({"xdotool", "search", "--onlyvisible", "--name", pattern});
        std::vector<std::string> ids;
        std::istringstream lines(found.out);
        for (std::string id; std::getline(lines, id);) {
            ids.push_back(id);
        }
        // The deadline is checked after a search, so even a limit of zero looks once. A timeout
        // gives an empty list, not an exception.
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
        // The shell reports only the status of the last command in the pipe, so a failed xwd could
        // go unnoticed; the byte count decides instead. A 1024x768 screen must give exactly
        // 2359296 bytes, three for each pixel. Anything else adds its error text to `errors` and
        // leads to another try, five in all.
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
