#include "platform/LinuxMonitors.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

namespace {

// One wl_output as the compositor describes it.
struct Output {
    wl_output* proxy = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int scale = 1;

    // The output's place in the compositor's layout, at its size there: its current mode turned
    // as the output is turned, divided by its scale.
    Monitor monitor() const
    {
        const bool sideways = transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270 ||
                              transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 ||
                              transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
        const int across = sideways ? height : width;
        const int down = sideways ? width : height;
        const int by = scale > 0 ? scale : 1;
        return {x, y, across / by, down / by};
    }
};

struct Registry {
    // Keeps each output where it is while more are added: the listeners hold their addresses.
    std::deque<Output> outputs;
};

void geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
              int32_t transform)
{
    auto* output = static_cast<Output*>(data);
    output->x = x;
    output->y = y;
    output->transform = transform;
}

void mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        auto* output = static_cast<Output*>(data);
        output->width = width;
        output->height = height;
    }
}

void done(void*, wl_output*) {}

void scale(void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->scale = factor; }

// Bound at version 2 at most, an output sends no name nor description.
constexpr wl_output_listener outputListener = {geometry, mode, done, scale, nullptr, nullptr};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto* found = static_cast<Registry*>(data);
        const uint32_t bound = version < 2 ? version : 2;
        Output& output = found->outputs.emplace_back();
        output.proxy = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, bound));
        wl_output_add_listener(output.proxy, &outputListener, &output);
    }
}

void globalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener registryListener = {global, globalRemove};

// On Wayland the runtime itself puts a full-screen window on the output that
// SDL_VIDEO_FULLSCREEN_DISPLAY names, and each saver hears its own keys: nothing to cover.
class WaylandMonitors final : public Monitors {
public:
    explicit WaylandMonitors(std::vector<Monitor> found) : Monitors(std::move(found)) {}

    std::vector<MonitorPlace> cover() override
    {
        std::vector<MonitorPlace> places;
        for (std::size_t index = 0; index < list().size(); ++index) {
            places.push_back({{{"SDL_VIDEO_FULLSCREEN_DISPLAY", std::to_string(index)}}, list()[index]});
        }
        return places;
    }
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
    Registry found;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &found);
    // The first round trip announces the outputs, the second brings their descriptions.
    const bool answered = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
    std::vector<Monitor> monitors;
    for (const Output& output : found.outputs) {
        if (output.width > 0 && output.height > 0) {
            monitors.push_back(output.monitor());
        }
        wl_output_destroy(output.proxy);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) {
        return nullptr;
    }
    return std::make_unique<WaylandMonitors>(std::move(monitors));
}
