#include "group/LayoutChange.h"
#include "group/LinuxMonitors.h"
#include "system/Handover.h"
#include "system/wayland/ReadEvents.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <utility>

namespace {

struct Registry;

// One wl_output as the compositor describes it, with its size in the layout where the
// compositor tells it (xdg-output).
struct Output {
    Registry* registry = nullptr;
    uint32_t name = 0;
    wl_output* proxy = nullptr;
    zxdg_output_v1* layout = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int scale = 1;
    int logicalWidth = 0;
    int logicalHeight = 0;

    // The output's place in the compositor's layout, at its size there, and its scale: its
    // current mode turned as the output is turned, divided by its scale. The size in the layout
    // is the compositor's own where it tells it, since a fractional scale reaches wl_output
    // rounded up to a whole number; the scale is then the mode's width over it, as the video
    // library reckons it. Known by its name on the registry: wlroots puts every output at 0, 0.
    Monitor monitor() const
    {
        const bool sideways = transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270 ||
                              transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 ||
                              transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
        const int across = sideways ? height : width;
        const int down = sideways ? width : height;
        const std::string known = "wl_output " + std::to_string(name);
        if (logicalWidth > 0 && logicalHeight > 0) {
            return {x,
                    y,
                    logicalWidth,
                    logicalHeight,
                    known,
                    static_cast<float>(across) / static_cast<float>(logicalWidth)};
        }
        const int by = scale > 0 ? scale : 1;
        return {x, y, across / by, down / by, known, static_cast<float>(by)};
    }
};

struct Registry {
    // Keeps each output where it is while others come and go: the listeners hold their addresses.
    std::list<Output> outputs;
    zxdg_output_manager_v1* layouts = nullptr;
    // Something about the outputs was heard since the last look.
    bool news = false;

    // The outputs described so far, in the order the compositor announced them.
    std::vector<Monitor> monitors() const
    {
        std::vector<Monitor> found;
        for (const Output& output : outputs) {
            if (output.width > 0 && output.height > 0) {
                found.push_back(output.monitor());
            }
        }
        return found;
    }
};

Registry& registryOf(void* data) { return *static_cast<Registry*>(data); }

// An output's description, first or new, is news of the layout.
Output& described(void* data)
{
    auto* output = static_cast<Output*>(data);
    output->registry->news = true;
    return *output;
}

void geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
              int32_t transform)
{
    Output& output = described(data);
    output.x = x;
    output.y = y;
    output.transform = transform;
}

void mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        Output& output = described(data);
        output.width = width;
        output.height = height;
    }
}

void done(void*, wl_output*) {}

void scale(void* data, wl_output*, int32_t factor) { described(data).scale = factor; }

// Bound at version 2 at most, an output sends no name nor description.
constexpr wl_output_listener outputListener = {geometry, mode, done, scale, nullptr, nullptr};

void logicalPosition(void*, zxdg_output_v1*, int32_t, int32_t) {}

void logicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height)
{
    Output& output = described(data);
    output.logicalWidth = width;
    output.logicalHeight = height;
}

void layoutDone(void*, zxdg_output_v1*) {}
void layoutName(void*, zxdg_output_v1*, const char*) {}
void layoutDescription(void*, zxdg_output_v1*, const char*) {}

constexpr zxdg_output_v1_listener layoutListener = {logicalPosition, logicalSize, layoutDone, layoutName,
                                                    layoutDescription};

void describeLayout(Registry& found, Output& output)
{
    if (found.layouts != nullptr && output.layout == nullptr) {
        output.layout = zxdg_output_manager_v1_get_xdg_output(found.layouts, output.proxy);
        zxdg_output_v1_add_listener(output.layout, &layoutListener, &output);
    }
}

void forget(Output& output)
{
    if (output.layout != nullptr) {
        zxdg_output_v1_destroy(output.layout);
    }
    wl_output_destroy(output.proxy);
}

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    Registry& found = registryOf(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
        const uint32_t bound = version < 2 ? version : 2;
        Output& output = found.outputs.emplace_back();
        output.registry = &found;
        output.name = name;
        output.proxy = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, bound));
        wl_output_add_listener(output.proxy, &outputListener, &output);
        describeLayout(found, output);
        found.news = true;
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && found.layouts == nullptr) {
        // Version 1 is enough for the size, and asks nothing of the compositor's later versions.
        found.layouts = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
        for (Output& output : found.outputs) {
            describeLayout(found, output);
        }
    }
}

void globalRemove(void* data, wl_registry*, uint32_t name)
{
    Registry& found = registryOf(data);
    const auto gone = std::find_if(found.outputs.begin(), found.outputs.end(),
                                   [name](const Output& output) { return output.name == name; });
    if (gone != found.outputs.end()) {
        forget(*gone);
        found.outputs.erase(gone);
        found.news = true;
    }
}

constexpr wl_registry_listener registryListener = {global, globalRemove};

// On Wayland the runtime itself puts a full-screen window on the output that
// SDL_VIDEO_FULLSCREEN_DISPLAY names, and each saver hears its own keys: nothing to cover. The
// leader's connection stays open to hear outputs come and go on the registry.
class WaylandMonitors final : public Monitors {
public:
    explicit WaylandMonitors(wl_display* display)
        : Monitors({}), display(display), registry(wl_display_get_registry(display))
    {
        wl_registry_add_listener(registry, &registryListener, &found);
    }

    ~WaylandMonitors() override
    {
        for (Output& output : found.outputs) {
            forget(output);
        }
        if (found.layouts != nullptr) {
            zxdg_output_manager_v1_destroy(found.layouts);
        }
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
    }

    // Asks for the outputs: the first round trip brings those announced since the last look,
    // the second their descriptions. False when the compositor does not answer.
    bool ask()
    {
        const bool answered = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
        found.news = false;
        replace(found.monitors());
        return answered;
    }

    // The only output's saver draws at the output's own pixels where its window is aware of
    // scales: at the layout's size times the scale, through OpenGL's renderer unless the user chose
    // another (the software renderer draws such a window at the layout's pixels, which the runtime
    // then scales up). With several outputs every saver draws at the layout's size, which the
    // compositor scales by the output's own factor: the video library shows a window larger than
    // its output in the layout's units on the next output instead, and one that is made larger
    // once it is full screen races the compositor's answer.
    MonitorPlace place(std::size_t index) const override
    {
        MonitorPlace place{{handover::fullScreenDisplaySetting(index)}, list()[index]};
        const std::optional<bool> chosen = handover::readHighDpi(std::getenv(handover::highDpiVariable));
        const bool ownPixels = chosen.value_or(drawsAtItsScale(list(), index));
        if (std::getenv(handover::highDpiVariable) == nullptr) {
            place.environment.push_back(handover::highDpiSetting(ownPixels));
        }
        place.drawScale = ownPixels && list().size() == 1 ? place.monitor.scale : 1.0f;
        if (place.drawScale != 1.0f && std::getenv(handover::renderDriverVariable) == nullptr) {
            place.environment.push_back(handover::scaledRenderDriverSetting());
        }
        return place;
    }

    int descriptor() const override { return wl_display_get_fd(display); }

    // Reads and dispatches what the compositor has sent, without waiting for more.
    Heard listen() override
    {
        readWaylandEvents(display);
        return {false, std::exchange(found.news, false)};
    }

    bool refresh() override
    {
        const std::vector<Monitor> before = list();
        ask();
        return list() != before;
    }

private:
    wl_display* display;
    wl_registry* registry;
    // Where the listeners write what they hear; at a fixed place for as long as they may.
    Registry found;
};

}

// The outputs in the order the compositor announces them, which is the order the runtime
// numbers its displays in.
std::unique_ptr<Monitors> waylandMonitors()
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    auto monitors = std::make_unique<WaylandMonitors>(display);
    if (!monitors->ask()) {
        return nullptr;
    }
    return monitors;
}
