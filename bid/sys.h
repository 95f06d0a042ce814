// The seam to the operating system for moving bytes: descriptors, what a
// descriptor or a name is, reads at an offset, writes, growing a file by
// zeros, and the kernel's own file-to-file copy. One implementation per
// platform (sys_linux.cpp, sys_windows.cpp); nothing else in the tool calls
// these system interfaces. Failures come back as errno values, 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace pelcrop {

// An open descriptor. It is closed quietly when it goes; sys_close closes
// it first and says whether the close worked.
struct Fd {
    int value = -1;

    Fd() = default;
    explicit Fd(int v) noexcept : value(v) {}
    Fd(Fd&& other) noexcept : value(std::exchange(other.value, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
};

bool sys_close(Fd& fd);

inline Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        (void)sys_close(*this);
        value = std::exchange(other.value, -1);
    }
    return *this;
}

inline Fd::~Fd()
{
    (void)sys_close(*this);
}

struct FileInfo {
    bool regular = false;
    bool directory = false;
    std::uint64_t size = 0;
    // Together they name one file, whatever name or link reached it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;  // permission bits, where the system has them
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};

inline bool same_file(const FileInfo& a, const FileInfo& b)
{
    return a.device == b.device && a.inode == b.inode;
}

int sys_open_read(const std::string& name, Fd& fd);
// Opens for writing and empties the file, creating it when `create` is set,
// as "wb" would; never follows the name into creating a directory.
int sys_open_write(const std::string& name, bool create, Fd& fd);
int sys_info(int fd, FileInfo& info);
// What the name is now, following links; ENOENT when nothing is there.
int sys_path_info(const std::string& name, FileInfo& info);

// Reads up to `len` bytes at `offset` without moving any file position;
// `got` < `len` only at the end of the file.
int sys_read_at(int fd, std::uint8_t* buf, std::size_t len, std::uint64_t offset, std::size_t& got);
// Reads up to `len` bytes from where the descriptor stands (a pipe, a
// device); `got` < `len` only at the end of the data.
int sys_read(int fd, std::uint8_t* buf, std::size_t len, std::size_t& got);
int sys_write_all(int fd, const std::uint8_t* buf, std::size_t len);

// Grows a regular file that ends at `offset` by `len` zero bytes, with the
// blocks reserved so that a full disk fails here as a write would, and
// leaves the file position at the new end. False: write the zeros instead,
// from `offset` on; that also meets and reports whatever made this fail.
bool sys_extend(int fd, std::uint64_t offset, std::uint64_t len);

// How far a kernel copy got before it finished or stepped aside.
struct CopyStep {
    std::uint64_t moved = 0;  // bytes now in the output, from its position on
    int write_error = 0;      // the output refused bytes already taken in
};

// Copies up to `len` bytes from `in` at `in_offset` to the regular file
// `out`, from its position on, inside the kernel. Stops early,
// without an error, wherever the system cannot go on (no such call, other
// file systems, the end of the input, a read error): the caller finishes
// from `moved` through its own buffer, which also reports real errors.
CopyStep sys_fast_copy(int in, std::uint64_t in_offset, int out, std::uint64_t len);

}  // namespace pelcrop
