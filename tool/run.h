// One run of the tool, from the argument vector to the exit status.
#pragma once

#include "bid/rows_io.h"

#include <cstdio>
#include <span>

namespace pelcrop {

// Where a test steps into a run: the calls that move the rows, and a call
// once the plan is made and the output is open (its temporary exists),
// before the first byte is written.
struct RunHooks {
    IoOps io;
    void (*before_copy)(void* context) = nullptr;
    void* context = nullptr;
};

// Runs "pelcrop infile outfile [n] [B/W]"; args[0] is the program's name
// and is not used. Prints at most one message, to `err`, and returns the
// exit status: 0 after a complete run, 1 after any message.
int run(std::span<const char* const> args, std::FILE* err, const RunHooks& hooks = {});

}  // namespace pelcrop
