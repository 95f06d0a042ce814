// Ownership of the run's files: the streams, and the output's whole life
// from creation to a checked close, including the safe replacement of a
// file in place.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace pelcrop {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { (void)std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens the input for reading in binary mode; null when that fails or the
// name is a directory.
File open_input(const std::string& name);

// The output while it is being written. When it replaces the input, the
// rows go to a temporary file beside the real one, renamed over it only
// once everything has been written and closed.
struct Output {
    File stream;
    std::string name;                // as given, for messages
    std::string temp_path;           // set when replacing in place
    std::string target_path;         // the real file that the temporary replaces
    bool remove_on_failure = false;  // a regular file this run created or emptied
};

enum class OutputOpen { ok, cannot_create };

// Opens the output, after the input named `input_name` has been read and
// closed. When both name the same regular file, whatever the spelling or
// link, it is replaced safely. Nothing is touched on failure.
OutputOpen output_open(Output& out, const std::string& name, const std::string& input_name);

// Flushes and closes the output, checking both, then moves a temporary
// into place. When anything failed (`written` false included) removes the
// temporary, or the incomplete regular file this run wrote, and returns
// false.
bool output_finish(Output& out, bool written);

}  // namespace pelcrop
