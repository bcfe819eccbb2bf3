// Input on KWin through its fake-input protocol, which a test client may use when KWin runs with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1:
//   kwin_input motion       moves the pointer a little
//   kwin_input key CODE     presses and releases the key of that Linux key code
//   kwin_input button       moves the pointer, then presses and releases the left button
#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

org_kde_kwin_fake_input* input = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, version < 4 ? version : 4));
    }
}
void globalRemove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener listener = {global, globalRemove};

}

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "kwin_input: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (input == nullptr) {
        std::fprintf(stderr, "kwin_input: the compositor offers no fake input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input, "mosaicDrift tests", "input for the tests");
    if (what == "key" && argc > 2) {
        const auto code = static_cast<uint32_t>(std::atoi(argv[2]));
        org_kde_kwin_fake_input_keyboard_key(input, code, WL_KEYBOARD_KEY_STATE_PRESSED);
        wl_display_roundtrip(display);
        org_kde_kwin_fake_input_keyboard_key(input, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    } else {
        org_kde_kwin_fake_input_pointer_motion(input, wl_fixed_from_int(7), wl_fixed_from_int(5));
        if (what == "button") {
            // The button goes where the pointer has come to, which takes the compositor a moment.
            wl_display_roundtrip(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            org_kde_kwin_fake_input_button(input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
            wl_display_roundtrip(display);
            org_kde_kwin_fake_input_button(input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        }
    }
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
