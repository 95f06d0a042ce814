// Windows: the C runtime's descriptors in binary mode. There is no kernel
// copy between files here, so every byte goes through the tool's buffer.
#include "bid/sys.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace pelcrop {
namespace {

constexpr std::size_t largest_call = 1U << 30;  // _read and _write take an unsigned int

void fill_kind(const struct _stat64& st, FileInfo& info)
{
    info.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    info.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
    info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    info.mode = static_cast<std::uint32_t>(st.st_mode & 0777);
}

// The C runtime's inode is always 0; the volume and the file index are what
// name a file here.
void fill_identity(HANDLE h, FileInfo& info)
{
    BY_HANDLE_FILE_INFORMATION id{};
    if (h == INVALID_HANDLE_VALUE || GetFileInformationByHandle(h, &id) == 0)
        return;
    info.device = id.dwVolumeSerialNumber;
    info.inode = (static_cast<std::uint64_t>(id.nFileIndexHigh) << 32) | id.nFileIndexLow;
}

int open_fd(const std::string& name, int flags, Fd& fd)
{
    const int v = ::_open(name.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (v < 0)
        return errno;
    fd = Fd{v};
    return 0;
}

}  // namespace

int sys_open_read(const std::string& name, Fd& fd)
{
    return open_fd(name, _O_RDONLY, fd);
}

int sys_open_write(const std::string& name, bool create, Fd& fd)
{
    return open_fd(name, _O_WRONLY | _O_TRUNC | (create ? _O_CREAT : 0), fd);
}

int sys_info(int fd, FileInfo& info)
{
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0)
        return errno;
    fill_kind(st, info);
    fill_identity(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), info);
    return 0;
}

int sys_path_info(const std::string& name, FileInfo& info)
{
    // No file system here holds a name of more than 255 characters; the C
    // runtime reports such a name as missing, which it can never be made.
    std::size_t part = 0;
    for (const char c : name) {
        part = c == '/' || c == '\\' ? 0 : part + 1;
        if (part > 255)
            return ENAMETOOLONG;
    }
    struct _stat64 st {};
    if (::_stat64(name.c_str(), &st) != 0)
        return errno;
    fill_kind(st, info);
    HANDLE h = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    fill_identity(h, info);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return 0;
}

bool sys_close(Fd& fd)
{
    const int v = std::exchange(fd.value, -1);
    return v < 0 || ::_close(v) == 0;
}

int sys_read_at(int fd, std::uint8_t* buf, std::size_t len, std::uint64_t offset, std::size_t& got)
{
    got = 0;
    if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0)
        return errno;
    return sys_read(fd, buf, len, got);
}

int sys_read(int fd, std::uint8_t* buf, std::size_t len, std::size_t& got)
{
    got = 0;
    while (got < len) {
        const int n =
            ::_read(fd, buf + got, static_cast<unsigned>(std::min(len - got, largest_call)));
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int sys_write_all(int fd, const std::uint8_t* buf, std::size_t len)
{
    while (len > 0) {
        const int n = ::_write(fd, buf, static_cast<unsigned>(std::min(len, largest_call)));
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        buf += n;
        len -= static_cast<std::size_t>(n);
    }
    return 0;
}

bool sys_extend(int, std::uint64_t, std::uint64_t)
{
    return false;
}

CopyStep sys_fast_copy(int, std::uint64_t, int, std::uint64_t)
{
    return {};
}

}  // namespace pelcrop
