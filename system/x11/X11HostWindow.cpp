#include "system/HostWindow.h"

#include "system/Handover.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string_view>

// A connection of the saver's own to the X server, apart from SDL's, that watches the window
// for its destruction.
struct HostWindow::Connection {
    Display* display = nullptr;
    ~Connection()
    {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

namespace {

// X errors on the watching connection (a window already gone) are expected and kept quiet;
// Xlib's default handler would print them and end the process.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}

std::optional<std::string> HostWindow::offered()
{
    const char* value = std::getenv(handover::hostWindowVariable);
    return value != nullptr && *value != '\0' ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<HostWindow> HostWindow::named(const std::optional<WindowToDrawIn>& named)
{
    if (!named) {
        return std::nullopt;
    }
    // What the messages call it.
    std::string calling;
    std::optional<unsigned long> id;
    if (const std::string* value = std::get_if<std::string>(&*named)) {
        calling = std::string(handover::hostWindowVariable) + " = " + *value;
        id = handover::readHostWindow(*value);
        if (!id) {
            throw Refused{calling + ": not a window id (decimal or 0x hex)"};
        }
    } else {
        id = std::get<unsigned long>(*named);
        calling = "the cover of the monitor, window " + std::to_string(*id);
    }
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) {
        throw Refused{calling + ": cannot open the X display to draw in it"};
    }
    XSetErrorHandler(ignoreError);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(connection->display, *id, &attributes) == 0) {
        throw Refused{calling + ": no such window"};
    }
    XSelectInput(connection->display, *id, StructureNotifyMask);
    XFlush(connection->display);
    return HostWindow(std::move(connection), *id, attributes.width, attributes.height);
}

HostWindow::HostWindow(std::unique_ptr<Connection> connection, unsigned long window, int width, int height)
    : connection(std::move(connection)), window(window), size{width, height}
{
}

HostWindow::HostWindow(HostWindow&&) noexcept = default;
HostWindow::~HostWindow() = default;

bool HostWindow::stillThere()
{
    Display* display = connection->display;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
            return false;
        }
    }
    return true;
}
