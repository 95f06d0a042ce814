/*
 * Pins down how the command line's text becomes file names, a count and a mode letter, and the
 * exact wording of every message. Each test feeds fixed inputs to one function and compares whole
 * results, mostly from tables, so odd or malformed arguments count as defined behaviour.
 */
#include "tool/arguments.h"
#include "tool/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace pelcrop {
namespace {

// A dot anywhere in the argument suppresses the extension, even one in a directory part, as
// "../pic" and "old.d/pic" show.
TEST(FormFileName, AddsTheExtensionOnlyWhenThereIsNoDot)
{
    const std::pair<std::string, std::string> cases[] = {
        {"pic", "pic.bid"},
        {"out", "out.bid"},
        {"pic.img", "pic.img"},
        {"out.x", "out.x"},
        {"pic.", "pic."},
        {"../pic", "../pic"},
        {"old.d/pic", "old.d/pic"},
        {"dir/pic", "dir/pic.bid"},
        {"", ".bid"},
        {std::string(300, 'a'), std::string(300, 'a') + ".bid"},  // no length limit
    };
    for (const auto& [argument, name] : cases)
        EXPECT_EQ(form_file_name(argument), name) << argument;
}

// Parsing stops at the first character that is not a digit, and no digits give 0. Large values
// keep their low 16 bits, read as signed: 99999999999 is 0x174876E7FF, whose 0xE7FF is 59391 -
// 65536 = -6145. The byte 0xA0 is not skipped as white space; its literal is split so that the 5
// does not join the hex escape.
TEST(ParseCount, ConvertsLikeTheDecimalTextRule)
{
    const std::pair<const char*, std::int16_t> cases[] = {
        {"12", 12},
        {"-3", -3},
        {"+7", 7},
        {" 8", 8},
        {"\t8", 8},
        {"\n\v\f\r 8", 8},
        {"5x", 5},
        {"3.5", 3},
        {"abc", 0},
        {"- 5", 0},
        {"--5", 0},
        {"", 0},
        {"-", 0},
        {"32767", 32767},
        {"32768", -32768},
        {"65535", -1},
        {"65536", 0},
        {"-32768", -32768},
        {"-32769", 32767},
        {"-65536", 0},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967298", 2},
        {"99999999999", -6145},
        {"0007", 7},
        {"W", 0},
        {"\xa0"
         "5",
         0},
    };
    for (const auto& [text, n] : cases)
        EXPECT_EQ(parse_count(text), n) << '"' << text << '"';
}

TEST(ModeLetter, IsTheFirstCharacter)
{
    EXPECT_EQ(mode_letter("W"), 'W');
    EXPECT_EQ(mode_letter("wxyz"), 'w');
    EXPECT_EQ(mode_letter("xB"), 'x');
    // The null character stands for an empty argument, which the row selection treats as trimming.
    EXPECT_EQ(mode_letter(""), '\0');
}

TEST(Messages, EveryTextByteForByte)
{
    const std::pair<Message, const char*> cases[] = {
        {Message::usage, "usage: pelcrop infile outfile [n] [B/W]"},
        {Message::not_found, "\n\tfile: a%s.bid is not found.\n"},
        {Message::not_bid, "\n\tfile: a%s.bid is not Bit Image Data.\n"},
        {Message::no_memory, "\n\tnot enough memory.\n"},
        {Message::out_of_range, "out of cutting range .."},
        {Message::too_high, "\n\tfile: a%s.bid cannot hold 10001 rows.\n"},
        {Message::cannot_create, "\n\tfile: a%s.bid cannot be created.\n"},
        {Message::cannot_write, "\n\tfile: a%s.bid cannot be written.\n"},
        {Message::cannot_read, "\n\tfile: a%s.bid cannot be read.\n"},
    };
    // Makes a message added without a case here fail the test.
    ASSERT_EQ(std::size(cases), message_templates.size());
    // The %s inside the name must come out unchanged, so a file name is never taken as a format.
    // The row count goes to every call but shows only in the too_high text.
    for (const auto& [m, text] : cases)
        EXPECT_EQ(message_text(m, "a%s.bid", 10001), text);
}

}  // namespace
}  // namespace pelcrop
