/*
 * Opens an X connection of its own and maps one plain window on it, which lasts until destroy() or
 * the destructor, whichever comes first.
 */
#include "HostsWindow.h"

#include <X11/Xlib.h>

#include <stdexcept>

struct HostsWindow::Connection {
    Display* display = nullptr;
};

HostsWindow::HostsWindow(const std::string& displayName, int x, int y, int width, int height)
    : connection(std::make_unique<Connection>())
{
    connection->display = XOpenDisplay(displayName.c_str());
    if (connection->display == nullptr) {
        throw std::runtime_error("cannot open " + displayName);
    }
    Display* display = connection->display;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(display, window);
    // Xlib buffers requests: without this round trip, another client given id() could look for a
    // window the server has not made yet.
    XSync(display, False);
}

HostsWindow::~HostsWindow()
{
    destroy();
    XCloseDisplay(connection->display);
}

void HostsWindow::destroy()
{
    if (window != 0) {
        XDestroyWindow(connection->display, window);
        XSync(connection->display, False);
        // Zero marks it destroyed, so the destructor's own call after an early destroy() does
        // nothing.
        window = 0;
    }
}
