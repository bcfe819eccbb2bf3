#pragma once

#include "../Files.h"
#include "../Process.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An Xvfb server of its own on a free display number, stopped when the object goes.
class VirtualDisplay {
public:
    VirtualDisplay(int width, int height);
    // An Xephyr server shown on `host`, with a screen of each size of `screens` side by side made
    // one screen of several heads by Xinerama, as multi-head setups that only Xinerama describes
    // have it.
    struct Size {
        int width, height;
    };
    static std::unique_ptr<VirtualDisplay> xineramaHeads(const VirtualDisplay& host, const std::vector<Size>& screens);
    // A real Xorg server with the dummy video driver, as a user's X session runs one, its monitor
    // at the first of `modes` and offering the others; null, with the reason in `whyNot`, where
    // this user cannot start one (only root may, without a seat's session).
    static std::unique_ptr<VirtualDisplay> xorg(const std::vector<Size>& modes, std::string& whyNot);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return display; }
    // The environment of a program on this display, with its home inside `home`.
    Environment environment(const std::filesystem::path& home) const;
    // Runs an X client such as xdotool on this display; returns its standard output.
    ProcessResult client(const std::vector<std::string>& arguments) const;
    // How many frames the screen showed over `span`, counted from the server's own news of drawing
    // (tests/e2e/frame_count.py): never more than were drawn, so a bound on it holds under load.
    int framesShown(std::chrono::milliseconds span) const;
    // The same, with the moments the count began and ended, in seconds of CLOCK_MONOTONIC.
    struct FramesShown {
        int frames = 0;
        double from = 0;
        double to = 0;
    };
    FramesShown framesShownOver(std::chrono::milliseconds span) const;
    // What the server draws as the pointer now (tests/e2e/pointer_image.py): how many of its
    // pixels show, and the image, to compare with another look.
    struct Pointer {
        int visiblePixels = 0;
        std::string image;
    };
    Pointer pointer() const;
    // The visible windows whose name matches `pattern`, waiting up to `limit` for one.
    std::vector<std::string> windows(const std::string& pattern, std::chrono::milliseconds limit) const;

    // The whole screen as 8-bit RGB triples, row after row.
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<unsigned char> rgb;
        unsigned pixel(int x, int y) const
        {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
            return unsigned(rgb[at]) << 16 | unsigned(rgb[at + 1]) << 8 | rgb[at + 2];
        }
        // Whether any pixel is not black.
        bool showsColour() const
        {
            return std::any_of(rgb.begin(), rgb.end(), [](unsigned char c) { return c != 0; });
        }
        // The part of the picture at (x, y) of the given size.
        Picture part(int x, int y, int partWidth, int partHeight) const
        {
            Picture cut{partWidth, partHeight, {}};
            for (int row = y; row < y + partHeight; ++row) {
                const auto from = rgb.begin() + (static_cast<std::ptrdiff_t>(row) * width + x) * 3;
                cut.rgb.insert(cut.rgb.end(), from, from + static_cast<std::ptrdiff_t>(partWidth) * 3);
            }
            return cut;
        }
    };
    Picture screenshot() const;

private:
    // Starts `command`, an X server that writes its display number to the descriptor that
    // "-displayfd" names, with the environment given.
    VirtualDisplay(std::vector<std::string> command, const Environment& environment, int width, int height);

    // What the server reads and writes (Xorg's configuration and log), kept until it has ended.
    std::unique_ptr<TempDir> files;
    std::unique_ptr<Process> server;
    std::string display;
    int width;
    int height;
};
