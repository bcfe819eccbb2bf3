#pragma once

#include <memory>
#include <optional>
#include <string>

// The window an X11 screen-saver host hands its hack to draw in: XScreenSaver puts its id in
// XSCREENSAVER_WINDOW (and its preview adds --window-id, which changes nothing here). The host
// ends the hack with SIGTERM and destroys the window; the saver must then never touch it again.
class HostWindow {
public:
    // The window named in XSCREENSAVER_WINDOW, or none when the variable is unset or empty.
    // Throws HostWindow::Refused for a value that is not a window id (decimal or 0x hex), or a
    // window the X server does not know.
    static std::optional<HostWindow> fromEnvironment();
    // Whether a host names a window to draw in (XSCREENSAVER_WINDOW set and not empty).
    static bool offered();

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

    // The window id as XSCREENSAVER_WINDOW gives it, or nothing when it is not one.
    static std::optional<unsigned long> parseId(const std::string& text);

private:
    struct Connection;
    HostWindow(std::unique_ptr<Connection> connection, unsigned long window, int width, int height);

    std::unique_ptr<Connection> connection;
    unsigned long window;
    int size[2];
};
