#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

// What names the window a saver draws in: the text a host set in XSCREENSAVER_WINDOW, as read at
// the saver's entry; or, by its id, a window this process made itself over a monitor (a cover).
using WindowToDrawIn = std::variant<std::string, unsigned long>;

// The window an X11 screen-saver host hands its hack to draw in: XScreenSaver puts its id in
// XSCREENSAVER_WINDOW (and its preview adds --window-id, which changes nothing here). The host
// ends the hack with SIGTERM and destroys the window; the saver must then never touch it again.
class HostWindow {
public:
    // The window named, or none when none is. Throws HostWindow::Refused for a host's value that
    // is not a window id (decimal or 0x hex), or a window the X server does not know.
    static std::optional<HostWindow> named(const std::optional<WindowToDrawIn>& named);
    // The window a host names to draw in: XSCREENSAVER_WINDOW's value, or none when it is unset
    // or empty (always none where there are no such hosts).
    static std::optional<std::string> offered();

    struct Refused {
        std::string what;
    };

    HostWindow(HostWindow&&) noexcept;
    ~HostWindow();

    unsigned long id() const { return window; }
    int width() const { return size[0]; }
    int height() const { return size[1]; }
    // False once the host has destroyed the window. Asks the X server without waiting for it.
    bool stillThere();

private:
    struct Connection;
    HostWindow(std::unique_ptr<Connection> connection, unsigned long window, int width, int height);

    std::unique_ptr<Connection> connection;
    unsigned long window;
    int size[2];
};
