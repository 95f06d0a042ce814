// Every message the tool prints, in one table, and the one place that
// prints them. A run prints at most one.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace pelcrop {

enum class Message {
    usage,
    not_found,      // the input cannot be opened for reading
    not_bid,        // the input does not begin with a Bit Image Data header
    no_memory,      // a buffer the run needs cannot be had, or no rows at all
    out_of_range,   // a cut that would leave no row
    too_high,       // margins that the header's height field cannot hold
    cannot_create,  // the output cannot be opened for writing
    cannot_write,   // a write, the flush or the close of the output failed
    cannot_read,    // reading the input failed (not its end, which reads as zeros)
};

// Texts byte for byte; "%s" stands for a file name, "%d" for a row count.
inline constexpr std::array<std::string_view, 9> message_templates = {
    "usage: pelcrop infile outfile [n] [B/W]",
    "\n\tfile: %s is not found.\n",
    "\n\tfile: %s is not Bit Image Data.\n",
    "\n\tnot enough memory.\n",
    "out of cutting range ..",
    "\n\tfile: %s cannot hold %d rows.\n",
    "\n\tfile: %s cannot be created.\n",
    "\n\tfile: %s cannot be written.\n",
    "\n\tfile: %s cannot be read.\n",
};

// The message with its name and number filled in. Names are copied as
// they are: a "%" in a file name is not a conversion.
std::string message_text(Message m, std::string_view name = {}, std::int32_t rows = 0);

// Prints the message in one write and returns the exit status that goes
// with every message, 1.
int report(std::FILE* err, Message m, std::string_view name = {}, std::int32_t rows = 0);

}  // namespace pelcrop
