#pragma once

#include <filesystem>
#include <string>

// Paths travel through the program as UTF-8 text, on every platform. These make a
// std::filesystem::path of such a text and read one back as such: on Windows a path made of a
// plain string takes its bytes one by one, and gives back what they mean in UTF-8, so a name
// outside ASCII would change on the way.
inline std::filesystem::path pathFromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
