#include "tool/sys.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelcrop {
namespace {

// What the signal handler must reach: the temporary's path, set before
// the file exists, and whether it exists.
std::array<char, 4096> temp_path{};
volatile std::sig_atomic_t temp_armed = 0;

constexpr std::array<int, 3> cleanup_signals = {SIGINT, SIGTERM, SIGHUP};

sigset_t cleanup_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : cleanup_signals)
        sigaddset(&set, sig);
    return set;
}

// Holds the cleanup signals back while the temporary comes or goes, so the
// handler never sees a path that is half set or already renamed.
struct Held {
    sigset_t old{};
    Held()
    {
        const sigset_t set = cleanup_set();
        (void)::sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~Held() { (void)::sigprocmask(SIG_SETMASK, &old, nullptr); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// The directory part of a path, with its slash; empty for a bare name.
std::string directory_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

constexpr std::string_view temp_prefix = ".pelcrop-";
constexpr std::size_t temp_name_size = temp_prefix.size() + 8;

// Enough to make a clash with another run's name unlikely; O_EXCL makes
// it harmless.
std::uint64_t temp_seed()
{
    timespec now{};
    (void)::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^
           (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15U);
}

void set_temp_path(const std::string& dir, std::uint64_t seed)
{
    constexpr std::string_view digits =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
    char* p = std::copy(dir.begin(), dir.end(), temp_path.begin());
    p = std::copy(temp_prefix.begin(), temp_prefix.end(), p);
    for (int i = 0; i < 8; ++i, seed >>= 6)
        *p++ = digits[seed % digits.size()];
    *p = '\0';
}

void take_owner_and_mode(int fd, const FileInfo& replaced)
{
    if (::fchown(fd, replaced.owner, replaced.group) != 0) {
        // Not ours to give away: the file stays with the user who runs us.
    }
    // After the owner: a change of owner clears the set-id bits.
    (void)::fchmod(fd, static_cast<mode_t>(replaced.mode));
}

void unlink_armed()
{
    if (temp_armed != 0) {
        (void)::unlink(temp_path.data());
        temp_armed = 0;
    }
}

}  // namespace
}  // namespace pelcrop

extern "C" void pelcrop_on_signal(int sig)
{
    pelcrop::unlink_armed();
    (void)std::signal(sig, SIG_DFL);
    (void)std::raise(sig);  // delivered, by default, once the handler returns
}

namespace pelcrop {

void sys_signals_install()
{
    (void)std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = pelcrop_on_signal;
    sa.sa_mask = cleanup_set();
    for (const int sig : cleanup_signals) {
        struct sigaction old {};
        if (::sigaction(sig, &sa, &old) == 0 && old.sa_handler == SIG_IGN)
            (void)::sigaction(sig, &old, nullptr);
    }
}

std::string sys_final_target(const std::string& name)
{
    std::string p = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::string to(static_cast<std::size_t>(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= to.size())
            return p;
        to.resize(static_cast<std::size_t>(n));
        if (to.front() != '/')
            to.insert(0, directory_of(p));
        p = std::move(to);
    }
    return p;  // a loop: opening it fails as it would for "wb"
}

int sys_temp_create(const std::string& target, const FileInfo* replaced, Fd& fd)
{
    const std::string dir = directory_of(target);
    if (dir.size() + temp_name_size >= temp_path.size())
        return ENAMETOOLONG;
    // A new file is created as "wb" creates it: the umask and a default
    // ACL apply. One that replaces a file starts private and then takes
    // that file's owner and bits, so it is never more open than the file.
    const mode_t mode = replaced == nullptr ? 0666 : 0600;
    std::uint64_t seed = temp_seed();
    int v = -1;
    for (int tries = 0; tries < 100 && v < 0; ++tries, seed = seed * 6364136223846793005U + 1) {
        const Held held;
        set_temp_path(dir, seed);
        v = ::open(temp_path.data(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (v >= 0)
            temp_armed = 1;
        else if (errno != EEXIST)
            return errno;
    }
    if (v < 0)
        return EEXIST;
    fd = Fd{v};
    if (replaced != nullptr)
        take_owner_and_mode(v, *replaced);
    return 0;
}

int sys_temp_commit(const std::string& target)
{
    const Held held;
    if (temp_armed == 0)
        return ENOENT;
    if (::rename(temp_path.data(), target.c_str()) != 0) {
        const int e = errno;
        unlink_armed();
        return e;
    }
    temp_armed = 0;
    return 0;
}

void sys_temp_drop()
{
    const Held held;
    unlink_armed();
}

// Asked without opening the file, so that nothing watching it sees it
// opened for writing before the new file takes its place.
bool sys_may_write(const std::string& name)
{
    return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace pelcrop
