// The command line's texts turned into what the run uses: file names, the
// count n and the mode letter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelcrop {

// The argument as a file name, with ".bid" appended when it holds no "."
// at all (a "." in a directory part counts too). Any length is held whole.
std::string form_file_name(std::string_view argument);

// The count n: leading white space (0x09..0x0D, blank), one optional sign,
// digits up to the first other character. The digits wrap modulo 2^32 and
// n is the low 16 bits, read as signed. No digits give 0.
std::int16_t parse_count(std::string_view argument);

// The first character of the mode argument; the NUL for an empty one.
char mode_letter(std::string_view argument);

}  // namespace pelcrop
