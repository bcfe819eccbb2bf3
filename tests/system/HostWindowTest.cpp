/*
 * Checks HostWindow::parseId against a table of texts, each paired with the id it must yield or
 * with nullopt where the text must be refused.
 */
#include "system/HostWindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The window id in XSCREENSAVER_WINDOW: decimal or 0x hex, 1 to 0x1FFFFFFF (X ids have 29 bits).
TEST(HostWindow, ParsesTheWindowIdAsTheHostWritesIt)
{
    // The whole text must be a number: a sign, a space on either side or trailing letters refuse
    // it. A leading zero does not mean octal, and 0x needs at least one hex digit. The upper bound
    // is tried from both sides: 536870911 passes and 536870912 does not.
    const std::pair<std::string, std::optional<unsigned long>> cases[] = {
        {"12345", 12345ul},
        {"0x2a00007", 0x2a00007ul},
        {"0X2A00007", 0x2a00007ul},
        {"0xAbC", 0xabcul},
        {"007", 7ul},
        {"1", 1ul},
        {"536870911", 0x1FFFFFFFul},
        {"0x1FFFFFFF", 0x1FFFFFFFul},
        {"536870912", std::nullopt},
        {"0x20000000", std::nullopt},
        {"0x1FFFFFFFF", std::nullopt},
        {"99999999999", std::nullopt},
        {"0", std::nullopt},
        {"0x0", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"0xg1", std::nullopt},
        {"0b101", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        EXPECT_EQ(HostWindow::parseId(text), id) << '"' << text << '"';
    }
}

}
