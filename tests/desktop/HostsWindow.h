#pragma once

#include <memory>
#include <string>

// A window of the test's own, as a screen-saver host makes one for its hack to draw in.
class HostsWindow {
public:
    HostsWindow(const std::string& displayName, int x, int y, int width, int height);
    ~HostsWindow();
    HostsWindow(const HostsWindow&) = delete;
    HostsWindow& operator=(const HostsWindow&) = delete;

    unsigned long id() const { return window; }
    void destroy();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
    unsigned long window = 0;
};
