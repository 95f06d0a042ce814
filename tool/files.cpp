#include "tool/files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace pelcrop {
namespace {

namespace fs = std::filesystem;

// The name itself is a regular file: not a link, not a device such as
// /dev/full, which must never be removed.
bool is_plain_file(const std::string& name)
{
    std::error_code ec;
    return fs::symlink_status(name, ec).type() == fs::file_type::regular;
}

bool is_same_regular_file(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::is_regular_file(a, ec) && fs::equivalent(a, b, ec);
}

// The new file takes the old one's place: the same permission bits, and
// the same owner where the system lets us.
void copy_owner_and_mode([[maybe_unused]] int fd, [[maybe_unused]] const std::string& target)
{
#if !defined(_WIN32)
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Not ours to give away: the file stays with the user who runs us.
    }
    (void)::fchmod(fd, st.st_mode & 07777);
#endif
}

bool open_temp_beside(Output& out, const std::string& name)
{
    std::error_code ec;
    const fs::path target = fs::canonical(name, ec);
    if (ec)
        return false;
    const std::string pattern = (target.parent_path() / ".pelcrop-XXXXXX").string();
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return false;
    out.temp_path = path.data();
    out.target_path = target.string();
    copy_owner_and_mode(fd, out.target_path);
    out.stream.reset(::fdopen(fd, "wb"));
    if (!out.stream) {
        (void)::close(fd);
        (void)std::remove(out.temp_path.c_str());
        out.temp_path.clear();
        return false;
    }
    return true;
}

// On Windows the read-only attribute bars every writer, administrators
// included. Honour it here too, so that the tool behaves the same under a
// compatibility layer running with more rights than a Windows user has.
bool is_read_only([[maybe_unused]] const std::string& name)
{
#if defined(_WIN32)
    std::error_code ec;
    const fs::perms p = fs::status(name, ec).permissions();
    return !ec && p != fs::perms::unknown && (p & fs::perms::owner_write) == fs::perms::none;
#else
    return false;
#endif
}

OutputOpen open_in_place(Output& out, const std::string& name)
{
    // Appending truncates nothing, yet fails wherever "wb" would: a file
    // we may not write is refused before anything is created.
    if (const File probe{std::fopen(name.c_str(), "ab")}; !probe)
        return OutputOpen::cannot_create;
    return open_temp_beside(out, name) ? OutputOpen::ok : OutputOpen::cannot_create;
}

}  // namespace

File open_input(const std::string& name)
{
    File in{std::fopen(name.c_str(), "rb")};
    struct stat st {};
    // stdio opens a directory for reading here; it is no input all the same.
    if (in && (::fstat(::fileno(in.get()), &st) != 0 || S_ISDIR(st.st_mode)))
        in.reset();
    return in;
}

OutputOpen output_open(Output& out, const std::string& name, const std::string& input_name)
{
    out.name = name;
    if (is_read_only(name))
        return OutputOpen::cannot_create;
    if (is_same_regular_file(name, input_name))
        return open_in_place(out, name);
    out.stream.reset(std::fopen(name.c_str(), "wb"));
    if (!out.stream)
        return OutputOpen::cannot_create;
    out.remove_on_failure = is_plain_file(name);
    return OutputOpen::ok;
}

bool output_finish(Output& out, bool written)
{
    bool ok = written && std::fflush(out.stream.get()) == 0 && !std::ferror(out.stream.get());
    ok = std::fclose(out.stream.release()) == 0 && ok;
    std::error_code ec;
    if (!out.temp_path.empty()) {
        if (ok)
            fs::rename(out.temp_path, out.target_path, ec);
        ok = ok && !ec;
        if (!ok)
            fs::remove(out.temp_path, ec);
        return ok;
    }
    if (!ok && out.remove_on_failure && is_plain_file(out.name))
        fs::remove(out.name, ec);
    return ok;
}

}  // namespace pelcrop
