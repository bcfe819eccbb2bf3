#pragma once

#include <string>

enum class MessageKind { Error, Information };

// What the program asks of the desktop: open a file with its associated program, and show a
// modal message that returns when the user has dismissed it.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Returns why the request could not be made, or nothing when it was.
    virtual std::string openWithDesktop(const std::string& path) = 0;
    virtual void showMessage(const std::string& text, const std::string& caption, MessageKind kind) = 0;
};
