// The seam to the operating system for the output's life: the temporary
// beside the output and its removal when a signal ends the run, the
// permission bits and the owner it takes over, and the rename that puts it
// in place. One implementation per platform (sys_posix.cpp, sys_windows.cpp).
#pragma once

#include "bid/sys.h"

#include <string>

namespace pelcrop {

// A file-size limit makes a write fail instead of ending the process; an
// interrupt, a termination or a hang-up removes the temporary and then ends
// the process by that same signal, so that the caller sees it. A signal the
// caller ignores stays ignored.
void sys_signals_install();

// The file a name stands for: symbolic links followed as opening it would
// follow them, also to a file that does not exist yet.
std::string sys_final_target(const std::string& name);

// Creates the run's one temporary in the directory of `target`, registered
// for removal by a signal before it exists. It takes over the permission
// bits and, where the system lets us, the owner of the file it will
// replace (`replaced`); with none, it gets what "wb" would give a new file.
int sys_temp_create(const std::string& target, const FileInfo* replaced, Fd& fd);

// Renames the temporary over `target`, or removes it when that fails.
// Either way, no temporary remains.
int sys_temp_commit(const std::string& target);

// Removes the temporary, if there is one.
void sys_temp_drop();

// True when the existing file `name` may be opened for writing, as "wb"
// would need; it is neither emptied nor created.
bool sys_may_write(const std::string& name);

}  // namespace pelcrop
