#pragma once

#include "system/System.h"

#include <cstdint>
#include <map>
#include <string>

// Settings as text keys with text values, read once from a file of key = value lines
// in which a "#" in the first column starts a comment.
class ConfigFile {
public:
    // Reads the file at once; a missing file gives an empty store, and so does one that is
    // refused (see refusal()).
    explicit ConfigFile(const std::string& fileName);

    // The largest file read: far more than any configuration needs, and little enough that a
    // path to something that is not a configuration cannot fill memory.
    static constexpr std::uintmax_t sizeLimit = std::uintmax_t{1} << 20;
    // Why the file was not read, such as "not a regular file (a FIFO)"; empty when it was read
    // or when there is no file.
    const std::string& refusal() const { return refused; }
    // Reads a whole configuration file into `text` when it is a regular file of at most
    // sizeLimit bytes; returns why not otherwise, as refusal() does.
    static std::string readText(const std::string& path, std::string& text);

    // False when the key is absent. True when it is present; `target` is then written only
    // when the value reads as a whole number.
    bool get(const std::string& key, int& target) const;
    // False when the key is absent; otherwise the value goes to `target`.
    bool get(const std::string& key, std::string& target) const;
    void set(const std::string& key, const std::string& value);
    // Writes every entry as key=value into a new file that replaces the old one whole (see
    // replaceFile); an empty name means the file the store was read from. Says why it failed.
    WriteFailure save(const std::string& name) const;

    // Reads a decimal whole number the way the store reads its values: leading white space,
    // one sign, digits up to the first other character, within the signed 32-bit range.
    static bool readNumber(const std::string& text, int& target);

    const std::string& getFileName() const { return fileName; }
    const std::map<std::string, std::string>& getEntries() const { return entries; }

private:
    void load();

    std::string fileName;
    std::map<std::string, std::string> entries;
    std::string refused;
};
