#pragma once

#include "system/Desktop.h"

#include <string>
#include <vector>

// The desktop of a Linux session: xdg-open for files, and the first dialog tool that can be
// started (zenity, kdialog, xmessage) for messages. Every program is spawned without a shell.
// With no display, or no dialog tool that can reach it, messages go to standard error. A stop
// signal while a box is up closes the box and ends the program.
class PosixDesktop : public Desktop {
public:
    std::string openWithDesktop(const std::string& path) override;
    void showMessage(const std::string& text, const std::string& caption, MessageKind kind) override;

    // The argument lists, exposed for tests.
    static std::vector<std::string> openCommand(const std::string& path);
    static std::vector<std::vector<std::string>> dialogCommands(const std::string& text, const std::string& caption,
                                                                MessageKind kind);
};
