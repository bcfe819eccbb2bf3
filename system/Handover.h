#pragma once

// What one of the program's processes hands another: the only data that crosses between them,
// each in a variable of the environment that the writer sets for the process it starts. Inside
// one process nothing travels through the environment.
//
//   variable                      carries                             written by                 read by
//   MOSAICDRIFT_MONITOR           the leader's process id, the        the leader, for each       the saver, at its
//                                 monitor's number and rectangle,     monitor's saver            entry (followLeader)
//                                 and the scale its saver draws at:   (group/Leader.cpp)
//                                 "LEADER INDEX X Y WIDTH HEIGHT
//                                 SCALE"
//   XSCREENSAVER_WINDOW           the window to draw in, decimal      XScreenSaver; the leader   the saver, once, at
//                                 or 0x hex                           on X11, for each           its entry (launcher/
//                                                                     monitor's cover            RunCommand.cpp)
//   SDL_VIDEO_FULLSCREEN_DISPLAY  the output to go full screen on,    the leader on Wayland      the saver's runtime
//                                 its index from 0                                               (SDL)
//   SDL12COMPAT_HIGHDPI           1 to draw in the output's own       the leader on Wayland,     the saver's runtime
//                                 pixels, 0 in the layout's           unless the user set it     (sdl12-compat)
//   SDL_RENDER_DRIVER             "opengl" for a saver that draws     the leader on Wayland,     the saver's runtime
//                                 at a scale other than 1             unless the user set it     (SDL2)
//   SDL_VIDEO_WINDOW_POS          the monitor's corner, "X,Y"         the leader on Windows      the saver's runtime
//   MOSAICDRIFT_PICTURE           a frame's number and a file: after  a test                     the saver, at its
//                                 that frame the saver writes what                               entry (launcher/
//                                 its screen shows there, and                                    RunCommand.cpp)
//                                 recolours no tile from then on:
//                                 "FRAME PATH"
//
// A saver that shows alone on its monitor sets the leader's variables of its monitor on itself,
// for its runtime, while it runs. Each saver also sets, on itself and for its video library's own
// sake, where that library starts (SdlVideo, saver/ScreenSaver.cpp), and only when the user has
// not: SDL_VIDEO_ALLOW_SCREENSAVER, DBUS_SESSION_BUS_ADDRESS, SDL12COMPAT_SYNC_TO_VBLANK,
// SDL_RENDER_DRIVER, MESA_SHADER_CACHE_DISABLE, SDL_FRAMEBUFFER_ACCELERATION; and, in a host's
// window, SDL_WINDOWID.
//
// Each variable's value is made by its writer below and read by its reader, the runtime's as the
// runtime reads it; tests/system/HandoverTest.cpp holds each pair together.

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace handover {

inline constexpr const char* monitorVariable = "MOSAICDRIFT_MONITOR";
inline constexpr const char* hostWindowVariable = "XSCREENSAVER_WINDOW";
inline constexpr const char* fullScreenDisplayVariable = "SDL_VIDEO_FULLSCREEN_DISPLAY";
inline constexpr const char* highDpiVariable = "SDL12COMPAT_HIGHDPI";
inline constexpr const char* renderDriverVariable = "SDL_RENDER_DRIVER";
inline constexpr const char* windowPositionVariable = "SDL_VIDEO_WINDOW_POS";
inline constexpr const char* pictureVariable = "MOSAICDRIFT_PICTURE";

// Every variable of the table above, for what lists them.
inline constexpr const char* variables[] = {monitorVariable, hostWindowVariable,   fullScreenDisplayVariable,
                                            highDpiVariable, renderDriverVariable, windowPositionVariable,
                                            pictureVariable};

// A variable and its value, as a process is started with it.
using Setting = std::pair<std::string, std::string>;

// The monitor a leader hands one of its savers.
struct MonitorOfLeader {
    long leader = 0;
    int index = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // How many of the monitor's own pixels its saver draws for one of the layout's.
    float scale = 1.0f;

    bool operator==(const MonitorOfLeader&) const = default;
};

namespace detail {

// Reads one number up to the next space (to the end, for the last field): a whole decimal number,
// or for a floating-point Number a decimal fraction.
template <typename Number>
bool readField(std::string_view& rest, Number& number, bool last)
{
    const std::size_t length = last ? rest.size() : rest.find(' ');
    if (length == std::string_view::npos || length == 0) {
        return false;
    }
    const auto [stop, error] = std::from_chars(rest.data(), rest.data() + length, number);
    if (error != std::errc() || stop != rest.data() + length) {
        return false;
    }
    rest.remove_prefix(last ? length : length + 1);
    return true;
}

// A whole decimal number that is the whole text; nothing for no text.
template <typename Number>
std::optional<Number> readNumber(std::string_view rest)
{
    Number number{};
    return readField(rest, number, true) ? std::optional<Number>(number) : std::nullopt;
}
template <typename Number>
std::optional<Number> readNumber(const char* text)
{
    return text == nullptr ? std::nullopt : readNumber<Number>(std::string_view(text));
}

}

// The scale is written in the fewest digits that read back as the same float.
inline Setting monitorSetting(const MonitorOfLeader& monitor)
{
    char scale[32];
    const auto written = std::to_chars(scale, scale + sizeof scale, monitor.scale);
    return {monitorVariable, std::to_string(monitor.leader) + " " + std::to_string(monitor.index) + " " +
                                 std::to_string(monitor.x) + " " + std::to_string(monitor.y) + " " +
                                 std::to_string(monitor.width) + " " + std::to_string(monitor.height) + " " +
                                 std::string(scale, written.ptr)};
}

// The monitor a value describes, or nothing for any other text (none, too, for a leader, a
// number, a size or a scale that cannot be).
inline std::optional<MonitorOfLeader> readMonitor(const char* text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string_view rest = text;
    MonitorOfLeader monitor;
    using detail::readField;
    if (!readField(rest, monitor.leader, false) || !readField(rest, monitor.index, false) ||
        !readField(rest, monitor.x, false) || !readField(rest, monitor.y, false) ||
        !readField(rest, monitor.width, false) || !readField(rest, monitor.height, false) ||
        !readField(rest, monitor.scale, true) || monitor.leader <= 0 || monitor.index < 0 || monitor.width <= 0 ||
        monitor.height <= 0 || !(monitor.scale >= 1.0f && monitor.scale <= 16.0f)) {
        return std::nullopt;
    }
    return monitor;
}

inline Setting hostWindowSetting(unsigned long window)
{
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    return {hostWindowVariable, id};
}

// The window id a host names, decimal or 0x hex, or nothing when the text is not one (X
// resource ids have 29 bits, and none is 0).
inline std::optional<unsigned long> readHostWindow(std::string_view digits)
{
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty() || digits.size() > (base == 16 ? 8u : 10u)) {
        return std::nullopt;
    }
    unsigned long id = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id, base);
    if (error != std::errc() || stop != digits.data() + digits.size() || id == 0 || id > 0x1FFFFFFFul) {
        return std::nullopt;
    }
    return id;
}

inline Setting fullScreenDisplaySetting(std::size_t index)
{
    return {fullScreenDisplayVariable, std::to_string(index)};
}

// The display index, as the runtime reads it: a whole decimal number.
inline std::optional<std::size_t> readFullScreenDisplay(const char* text)
{
    return detail::readNumber<std::size_t>(text);
}

inline Setting highDpiSetting(bool ownPixels) { return {highDpiVariable, ownPixels ? "1" : "0"}; }

// Whether to draw in the output's own pixels, as the runtime reads a switch: "1" on, "0" off.
inline std::optional<bool> readHighDpi(const char* text)
{
    const std::optional<int> value = detail::readNumber<int>(text);
    return value && (*value == 0 || *value == 1) ? std::optional<bool>(*value == 1) : std::nullopt;
}

// The renderer that draws a window aware of scales at the output's own pixels.
inline Setting scaledRenderDriverSetting() { return {renderDriverVariable, "opengl"}; }

inline Setting windowPositionSetting(int x, int y)
{
    return {windowPositionVariable, std::to_string(x) + "," + std::to_string(y)};
}

// A test's request for the saver's picture: the number of the frame (from 1) after which it is
// written, as 8-bit RGB triples row after row, to the file.
struct PictureRequest {
    long frame = 0;
    std::string path;

    bool operator==(const PictureRequest&) const = default;
};

inline Setting pictureSetting(const PictureRequest& request)
{
    return {pictureVariable, std::to_string(request.frame) + " " + request.path};
}

// The request a value describes, or nothing for any other text (a frame below 1, no file).
inline std::optional<PictureRequest> readPicture(const char* text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string_view rest = text;
    PictureRequest request;
    if (!detail::readField(rest, request.frame, false) || request.frame < 1 || rest.empty()) {
        return std::nullopt;
    }
    request.path = std::string(rest);
    return request;
}

// The window's corner, as the runtime reads it: two whole numbers with a comma between.
inline std::optional<std::pair<int, int>> readWindowPosition(const char* text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string_view whole = text;
    const std::size_t comma = whole.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<int> left = detail::readNumber<int>(whole.substr(0, comma));
    const std::optional<int> top = detail::readNumber<int>(whole.substr(comma + 1));
    return left && top ? std::optional<std::pair<int, int>>({*left, *top}) : std::nullopt;
}

}
