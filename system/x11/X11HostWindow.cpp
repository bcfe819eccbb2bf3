#include "system/HostWindow.h"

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

std::optional<unsigned long> HostWindow::parseId(const std::string& text)
{
    std::string_view digits = text;
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty() || digits.size() > (base == 16 ? 8u : 10u)) {
        return std::nullopt;
    }
    unsigned long id = 0;
    for (const char c : digits) {
        int value = -1;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            value = c - 'A' + 10;
        }
        if (value < 0) {
            return std::nullopt;
        }
        id = id * static_cast<unsigned long>(base) + static_cast<unsigned long>(value);
    }
    // X resource ids have 29 bits.
    if (id == 0 || id > 0x1FFFFFFFul) {
        return std::nullopt;
    }
    return id;
}

bool HostWindow::offered()
{
    const char* value = std::getenv("XSCREENSAVER_WINDOW");
    return value != nullptr && *value != '\0';
}

std::optional<HostWindow> HostWindow::fromEnvironment()
{
    if (!offered()) {
        return std::nullopt;
    }
    const char* value = std::getenv("XSCREENSAVER_WINDOW");
    const std::optional<unsigned long> id = parseId(value);
    if (!id) {
        throw Refused{"XSCREENSAVER_WINDOW = " + std::string(value) + ": not a window id (decimal or 0x hex)"};
    }
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) {
        throw Refused{"XSCREENSAVER_WINDOW = " + std::string(value) + ": cannot open the X display to draw in it"};
    }
    XSetErrorHandler(ignoreError);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(connection->display, *id, &attributes) == 0) {
        throw Refused{"XSCREENSAVER_WINDOW = " + std::string(value) + ": no such window"};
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
