#pragma once

#include "system/Desktop.h"

#include <string>
#include <vector>

// Records what the program asks of the desktop, in order.
class FakeDesktop : public Desktop {
public:
    struct Message {
        std::string text;
        std::string caption;
        MessageKind kind;
    };

    std::string openWithDesktop(const std::string& path) override
    {
        opened.push_back(path);
        return openFailure;
    }
    void showMessage(const std::string& text, const std::string& caption, MessageKind kind) override
    {
        messages.push_back({text, caption, kind});
    }

    std::string openFailure; // what openWithDesktop answers
    std::vector<std::string> opened;
    std::vector<Message> messages;
};
