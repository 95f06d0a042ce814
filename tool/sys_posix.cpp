#include "tool/sys.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void unlink_armed()
{
    if (temp_armed != 0) {
        (void)::unlink(temp_path.data());
        temp_armed = 0;
    }
}

}  // namespace

extern "C" void pelcrop_on_signal(int sig)
{
    unlink_armed();
    (void)std::signal(sig, SIG_DFL);
    (void)std::raise(sig);  // delivered, by default, once the handler returns
}

namespace pelcrop {

void sys_signals_install()
{
    (void)std::signal(SIGXFSZ, SIG_IGN);
    for (const int sig : cleanup_signals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = pelcrop_on_signal;
        sa.sa_mask = cleanup_set();
        (void)::sigaction(sig, &sa, nullptr);
    }
}

int sys_temp_create(const std::string& pattern, Fd& fd)
{
    if (pattern.size() >= temp_path.size())
        return ENAMETOOLONG;
    const Held held;
    std::memcpy(temp_path.data(), pattern.c_str(), pattern.size() + 1);
    const int v = ::mkostemp(temp_path.data(), O_CLOEXEC);
    if (v < 0)
        return errno;
    temp_armed = 1;
    fd = Fd{v};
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

void sys_take_mode(int fd, const FileInfo* replaced)
{
    if (replaced == nullptr) {
        const mode_t mask = ::umask(0);
        (void)::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
        return;
    }
    if (::fchown(fd, replaced->owner, replaced->group) != 0) {
        // Not ours to give away: the file stays with the user who runs us.
    }
    // After the owner: a change of owner clears the set-id bits.
    (void)::fchmod(fd, static_cast<mode_t>(replaced->mode));
}

bool sys_may_write(const std::string& name)
{
    const int v = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (v < 0)
        return false;
    (void)::close(v);
    return true;
}

}  // namespace pelcrop
