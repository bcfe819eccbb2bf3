/*
 * Finds how long GNOME or KDE Plasma waits before it blanks the screen, along with a text naming
 * the setting. desktopBlank() chooses the reader by XDG_CURRENT_DESKTOP, and another desktop gets
 * an empty result.
 */
#include "idle/LinuxIdle.h"

#include <gio/gio.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

bool desktopIs(std::string_view name)
{
    // The variable may list several names, such as "ubuntu:GNOME", and any whole item can match.
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    return listHolds(desktops != nullptr ? desktops : "", name);
}

// GNOME blanks the screen after the session's idle-delay (seconds; 0 for never).
std::optional<std::chrono::seconds> gnomeBlank()
{
    GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        schemas != nullptr ? g_settings_schema_source_lookup(schemas, "org.gnome.desktop.session", TRUE) : nullptr;
    // Checked first because g_settings_new() ends the program when the schema is not installed.
    if (schema == nullptr) {
        return std::nullopt;
    }
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.desktop.session");
    const guint delay = g_settings_get_uint(settings, "idle-delay");
    g_object_unref(settings);
    return std::chrono::seconds(delay);
}

// KDE Plasma's power management turns the screen off after [AC][DPMSControl] idleTime seconds
// of the user's profile; there is no such group when it never does.
std::optional<std::chrono::seconds> kdeBlank()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME's .config.
    const std::string folder = config != nullptr && *config == '/' ? config
                               : home != nullptr                   ? std::string(home) + "/.config"
                                                                   : std::string();
    std::ifstream profiles(folder + "/powermanagementprofilesrc");
    bool inGroup = false;
    for (std::string line; std::getline(profiles, line);) {
        if (line.starts_with("[")) {
            // Each header decides anew, so an idleTime under another group is not taken.
            inGroup = line == "[AC][DPMSControl]";
        } else if (inGroup && line.starts_with("idleTime=")) {
            // Skips the 9 characters of "idleTime=": "idleTime=600" gives 600 seconds, and text
            // without a number gives 0.
            return std::chrono::seconds(std::atol(line.c_str() + 9));
        }
    }
    return std::nullopt;
}

}

DesktopBlank desktopBlank()
{
    if (desktopIs("GNOME")) {
        return {gnomeBlank(), "GNOME's org.gnome.desktop.session idle-delay"};
    }
    if (desktopIs("KDE")) {
        return {kdeBlank(), "KDE's power management, screen energy saving"};
    }
    return {};
}
