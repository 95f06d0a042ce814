#include "tool/sys.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// What the signal handler must reach: the temporary's path, set before
// the file exists, and whether it exists. Windows has no signal mask, so
// the flag alone guards it.
std::array<char, 4096> temp_path{};
volatile std::sig_atomic_t temp_armed = 0;
// Windows removes no file that is still open, so the handler closes it first.
volatile int temp_fd = -1;

constexpr std::array<int, 2> cleanup_signals = {SIGINT, SIGTERM};

void unlink_armed()
{
    if (temp_armed != 0) {
        temp_armed = 0;
        (void)::_unlink(temp_path.data());
    }
}

}  // namespace

extern "C" void pelcrop_on_signal(int sig)
{
    if (temp_armed != 0 && temp_fd >= 0)
        (void)::_close(temp_fd);
    unlink_armed();
    (void)std::signal(sig, SIG_DFL);
    (void)std::raise(sig);
}

namespace pelcrop {

void sys_signals_install()
{
    for (const int sig : cleanup_signals)
        if (std::signal(sig, pelcrop_on_signal) == SIG_IGN)
            (void)std::signal(sig, SIG_IGN);
}

std::string sys_final_target(const std::string& name)
{
    namespace fs = std::filesystem;
    fs::path p = name;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)))
            return p.string();
        const fs::path to = fs::read_symlink(p, ec);
        if (ec)
            return p.string();
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p.string();
}

// Windows files have no permission bits to carry over, and a read-only one
// is refused before a temporary is made.
int sys_temp_create(const std::string& target, const FileInfo*, Fd& fd)
{
    const std::filesystem::path dir = std::filesystem::path(target).parent_path();
    const std::string pattern = (dir / ".pelcrop-XXXXXX").string();
    if (pattern.size() >= temp_path.size())
        return ENAMETOOLONG;
    std::memcpy(temp_path.data(), pattern.c_str(), pattern.size() + 1);
    const int v = ::mkstemp(temp_path.data());
    if (v < 0)
        return errno;
    temp_armed = 1;
    temp_fd = v;
    (void)::_setmode(v, _O_BINARY);
    fd = Fd{v};
    return 0;
}

int sys_temp_commit(const std::string& target)
{
    if (temp_armed == 0)
        return ENOENT;
    // Replaces an existing file, as rename does elsewhere. Another program
    // that has the target open for a moment, a virus scanner or a second
    // run replacing it too, makes the move fail for that moment: try again
    // for a while, as other Windows tools do.
    std::error_code ec;
    for (int tries = 0; tries < 40; ++tries) {
        std::filesystem::rename(temp_path.data(), target, ec);
        if (!ec)
            break;
        Sleep(static_cast<DWORD>(5 + 5 * tries));
    }
    if (ec) {
        unlink_armed();
        return ec.value() != 0 ? ec.value() : EIO;
    }
    temp_armed = 0;
    temp_fd = -1;
    return 0;
}

void sys_temp_drop()
{
    unlink_armed();
}

// The read-only attribute bars every writer, administrators included.
// It is checked here too, so that the tool behaves the same under a
// compatibility layer running with more rights than a Windows user has.
bool sys_may_write(const std::string& name)
{
    struct _stat64 st {};
    if (::_stat64(name.c_str(), &st) != 0 || (st.st_mode & _S_IWRITE) == 0)
        return false;
    // A file that another run is replacing this moment refuses writers for
    // that moment; only a refusal that lasts counts.
    for (int tries = 0; tries < 40; ++tries) {
        const int v = ::_open(name.c_str(), _O_WRONLY | _O_BINARY);
        if (v >= 0) {
            (void)::_close(v);
            return true;
        }
        if (errno != EACCES)
            return false;
        Sleep(static_cast<DWORD>(5 + 5 * tries));
    }
    return false;
}

}  // namespace pelcrop
