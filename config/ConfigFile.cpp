#include "config/ConfigFile.h"

#include "system/System.h"
#include "system/Utf8Path.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

bool isNumberSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string kindOf(std::filesystem::file_type type)
{
    switch (type) {
    case std::filesystem::file_type::directory:
        return "a folder";
    case std::filesystem::file_type::character:
        return "a character device";
    case std::filesystem::file_type::block:
        return "a block device";
    case std::filesystem::file_type::fifo:
        return "a FIFO";
    case std::filesystem::file_type::socket:
        return "a socket";
    default:
        return "not a file";
    }
}

std::string tooLarge(std::uintmax_t size)
{
    return "larger than " + std::to_string(ConfigFile::sizeLimit) + " bytes (" + std::to_string(size) +
           "), more than any configuration needs";
}

}

ConfigFile::ConfigFile(const std::string& fileName) : fileName(fileName) { load(); }

// Looked at before it is opened, so that a FIFO or a device is never read from.
std::string ConfigFile::readText(const std::string& path, std::string& text)
{
    std::error_code error;
    const std::filesystem::path file = pathFromUtf8(path);
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status)) {
        return {};
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "not a regular file (" + kindOf(status.type()) + ")";
    }
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > sizeLimit) {
        return tooLarge(size);
    }
    std::ifstream in(file, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        return "cannot be opened for reading";
    }
    // Read to its end, which may have moved since it was measured, but never past the limit.
    text.clear();
    std::array<char, 16384> chunk;
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > sizeLimit) {
            const std::uintmax_t seen = text.size();
            text.clear();
            return tooLarge(seen);
        }
    }
    return {};
}

void ConfigFile::load()
{
    std::string text;
    refused = readText(fileName, text);
    if (!refused.empty()) {
        return;
    }
    // A UTF-8 byte-order mark, as some editors save one, is not part of the first key.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    std::istringstream in(text);
    std::string line;
    // The end test comes before each read, so a file that ends in a line feed gives one more,
    // empty read, and an empty file gives one empty read. A read error ends the file too.
    while (in.good()) {
        std::getline(in, line);
        // A carriage return just before the line feed belongs to the line end.
        if (!line.empty() && line.back() == '\r' && !in.eof()) {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#' || line.front() == '\r') {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        std::size_t keyEnd = equals;
        while (keyEnd > 0 && line[keyEnd - 1] == ' ') {
            --keyEnd;
        }
        std::size_t valueStart = equals + 1;
        while (valueStart < line.size() && line[valueStart] == ' ') {
            ++valueStart;
        }
        std::size_t valueEnd = line.size();
        while (valueEnd > valueStart && line[valueEnd - 1] == ' ') {
            --valueEnd;
        }
        entries[line.substr(0, keyEnd)] = line.substr(valueStart, valueEnd - valueStart);
    }
}

bool ConfigFile::readNumber(const std::string& text, int& target)
{
    std::size_t at = 0;
    while (at < text.size() && isNumberSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // The magnitude may reach 2147483648 for the most negative number; anything beyond
    // the range fails, however many digits follow.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t magnitude = 0;
    bool anyDigit = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        anyDigit = true;
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > limit) {
            return false;
        }
        ++at;
    }
    if (!anyDigit) {
        return false;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max()) {
        return false;
    }
    target = static_cast<int>(value);
    return true;
}

bool ConfigFile::get(const std::string& key, int& target) const
{
    const auto found = entries.find(key);
    if (found == entries.end()) {
        return false;
    }
    readNumber(found->second, target);
    return true;
}

bool ConfigFile::get(const std::string& key, std::string& target) const
{
    const auto found = entries.find(key);
    if (found == entries.end()) {
        return false;
    }
    target = found->second;
    return true;
}

void ConfigFile::set(const std::string& key, const std::string& value) { entries[key] = value; }

WriteFailure ConfigFile::save(const std::string& name) const
{
    std::string text;
    for (const auto& [key, value] : entries) {
        text += key + '=' + value + '\n';
    }
    return replaceFile(name.empty() ? fileName : name, withPlatformLineEnds(text));
}
