// One run of the tool, from the argument vector to the exit status.
#pragma once

#include <cstdio>
#include <span>

namespace pelcrop {

// Runs "pelcrop infile outfile [n] [B/W]"; args[0] is the program's name
// and is not used. Prints at most one message, to `err`, and returns the
// exit status: 0 after a complete run, 1 after any message.
int run(std::span<const char* const> args, std::FILE* err);

}  // namespace pelcrop
