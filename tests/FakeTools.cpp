/*
 * Writes one shell script per program name and reads back what the scripts logged when run. Both
 * sides share one format: byte 0x1f parts the fields of a call and 0x1e closes the call, so
 * arguments may hold spaces and line breaks. environment() makes the folder the PATH of the
 * program under test, which then meets the scripts by name.
 */
#include "FakeTools.h"

#include <sys/stat.h>

#include <fstream>

FakeTools::FakeTools(const std::filesystem::path& folder, const std::vector<std::string>& names) : folder(folder)
{
    std::filesystem::create_directories(folder);
    for (const std::string& name : names) {
        std::string variable = "FAKE_";
        for (const char c : name) {
            // A shell variable's name can hold no hyphen: xdg-open gives FAKE_XDG_OPEN, to which
            // the script adds _SAYS and _STATUS.
            variable += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        const auto script = folder / name;
        writeFile(script,
                  "#!/bin/sh\n"
                  "{ printf '%s' '" +
                      name + "'; for a in \"$@\"; do printf '\\037%s' \"$a\"; done; printf '\\036'; } >> '" + log() +
                      "'\n"
                      "if [ -n \"$FAKE_HOLD_DIR\" ]; then\n"
                      "  while [ ! -e \"$FAKE_HOLD_DIR/$PPID\" ]; do sleep 0.02; done; rm -f \"$FAKE_HOLD_DIR/$PPID\"\n"
                      "fi\n"
                      "printf '%s' \"${" +
                      variable +
                      "_SAYS}\" >&2\n"
                      "exit ${" +
                      variable + "_STATUS:-0}\n");
        chmod(script.c_str(), 0755);
    }
}

std::vector<std::vector<std::string>> FakeTools::calls() const
{
    std::vector<std::vector<std::string>> list;
    // Before the first call there is no log; it reads as empty and gives an empty list.
    const std::string content = readFile(log());
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find('\x1e', start);
        const std::string record = content.substr(start, end - start);
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (;;) {
            // A call without arguments has no separator and gives one field, the name.
            const std::size_t separator = record.find('\x1f', from);
            fields.push_back(record.substr(from, separator - from));
            if (separator == std::string::npos) {
                break;
            }
            from = separator + 1;
        }
        list.push_back(fields);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return list;
}

Environment FakeTools::environment() const
{
    Environment environment = Environment::current();
    environment.set("PATH", path()).set("DISPLAY", ":fake").unset("WAYLAND_DISPLAY").set("SDL_VIDEODRIVER", "dummy");
    return environment;
}
