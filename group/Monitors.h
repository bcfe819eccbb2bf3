#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A monitor's rectangle on the desktop, in pixels, and what the platform names it, where it
// names it: two monitors of the same rectangle (Wayland tells every output at 0, 0) are told
// apart by their names, and a monitor that keeps its name but changes its rectangle is a new one.
struct Monitor {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string name = {};
    // How many of the output's own pixels make one of the layout's, across (Wayland: 2 on a HiDPI
    // panel, 1.5 for a fractional scale); 1 elsewhere.
    float scale = 1.0f;

    bool operator==(const Monitor&) const = default;
    bool sameRectangle(const Monitor& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// One monitor's share of the savers: its number among them (from 0), its rectangle, which its
// saver covers (see saverScreen in group/LayoutChange.h for how), and how many of the monitor's
// own pixels its saver's runtime draws for one of the layout's (MonitorPlace::drawScale).
struct MonitorShare {
    int index = 0;
    Monitor monitor;
    float drawScale = 1.0f;
};

// What the saver of one monitor is started with: the variables that put its runtime there (see
// system/Handover.h), the monitor as the layout has it, on X11 the window over the monitor it
// draws in, and how many of the monitor's own pixels its runtime draws for one of the layout's
// (on Wayland the output's scale where the runtime draws at it; 1 elsewhere).
struct MonitorPlace {
    std::vector<std::pair<std::string, std::string>> environment;
    Monitor monitor;
    std::optional<unsigned long> window = std::nullopt;
    float drawScale = 1.0f;
};

// The monitors of the display that the saver would show on, as the platform numbers them, for
// the process that runs one saver per monitor, heard for changes as long as it lives, and how
// each monitor's saver is put there (the display's claim is group/DisplayClaim.h). On X11 it
// covers each monitor with a window of its own that the window manager leaves alone, and holds
// the keyboard and the pointer, so that a key or a button on any monitor reaches it; on Wayland
// and on Windows each saver goes full screen on its own monitor and hears its own keys.
class Monitors {
public:
    // The display's monitors; null when there is no display to ask, or it cannot tell.
    static std::unique_ptr<Monitors> ofDisplay();
    virtual ~Monitors() = default;

    const std::vector<Monitor>& list() const { return monitors; }
    // The whole screen that a full-screen window fills, where that may be more than the monitors
    // (X11: an output switched off without the screen shrinking, a monitor a client set).
    virtual std::optional<Monitor> screen() const { return std::nullopt; }

    // What the saver of the monitor list()[index] is started with to show there on its own: the
    // settings that put its runtime there (Wayland's output and scale, Windows' window position).
    virtual MonitorPlace place(std::size_t index) const { return {{}, list()[index]}; }
    // Makes the monitor list()[index] ready for its saver and says what that saver is started
    // with: its place, and on X11 a window of this process's own over the monitor to draw in.
    virtual MonitorPlace cover(std::size_t index) { return place(index); }
    // Takes back what cover put over a monitor that is gone or has changed.
    virtual void uncover(const Monitor&) {}
    // Once the covers are up: takes the keyboard and the pointer, where covers need it.
    virtual void holdInput() {}

    // A descriptor that turns readable when input for the covers or news of the layout may have
    // arrived, or -1.
    virtual int descriptor() const { return -1; }
    struct Heard {
        // A key press or a mouse button reached the covers.
        bool stopInput = false;
        // The layout may have changed: refresh() tells, once the change has settled.
        bool layoutNews = false;
    };
    // Takes what has arrived, without waiting.
    virtual Heard listen() { return {}; }
    // Whether something has arrived already that listen() would take, though the descriptor may
    // not show it (a library that read it along with an answer it waited for).
    virtual bool queued() const { return false; }
    // Asks the display for its monitors again; true when the list changed.
    virtual bool refresh() { return false; }

protected:
    explicit Monitors(std::vector<Monitor> monitors) : monitors(std::move(monitors)) {}
    // Takes a list read anew; true when it differs from the one before.
    bool replace(std::vector<Monitor> now)
    {
        if (now == monitors) {
            return false;
        }
        monitors = std::move(now);
        return true;
    }

private:
    std::vector<Monitor> monitors;
};
