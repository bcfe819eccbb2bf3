/*
 * Checks how ConfigFile turns text into key and value entries, looks them up as text or whole
 * numbers, and writes them back. Most tests put a file in a TempDir of their own, construct a
 * ConfigFile on it and compare its entries or the bytes that a save leaves. The parsing and number
 * rules are tables of cases, so a new rule is a new row. A save reports failure through a result
 * that tests true, which is why success is asserted with EXPECT_FALSE.
 */
#include "Files.h"
#include "config/ConfigFile.h"
#include "launcher/DefaultConfig.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using Entries = std::map<std::string, std::string>;

// The file name is the same at each call, so a case stands alone only as long as writing replaces
// the earlier case's text.
Entries load(const TempDir& dir, const std::string& content)
{
    writeFile(dir / "test.conf", content);
    return ConfigFile((dir / "test.conf").string()).getEntries();
}

TEST(ConfigFileLines, EachLineGivesItsKeyAndValue)
{
    struct Case {
        const char* name;
        std::string content;
        Entries expected;
    };
    // A line splits at its first '=': "a=b=c" gives "a" and "b=c". Spaces go from the end of the
    // key and from both ends of the value, so " key = v" keeps its leading space, while "   = 5"
    // has nothing but spaces before the '=' and gives the empty key. Literals are split after
    // "\xBF" because a hex escape takes in all hex digits that follow, and 'b' is one. The row
    // with a zero byte passes its length, 5, since the text would otherwise end at that byte.
    const Case cases[] = {
        {"later '=' belong to the value", "a=b=c\n", {{"a", "b=c"}}},
        {"leading spaces stay in the key", " key = v\n", {{" key", "v"}}},
        {"tabs are never trimmed", "key\t=\t5\n", {{"key\t", "\t5"}}},
        {"'#' is a comment only in column one", "  # note = 1\n", {{"  # note", "1"}}},
        {"comment line", "# xRes = 5\n", {}},
        {"empty key", "=5\n", {{"", "5"}}},
        {"empty key after spaces", "   = 5\n", {{"", "5"}}},
        {"empty value", "key=\n", {{"key", ""}}},
        {"value of spaces", "key =   \n", {{"key", ""}}},
        {"trailing spaces of the value", "xRes = 1024   \n", {{"xRes", "1024"}}},
        {"text after the number stays", "speed = 100 # fast\n", {{"speed", "100 # fast"}}},
        {"a later line replaces an earlier one", "a=1\na=2\n", {{"a", "2"}}},
        {"lines without '=' add nothing", "no equals here\n\n     \n", {}},
        {"CR LF line ends", "xRes = 1024\r\nyRes = 768\r\n", {{"xRes", "1024"}, {"yRes", "768"}}},
        {"a lone carriage return is skipped", "\r\n\r=1\na=1\n", {{"a", "1"}}},
        {"a carriage return inside a line is ordinary", "a=1\r2\n", {{"a", "1\r2"}}},
        {"a carriage return at the very end is ordinary", "a=1\r", {{"a", "1\r"}}},
        {"last line without a line feed", "xRes=1\nbpp = 32", {{"xRes", "1"}, {"bpp", "32"}}},
        {"Ctrl-Z is an ordinary byte", "a=1\x1a\nb=2\n", {{"a", "1\x1a"}, {"b", "2"}}},
        {"empty file", "", {}},
        {"a UTF-8 byte-order mark is not part of the first key",
         "\xEF\xBB\xBF"
         "xRes = 800\r\nyRes = 600\r\n",
         {{"xRes", "800"}, {"yRes", "600"}}},
        {"one later in the file is",
         "a=1\n\xEF\xBB\xBF"
         "b=2\n",
         {{"a", "1"},
          {"\xEF\xBB\xBF"
           "b",
           "2"}}},
        {"other bytes pass through", std::string("k\xff=\x00v", 5) + "\n", {{"k\xff", std::string("\x00v", 2)}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        EXPECT_EQ(load(dir, c.content), c.expected) << c.name;
    }
}

TEST(ConfigFileLines, TheDefaultFileGivesTheSixSettings)
{
    TempDir dir;
    const Entries six{{"xRes", "1024"}, {"yRes", "768"}, {"bpp", "32"},
                      {"cols", "64"},   {"rows", "48"},  {"speed", "100"}};
    EXPECT_EQ(load(dir, std::string(defaultConfigText)), six);
    // As written on this platform (CR LF on Windows), it reads the same.
    const WriteFailure written = writeDefaultConfig((dir / "written.conf").string());
    // Stops here on failure, since the checks below need the written file.
    ASSERT_FALSE(written) << written.reason;
    EXPECT_EQ(ConfigFile((dir / "written.conf").string()).getEntries(), six);
#if defined(_WIN32)
    // CR LF takes one byte more than LF for each line, hence the line count on top of the text's
    // size.
    EXPECT_EQ(std::filesystem::file_size(dir / "written.conf"), defaultConfigBytes + defaultConfigLines);
#else
    EXPECT_EQ(std::filesystem::file_size(dir / "written.conf"), defaultConfigBytes);
#endif
}

TEST(ConfigFileLookup, MissingOrUnreadableFileGivesAnEmptyStore)
{
    TempDir dir;
    // Three names that give no text: a file that does not exist, a directory and an empty name.
    for (const std::string& name : {(dir / "absent.conf").string(), dir.path().string(), std::string()}) {
        ConfigFile config(name);
        // A failed lookup must leave the target alone, so callers can put a default there first.
        int target = 42;
        EXPECT_TRUE(config.getEntries().empty()) << name;
        EXPECT_FALSE(config.get("xRes", target)) << name;
        EXPECT_EQ(target, 42);
    }
}

TEST(ConfigFileLookup, KeysAreComparedExactly)
{
    TempDir dir;
    writeFile(dir / "c.conf", "xRes = 1024\nkey\t=\t5\n");
    ConfigFile config((dir / "c.conf").string());
    int number = -1;
    std::string text = "unchanged";
    EXPECT_FALSE(config.get("XRes", number));
    EXPECT_FALSE(config.get("xRes ", number));
    EXPECT_FALSE(config.get("key", number));
    EXPECT_FALSE(config.get("XRes", text));
    EXPECT_EQ(number, -1);
    EXPECT_EQ(text, "unchanged");
    // The tab belongs to the stored key, so it has to be asked for with it. The value is "\t5",
    // and reading it as a number skips the leading tab.
    EXPECT_TRUE(config.get("key\t", number));
    EXPECT_EQ(number, 5);
    EXPECT_TRUE(config.get("xRes", text));
    EXPECT_EQ(text, "1024");
}

TEST(ConfigFileLookup, ValuesReadAsWholeNumbers)
{
    struct Case {
        std::string value;
        std::optional<int> number; // nothing: the target keeps its value
    };
    // Reading stops at the first character that cannot continue the number: "0x10" gives 0 and
    // "3.9" gives 3. Values outside int give nothing rather than the nearest limit. The lowest int
    // is written as a subtraction because 2147483648 does not fit an int literal.
    const Case cases[] = {
        {"007", 7},
        {"-5", -5},
        {"+5", 5},
        {"\t42", 42},
        {" \n\v\f\r 9", 9},
        {"0x10", 0},
        {"12abc", 12},
        {"3.9", 3},
        {"1,024", 1},
        {"100 # fast", 100},
        {"0", 0},
        {"-0", 0},
        {"000000000000000000000000000012", 12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"- 5", std::nullopt},
        {"+-5", std::nullopt},
        {"   ", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"\xd9\xa3", std::nullopt},
    };
    for (const Case& c : cases) {
        // With set() the value skips line parsing, so leading spaces and line feeds reach the
        // number conversion untrimmed.
        ConfigFile config("");
        config.set("k", c.value);
        int target = 31337;
        // True means that the key exists, not that its value is a number: "abc" also returns true
        // and leaves 31337 in place.
        EXPECT_TRUE(config.get("k", target)) << '\'' << c.value << '\'';
        EXPECT_EQ(target, c.number.value_or(31337)) << '\'' << c.value << '\'';
        // The value is read anew at each lookup.
        target = 31337;
        config.get("k", target);
        EXPECT_EQ(target, c.number.value_or(31337)) << '\'' << c.value << '\'';
    }
}

TEST(ConfigFileSave, WritesSortedKeyValueLinesThatReadBack)
{
    TempDir dir;
    writeFile(dir / "mosaicDrift.conf", std::string(defaultConfigText));
    ConfigFile config((dir / "mosaicDrift.conf").string());
    EXPECT_FALSE(config.save((dir / "saved.conf").string()));
    // Entries come out in key order, without the spaces around '='.
    EXPECT_EQ(readFile(dir / "saved.conf"),
              withPlatformLineEnds("bpp=32\ncols=64\nrows=48\nspeed=100\nxRes=1024\nyRes=768\n"));
    EXPECT_EQ(readFile(dir / "mosaicDrift.conf"), defaultConfigText);
    EXPECT_EQ(ConfigFile((dir / "saved.conf").string()).getEntries(), config.getEntries());
}

TEST(ConfigFileSave, EmptyNameWritesTheFileItWasReadFrom)
{
    TempDir dir;
    writeFile(dir / "c.conf", "# comment\nb = 2\n");
    ConfigFile config((dir / "c.conf").string());
    config.set("a", "1");
    EXPECT_FALSE(config.save(""));
    // The comment line never became an entry, so saving over the source file drops it.
    EXPECT_EQ(readFile(dir / "c.conf"), withPlatformLineEnds("a=1\nb=2\n"));
}

// The file is replaced whole, never rewritten in place: what else held the old file (another
// name of it, a reader that has it open) keeps the old text whole.
TEST(ConfigFileSave, ReplacesTheFileWholeNeverInPlace)
{
    TempDir dir;
    writeFile(dir / "c.conf", "b = 2\n");
    // Both names now lead to one file, so a write in place would show under "old name" too.
    std::filesystem::create_hard_link(dir / "c.conf", dir / "old name");
    ConfigFile config((dir / "c.conf").string());
    config.set("a", "1");
    EXPECT_FALSE(config.save(""));
    EXPECT_EQ(readFile(dir / "c.conf"), withPlatformLineEnds("a=1\nb=2\n"));
    EXPECT_EQ(readFile(dir / "old name"), "b = 2\n");
    // The two entries are c.conf and "old name".
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2)
        << "a scratch file was left";
}

TEST(ConfigFileSave, SetKeysAreNotEscaped)
{
    TempDir dir;
    ConfigFile config((dir / "c.conf").string());
    // The saved line "a=b=c" splits at its first '=' when read, so key "a=b" with value "c" comes
    // back as key "a" with value "b=c".
    config.set("a=b", "c");
    EXPECT_FALSE(config.save(""));
    EXPECT_EQ(readFile(dir / "c.conf"), withPlatformLineEnds("a=b=c\n"));
    // The parentheses keep the macro from taking the comma inside the braces as an argument
    // separator.
    EXPECT_EQ(ConfigFile((dir / "c.conf").string()).getEntries(), (Entries{{"a", "b=c"}}));
}

TEST(ConfigFileSave, AnEmptyStoreWritesAnEmptyFileAndAnUnopenableNameWritesNothingAndSaysSo)
{
    TempDir dir;
    writeFile(dir / "c.conf", "old\n");
    ConfigFile empty((dir / "absent.conf").string());
    EXPECT_FALSE(empty.save((dir / "c.conf").string()));
    EXPECT_EQ(readFile(dir / "c.conf"), "");
    EXPECT_TRUE(empty.save((dir / "no-such-folder" / "x.conf").string())) << "a failure is said";
    // Saving does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

}
