#include "system/HostWindow.h"

// Windows has no X11 screen-saver host handing over a window: its host starts the saver with /s.
struct HostWindow::Connection {};

std::optional<HostWindow> HostWindow::named(const std::optional<WindowToDrawIn>&) { return std::nullopt; }

std::optional<std::string> HostWindow::offered() { return std::nullopt; }

HostWindow::HostWindow(std::unique_ptr<Connection> connection, unsigned long window, int width, int height)
    : connection(std::move(connection)), window(window), size{width, height}
{
}

HostWindow::HostWindow(HostWindow&&) noexcept = default;
HostWindow::~HostWindow() = default;

bool HostWindow::stillThere() { return true; }
