// Arbitrary bytes as a configuration file: the store must never crash, must agree with a small
// model of the line and number rules written apart from it, and must keep every entry it read
// through save and a fresh load; and reading the settings from it must end in settings that can
// work, a reset, or a refusal that quotes the file, exactly as the model says.
#include "config/ConfigFile.h"
#include "saver/Settings.h"
#include "saver/UnusableSetting.h"
#include "saver/badConfigFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Entries = std::map<std::string, std::string>;

// The line rules: lines end at "\n", a "\r" just before it belongs to the line end, a line that
// starts with "#" or "\r" is a comment, the first "=" splits key from value, and spaces (only
// spaces) are trimmed at the key's end and at both ends of the value.
Entries modelEntries(std::string_view text)
{
    Entries entries;
    // A UTF-8 byte-order mark at the very start is not part of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    while (true) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        if (newline != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!line.empty() && line[0] != '#' && line[0] != '\r') {
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos) {
                std::string_view key = line.substr(0, equals);
                std::string_view value = line.substr(equals + 1);
                const std::size_t keyEnd = key.find_last_not_of(' ');
                key = keyEnd == std::string_view::npos ? std::string_view() : key.substr(0, keyEnd + 1);
                const std::size_t valueStart = value.find_first_not_of(' ');
                value = valueStart == std::string_view::npos ? std::string_view() : value.substr(valueStart);
                const std::size_t valueEnd = value.find_last_not_of(' ');
                value = valueEnd == std::string_view::npos ? std::string_view() : value.substr(0, valueEnd + 1);
                entries.insert_or_assign(std::string(key), std::string(value));
            }
        }
        if (newline == std::string_view::npos) {
            return entries;
        }
        text.remove_prefix(newline + 1);
    }
}

// The number rules: C white space, one sign, decimal digits up to the first other character,
// within the signed 32-bit range.
std::optional<int> modelNumber(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(start);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digits == 0) {
        return std::nullopt;
    }
    std::string number = negative ? "-" : "";
    number.append(text.substr(0, digits));
    long long value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// A file in memory that the store can open by name, holding `content`.
std::string memoryFile(int& descriptor, std::string_view content)
{
    if (descriptor == -1) {
        descriptor = memfd_create("mosaicDrift-fuzz", 0);
    }
    if (descriptor == -1 || ftruncate(descriptor, 0) != 0 ||
        pwrite(descriptor, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size())) {
        std::abort();
    }
    return "/proc/self/fd/" + std::to_string(descriptor);
}

int inputFile = -1;

// The file the store saves to: in a folder of this user's own (the store replaces a file whole,
// so it writes beside it), on a RAM disk when there is one, the same folder for every run, since
// the fuzzer ends without unwinding.
const std::string& savedPath()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                               : tmp != nullptr              ? tmp
                                                                             : "/tmp") +
                                   "/mosaicDrift-fuzz-" + std::to_string(getuid());
        mkdir(folder.c_str(), 0700);
        struct stat status {};
        if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()) {
            std::abort();
        }
        return folder + "/saved.conf";
    }();
    return path;
}

[[noreturn]] void disagree(const char* what, const std::string& key)
{
    std::fprintf(stderr, "disagreement: %s (key of %zu bytes)\n", what, key.size());
    std::abort();
}

void checkLookups(const ConfigFile& config, const Entries& expected, const std::string& key)
{
    const auto found = expected.find(key);
    std::string text = "\x01untouched";
    const bool hasText = config.get(key, text);
    if (hasText != (found != expected.end()) || (hasText ? text != found->second : text != "\x01untouched")) {
        disagree("text lookup", key);
    }
    constexpr int sentinel = 0x5eed;
    int number = sentinel;
    const bool hasNumber = config.get(key, number);
    if (hasNumber != hasText) {
        disagree("numeric lookup result", key);
    }
    const int wanted = hasText ? modelNumber(found->second).value_or(sentinel) : sentinel;
    if (number != wanted) {
        disagree("numeric value", key);
    }
}

// What reading the settings must come to, by the model: the first missing key resets; a value
// before it that does not read as a number is refused with its text as written; then the mosaic's
// size rules. Anything else is a set of settings that can work.
void checkSettings(const ConfigFile& config, const Entries& expected)
{
    std::optional<std::string> refusedKey;
    bool missing = false;
    std::map<std::string, int> numbers;
    for (const char* key : {"xRes", "yRes", "bpp", "rows", "cols", "speed"}) {
        const auto found = expected.find(key);
        if (found == expected.end()) {
            missing = true;
            break;
        }
        const std::optional<int> number = modelNumber(found->second);
        if (!number) {
            refusedKey = key;
            break;
        }
        numbers[key] = *number;
    }
    try {
        const Settings settings = readSettings(config);
        if (missing || refusedKey || settings.rows != numbers["rows"] || settings.cols != numbers["cols"] ||
            settings.speed != numbers["speed"] || settings.xRes != numbers["xRes"] || settings.rows < 1 ||
            settings.cols < 1 || static_cast<long long>(settings.rows) * settings.cols > INT32_MAX) {
            disagree("settings accepted", {});
        }
    } catch (const badConfigFile&) {
        if (!missing) {
            disagree("reset without a missing setting", {});
        }
    } catch (const UnusableSetting& refused) {
        if (missing) {
            disagree("refused instead of reset", {});
        }
        if (refusedKey) {
            if (refused.what != *refusedKey + " = " + expected.at(*refusedKey) + ": not a whole number") {
                disagree("refusal of a value", *refusedKey);
            }
        } else if (numbers["rows"] >= 1 && numbers["cols"] >= 1 &&
                   static_cast<long long>(numbers["rows"]) * numbers["cols"] <= INT32_MAX) {
            disagree("refused a mosaic that can work", {});
        } else if (!refused.what.starts_with(numbers["rows"] < 1   ? "rows = " + expected.at("rows")
                                             : numbers["cols"] < 1 ? "cols = " + expected.at("cols")
                                                                   : "rows = " + expected.at("rows"))) {
            disagree("refusal does not quote the file", {});
        }
    } catch (const std::bad_alloc&) {
        if (missing || refusedKey || static_cast<long long>(numbers["rows"]) * numbers["cols"] < (1 << 20)) {
            disagree("out of memory for a small mosaic", {});
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const ConfigFile config(memoryFile(inputFile, content));
    const Entries expected = modelEntries(content);
    if (config.getEntries() != expected) {
        disagree("entries", {});
    }
    for (const auto& entry : expected) {
        checkLookups(config, expected, entry.first);
    }
    for (const char* key : {"xRes", "yRes", "bpp", "rows", "cols", "speed", "", "missing"}) {
        checkLookups(config, expected, key);
    }

    // Saved, the file holds each entry as key=value in key order; read back, it gives what the
    // model reads from that text. So every entry returns, but where the format has no escape:
    // a value that ends in a carriage return (it joins the line end, and the spaces before it
    // are trimmed), and a first key that starts with a byte-order mark (the mark at the start of
    // a file is not part of the first key).
    const std::string& saved = savedPath();
    if (config.save(saved)) {
        disagree("save", {});
    }
    std::string written;
    for (const auto& [key, value] : expected) {
        written += key + "=" + value + "\n";
    }
    std::string onDisk;
    if (!ConfigFile::readText(saved, onDisk).empty() || onDisk != written) {
        disagree("saved text", {});
    }
    if (ConfigFile(saved).getEntries() != modelEntries(written)) {
        disagree("save and reload", {});
    }
    checkSettings(config, expected);
    return 0;
}
