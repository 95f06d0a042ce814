#include "tool/files.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace pelcrop {
namespace {

FileId id_from_stat(const struct stat& st)
{
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FileId regular_file_id(std::FILE* f)
{
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return id_from_stat(st);
}

// The incomplete output goes only when the name still is the regular file
// this run wrote: never through a link, never a device like /dev/full.
void remove_incomplete(const Output& out)
{
    struct stat st {};
    if (!out.created.known || ::lstat(out.name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (same_file(id_from_stat(st), out.created))
        (void)std::remove(out.name.c_str());
}

bool open_temp_beside(Output& out, const std::string& name)
{
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(name, ec);
    if (ec)
        return false;
    std::string pattern = (target.parent_path() / ".pelcrop-XXXXXX").string();
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return false;
    out.temp_path = path.data();
    out.target_path = target.string();
    struct stat st {};
    // The new file takes the old one's place: same owner where we may,
    // and the same permission bits.
    if (::stat(out.target_path.c_str(), &st) == 0) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        }
        (void)::fchmod(fd, st.st_mode & 07777);
    }
    out.stream.reset(::fdopen(fd, "wb"));
    if (!out.stream) {
        (void)::close(fd);
        (void)std::remove(out.temp_path.c_str());
        out.temp_path.clear();
        return false;
    }
    return true;
}

OutputOpen open_in_place(Output& out, const std::string& name)
{
    // Appending truncates nothing, yet fails wherever "wb" would: a file
    // we may not write is refused before anything is created.
    if (File probe{std::fopen(name.c_str(), "ab")}; !probe)
        return OutputOpen::cannot_create;
    return open_temp_beside(out, name) ? OutputOpen::ok : OutputOpen::cannot_create;
}

}  // namespace

FileId file_id_of(std::FILE* f)
{
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0)
        return {};
    return id_from_stat(st);
}

FileId file_id_of(const std::string& name)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return {};
    return id_from_stat(st);
}

bool same_file(const FileId& a, const FileId& b)
{
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

File open_input(const std::string& name)
{
    File in{std::fopen(name.c_str(), "rb")};
    struct stat st {};
    // stdio opens a directory for reading here; it is no input all the same.
    if (in && (::fstat(::fileno(in.get()), &st) != 0 || S_ISDIR(st.st_mode)))
        in.reset();
    return in;
}

OutputOpen output_open(Output& out, const std::string& name, const FileId& input)
{
    out.name = name;
    if (same_file(file_id_of(name), input))
        return open_in_place(out, name);
    out.stream.reset(std::fopen(name.c_str(), "wb"));
    if (!out.stream)
        return OutputOpen::cannot_create;
    out.created = regular_file_id(out.stream.get());
    return OutputOpen::ok;
}

bool output_finish(Output& out, bool written)
{
    bool ok = written && std::fflush(out.stream.get()) == 0 && !std::ferror(out.stream.get());
    ok = std::fclose(out.stream.release()) == 0 && ok;
    if (!out.temp_path.empty()) {
        ok = ok && std::rename(out.temp_path.c_str(), out.target_path.c_str()) == 0;
        if (!ok)
            (void)std::remove(out.temp_path.c_str());
        return ok;
    }
    if (!ok)
        remove_incomplete(out);
    return ok;
}

}  // namespace pelcrop
