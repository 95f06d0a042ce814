// The run's files: the input, opened for reading, and the output's whole
// life. Every output that is a regular file, or a name that does not exist
// yet, is written to a temporary beside the real file (a symbolic link is
// followed to its final target) and renamed over it only once the whole
// image has been written and closed: a failed or interrupted run leaves
// nothing under the output's name that was not there before, and no other
// process ever sees a partial output. Devices, FIFOs and the like are
// written directly; they are never replaced and never removed.
#pragma once

#include "bid/sys.h"

#include <string>

namespace pelcrop {

struct Input {
    Fd fd;
    FileInfo info;  // what the open input is: the same file under any name
};

// Opens the input for reading; false when that fails or the name is a
// directory.
bool input_open(Input& in, const std::string& name);

struct Output {
    std::string target;  // the real file that is written or replaced
    Fd fd;
    bool temporary = false;  // fd is the temporary that replaces target
    bool regular = false;    // a regular file: may grow by zeros, take copies

    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();  // a temporary that was never put in place is removed
};

enum class OutputOpen { ok, cannot_create };

// Opens the output named `name` once the plan is made. Refuses, as "wb"
// would, an existing file the tool may not write and a place where no file
// can be created, touching nothing. When no new file can be made beside an
// existing one, that file is written directly, unless it is the open
// input itself (`input`): then the output is refused too.
OutputOpen output_open(Output& out, const std::string& name, const FileInfo& input);

// Closes the output, checking the close, and puts a temporary in place.
// False when anything failed; a temporary is gone then.
bool output_commit(Output& out);

}  // namespace pelcrop
