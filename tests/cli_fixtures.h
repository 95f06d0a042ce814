// Images, expected messages and helpers shared by the command-line tests.
#pragma once

#include "bid_bytes.h"
#include "tool_runner.h"

#include <string>
#include <vector>

namespace pelcrop::test {

inline const std::string blank3(3, '\0');
inline const std::string set3("\xFF\xFF\xF0", 3);
inline const std::string row3("\x81\0\0", 3);
inline const std::string row5("\0\0\x0F", 3);

// Width 20, ten rows; only rows 3 and 5 hold set bits.
inline std::string sample()
{
    std::vector<std::string> rows(10, blank3);
    rows[3] = row3;
    rows[5] = row5;
    return bid_file(20, rows);
}
inline const std::string band = row3 + blank3 + row5;

inline std::string about(const std::string& name, const char* what)
{
    return "\n\tfile: " + name + what;
}
inline std::string not_found(const std::string& n)
{
    return about(n, " is not found.\n");
}
inline std::string not_bid(const std::string& n)
{
    return about(n, " is not Bit Image Data.\n");
}
inline std::string cannot_create(const std::string& n)
{
    return about(n, " cannot be created.\n");
}
inline std::string cannot_write(const std::string& n)
{
    return about(n, " cannot be written.\n");
}
inline const std::string usage = "usage: pelcrop infile outfile [n] [B/W]";
inline const std::string no_memory = "\n\tnot enough memory.\n";
inline const std::string out_of_range = "out of cutting range ..";

// A large image, so the limit falls in the middle of the rows.
inline std::string large()
{
    std::vector<std::string> rows(2000, std::string(100, '\x55'));
    return bid_file(800, rows);
}

}  // namespace pelcrop::test
