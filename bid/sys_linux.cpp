// Linux: pread for the rows that decide, and the kernel moving the kept
// band from file to file through a pipe, without the tool's memory.
#include "bid/sys.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelcrop {
namespace {

constexpr int pipe_bytes = 1 << 20;  // larger pipes measured no faster

void fill_info(const struct stat& st, FileInfo& info)
{
    info.regular = S_ISREG(st.st_mode);
    info.directory = S_ISDIR(st.st_mode);
    info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    info.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    info.owner = static_cast<std::uint32_t>(st.st_uid);
    info.group = static_cast<std::uint32_t>(st.st_gid);
}

int open_fd(const std::string& name, int flags, Fd& fd)
{
    int v = -1;
    do
        v = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    while (v < 0 && errno == EINTR);
    if (v < 0)
        return errno;
    fd = Fd{v};
    return 0;
}

// Bytes the output would not take from the pipe, moved by hand, so that
// nothing read from the input is lost on the way.
int drain(int pipe_out, int out, std::size_t left, CopyStep& step)
{
    std::array<std::uint8_t, 16384> buf{};
    while (left > 0) {
        const ssize_t n = ::read(pipe_out, buf.data(), std::min(left, buf.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        const auto got = static_cast<std::size_t>(n);
        if (const int e = sys_write_all(out, buf.data(), got); e != 0)
            return e;
        step.moved += got;
        left -= got;
    }
    return 0;
}

// Moves what one splice brought into the pipe on to the output.
int pipe_to_output(int pipe_out, int out, std::size_t left, CopyStep& step)
{
    while (left > 0) {
        const ssize_t n = ::splice(pipe_out, nullptr, out, nullptr, left, SPLICE_F_MOVE);
        if (n > 0) {
            step.moved += static_cast<std::uint64_t>(n);
            left -= static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return drain(pipe_out, out, left, step);
        }
    }
    return 0;
}

void splice_through_pipe(int in, std::uint64_t in_offset, int out, std::uint64_t len,
                         CopyStep& step)
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        return;
    const Fd pipe_out{ends[0]};
    const Fd pipe_in{ends[1]};
    const int size = ::fcntl(pipe_in.value, F_SETPIPE_SZ, pipe_bytes);
    if (size < pipe_bytes)
        return;  // a small pipe costs more than the buffer
    auto off = static_cast<loff_t>(in_offset + step.moved);
    while (step.moved < len) {
        const auto want =
            static_cast<std::size_t>(std::min(len - step.moved, static_cast<std::uint64_t>(size)));
        const ssize_t n = ::splice(in, &off, pipe_in.value, nullptr, want, SPLICE_F_MOVE);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the end of the input, or an error the buffer will meet
        step.write_error = pipe_to_output(pipe_out.value, out, static_cast<std::size_t>(n), step);
        if (step.write_error != 0)
            return;
    }
}

// Reads until `len` bytes or the end, through interruptions.
template <typename Read>
int read_fully(std::uint8_t* buf, std::size_t len, std::size_t& got, Read read)
{
    got = 0;
    while (got < len) {
        const ssize_t n = read(buf + got, len - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

int sys_open_read(const std::string& name, Fd& fd)
{
    return open_fd(name, O_RDONLY, fd);
}

int sys_open_write(const std::string& name, bool create, Fd& fd)
{
    return open_fd(name, O_WRONLY | O_TRUNC | (create ? O_CREAT : 0), fd);
}

int sys_info(int fd, FileInfo& info)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    fill_info(st, info);
    return 0;
}

int sys_path_info(const std::string& name, FileInfo& info)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return errno;
    fill_info(st, info);
    return 0;
}

bool sys_close(Fd& fd)
{
    const int v = std::exchange(fd.value, -1);
    // Linux releases the descriptor even when close reports an error, so
    // it is never retried.
    return v < 0 || ::close(v) == 0;
}

int sys_read_at(int fd, std::uint8_t* buf, std::size_t len, std::uint64_t offset, std::size_t& got)
{
    return read_fully(buf, len, got, [&](std::uint8_t* at, std::size_t n) {
        return ::pread(fd, at, n, static_cast<off_t>(offset + got));
    });
}

int sys_read(int fd, std::uint8_t* buf, std::size_t len, std::size_t& got)
{
    return read_fully(buf, len, got,
                      [&](std::uint8_t* at, std::size_t n) { return ::read(fd, at, n); });
}

int sys_write_all(int fd, const std::uint8_t* buf, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, buf, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        buf += n;
        len -= static_cast<std::size_t>(n);
    }
    return 0;
}

bool sys_extend(int fd, std::uint64_t offset, std::uint64_t len)
{
    if (len == 0)
        return true;
    int r = 0;
    do
        r = ::fallocate(fd, 0, static_cast<off_t>(offset), static_cast<off_t>(len));
    while (r != 0 && errno == EINTR);
    // Grown or not, writing the zeros from `offset` gives the same file.
    return r == 0 && ::lseek(fd, static_cast<off_t>(offset + len), SEEK_SET) >= 0;
}

// splice through a private pipe: measured faster here than copy_file_range,
// even where both offsets sit equally in a page, and much faster elsewhere.
CopyStep sys_fast_copy(int in, std::uint64_t in_offset, int out, std::uint64_t len)
{
    CopyStep step;
    splice_through_pipe(in, in_offset, out, len, step);
    return step;
}

}  // namespace pelcrop
