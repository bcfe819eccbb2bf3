/*
 * Keeps the default configuration as one text compiled into the program and writes it to disk on
 * request. In memory the lines end in a bare line feed; the platform's line ends are put in only
 * on the way to a file, so a file's content has to be compared with defaultConfigFileText(), not
 * with defaultConfigText.
 */
#include "launcher/DefaultConfig.h"

#include "system/Utf8Path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::string_view text =
    R"(########################################################
#
#	mosaicDrift - Configurationfile
#
# feel free to mess around as you like, but don't blame
# me for any mistakes you make! ;-)
# lines beginning with # are comments an will be ignored
########################################################

# VIDEO-SETTINGS:
#################

# xRes: horizontal screen resolution
xRes = 1024

# yRes: vertical screen resolution
yRes = 768

# color-depth in bit
bpp = 32


# SCREENSAVER-SETTINGS:
#######################

# cols: No. of columns in the grafic
cols = 64

# rows: No. of rows in the grafic
rows = 48

# speed: any value higher than cols x rows is useless
speed = 100

)";

// Both counts are of the text with bare line feeds, so an edit above must change the header's two
// constants with it or the build stops.
static_assert(text.size() == defaultConfigBytes);
static_assert(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) == defaultConfigLines);

}

const std::string_view defaultConfigText = text;

// Users keep configuration files as links: such a file is written at its target and the link
// stays. A link to nothing is not followed into a new file somewhere else.
WriteFailure writeDefaultConfig(const std::string& path)
{
    std::string target = path;
    std::error_code error;
    if (std::filesystem::is_symlink(pathFromUtf8(path), error)) {
        // On failure canonical() returns an empty path, so the error is checked before the target
        // is used.
        target = utf8FromPath(std::filesystem::canonical(pathFromUtf8(path), error));
        if (error) {
            return {"it is a link that cannot be followed: " + error.message()};
        }
    }
    return replaceFile(target, defaultConfigFileText());
}

std::string defaultConfigFileText() { return withPlatformLineEnds(defaultConfigText); }
