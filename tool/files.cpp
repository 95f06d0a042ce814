#include "tool/files.h"

#include "tool/sys.h"

#include <cerrno>

namespace pelcrop {
namespace {

bool open_temporary(Output& out, const FileInfo* replaced)
{
    if (sys_temp_create(out.target, replaced, out.fd) != 0)
        return false;
    out.temporary = true;
    out.regular = true;
    return true;
}

OutputOpen open_directly(Output& out, bool create, bool regular)
{
    if (sys_open_write(out.target, create, out.fd) != 0)
        return OutputOpen::cannot_create;
    out.regular = regular;
    return OutputOpen::ok;
}

}  // namespace

bool input_open(Input& in, const std::string& name)
{
    return sys_open_read(name, in.fd) == 0 && sys_info(in.fd.value, in.info) == 0 &&
           !in.info.directory;
}

Output::~Output()
{
    // Closed first: Windows removes no file that is still open.
    (void)sys_close(fd);
    if (temporary)
        sys_temp_drop();
}

OutputOpen output_open(Output& out, const std::string& name, const FileInfo& input)
{
    out.target = sys_final_target(name);
    FileInfo info;
    const int e = sys_path_info(out.target, info);
    if (e == 0 && !info.regular)
        return open_directly(out, true, false);  // a directory fails here, as for "wb"
    if (e != 0 && e != ENOENT)
        return OutputOpen::cannot_create;
    const bool exists = e == 0;
    if (exists && !sys_may_write(out.target))
        return OutputOpen::cannot_create;
    if (open_temporary(out, exists ? &info : nullptr))
        return OutputOpen::ok;
    // Nowhere to put a new file. Writing an existing one directly is what
    // "wb" does; writing the input while it is still being read is not.
    if (!exists || (input.regular && same_file(info, input)))
        return OutputOpen::cannot_create;
    return open_directly(out, false, true);
}

bool output_commit(Output& out)
{
    const bool closed = sys_close(out.fd);
    if (!out.temporary)
        return closed;
    out.temporary = false;
    if (!closed) {
        sys_temp_drop();
        return false;
    }
    return sys_temp_commit(out.target) == 0;
}

}  // namespace pelcrop
