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

// Creates the run's one temporary from `pattern` (a path ending in
// "XXXXXX"), registered for removal by a signal before it exists.
int sys_temp_create(const std::string& pattern, Fd& fd);

// Renames the temporary over `target`, or removes it when that fails.
// Either way, no temporary remains.
int sys_temp_commit(const std::string& target);

// Removes the temporary, if there is one.
void sys_temp_drop();

// The temporary takes over the permission bits and, where the system lets
// us, the owner of the file it will replace; a new file gets what "wb"
// would give it, 0666 less the umask.
void sys_take_mode(int fd, const FileInfo* replaced);

// True when the existing file `name` may be opened for writing, as "wb"
// would need; it is neither emptied nor created.
bool sys_may_write(const std::string& name);

}  // namespace pelcrop
