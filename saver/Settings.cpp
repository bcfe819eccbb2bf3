#include "saver/Settings.h"

#include "canvas/Canvas.h"
#include "saver/UnusableSetting.h"
#include "saver/badConfigFile.h"
#include "system/System.h"

#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace {

// The settings in the order they are looked up.
struct Field {
    const char* key;
    int Settings::*member;
};
constexpr Field fields[] = {{"xRes", &Settings::xRes}, {"yRes", &Settings::yRes}, {"bpp", &Settings::bpp},
                            {"rows", &Settings::rows}, {"cols", &Settings::cols}, {"speed", &Settings::speed}};

// A setting as the file writes it, and what it was read as when that reads differently:
// "cols = 0x10 (read as 0)".
std::string quoted(const ConfigFile& config, const char* key, int value)
{
    std::string text;
    config.get(key, text);
    const std::string number = std::to_string(value);
    return std::string(key) + " = " + text + (text == number ? "" : " (read as " + number + ")");
}

}

Settings readSettings(const ConfigFile& config)
{
    if (!config.refusal().empty()) {
        throw UnusableSetting{config.refusal()};
    }
    Settings read;
    std::string text;
    for (const Field& field : fields) {
        if (!config.get(field.key, text)) {
            throw badConfigFile();
        }
        if (!ConfigFile::readNumber(text, read.*field.member)) {
            throw UnusableSetting{std::string(field.key) + " = " + text + ": not a whole number"};
        }
    }

    const std::string rows = quoted(config, "rows", read.rows);
    const std::string cols = quoted(config, "cols", read.cols);
    if (read.rows < 1) {
        throw UnusableSetting{rows + ": the mosaic needs at least one row"};
    }
    if (read.cols < 1) {
        throw UnusableSetting{cols + ": the mosaic needs at least one column"};
    }
    if (std::int64_t{read.rows} * read.cols > std::numeric_limits<int>::max()) {
        throw UnusableSetting{rows + " and " + cols + ": more than 2147483647 tiles"};
    }
    // Tiles whose colours the machine cannot give now are an allocation failure: left to the
    // allocator, zeroing them would run the machine out of memory instead of failing, and only
    // after the screen had changed.
    const std::uint64_t cellBytes = static_cast<std::uint64_t>(read.rows) * read.cols * sizeof(Color);
    if (cellBytes > availableMemory()) {
        throw std::bad_alloc();
    }
    return read;
}

bool holdsEverySetting(const ConfigFile& config)
{
    std::string text;
    for (const Field& field : fields) {
        if (!config.get(field.key, text)) {
            return false;
        }
    }
    return config.refusal().empty();
}
