/*
 * Each run forks a child that redirects its output to files, applies the limits and executes the
 * binary, while the parent waits and reads those files back into a RunResult. The two halves,
 * start and collect, share only a pid, a capture directory and a tag, which must be the same in
 * both calls. Files rather than pipes mean that a child with much output never blocks while the
 * parent waits for it. The remaining helpers write, read, list and compare the files that tests
 * work on.
 */
#include "tool_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelcrop::test {
namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string and
    // afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / "pelcrop-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Removing entries needs write and search permission on the directory, so the owner's bits are
    // put back first. The error code keeps the destructor from throwing.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

namespace {

std::string binary()
{
    const char* env = std::getenv("PELCROP_BINARY");
    return env != nullptr ? env : PELCROP_BINARY;
}

std::vector<std::string> command(const std::string& path)
{
    std::vector<std::string> argv;
    if (const char* runner = std::getenv("PELCROP_RUNNER"); runner != nullptr && *runner != '\0')
        argv.emplace_back(runner);
    argv.push_back(path);
    return argv;
}

// Runs in the forked process and leaves it only through execv or _exit, which skips the stdio
// buffers copied from the parent. Status 126 means that the setup failed, 127 that execv did.
[[noreturn]] void child(const fs::path& dir, const std::vector<std::string>& args,
                        const Limits& limits, const std::string& path, int out_fd, int err_fd)
{
    if (::chdir(dir.c_str()) != 0)
        ::_exit(126);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::signal(SIGXFSZ, limits.sigxfsz_default ? SIG_DFL : SIG_IGN);
    if (limits.umask)
        ::umask(static_cast<mode_t>(*limits.umask));
    // Soft and hard limits are set alike. The file size limit also covers the captures, since they
    // are regular files written by this process.
    if (limits.file_size) {
        const rlimit r{*limits.file_size, *limits.file_size};
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    if (limits.address_space) {
        const rlimit r{*limits.address_space, *limits.address_space};
        ::setrlimit(RLIMIT_AS, &r);
    }
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (limits.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(126);
    std::vector<std::string> words = command(path);
    words.insert(words.end(), args.begin(), args.end());
    // These pointers point into the strings of `words`, which must not change before execv.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace

bool windows_target()
{
    const char* env = std::getenv("PELCROP_WINDOWS");
    return env != nullptr && std::string(env) == "1";
}

bool through_runner()
{
    const char* runner = std::getenv("PELCROP_RUNNER");
    return runner != nullptr && *runner != '\0';
}

std::string on_platform(const std::string& text)
{
    if (!windows_target())
        return text;
    std::string crlf;
    // "a\nb" becomes "a\r\nb". A text that already holds CR LF would get a second CR.
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

std::vector<std::string> tool_command()
{
    return command(binary());
}

namespace {

// Starts one run whose standard output and error go to files named after
// `tag` in `capture`.
pid_t start(const fs::path& dir, const std::vector<std::string>& args, const Limits& limits,
            const std::string& path, const fs::path& capture, const std::string& tag)
{
    const std::string out_path = (capture / ("out" + tag)).string();
    const std::string err_path = (capture / ("err" + tag)).string();
    // Opened before the fork, with the parent's rights and umask, so the child's limits and change
    // of user do not affect their creation.
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = ::fork();
    if (pid == 0)
        child(dir, args, limits, path, out_fd, err_fd);
    ::close(out_fd);
    ::close(err_fd);
    return pid;
}

RunResult collect(pid_t pid, const fs::path& capture, const std::string& tag)
{
    int wstatus = 0;
    // A signal that interrupts the wait is no result, so the wait is repeated.
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    RunResult result;
    // Exit status 1 gives 1; a child killed by a signal gives -1.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = read_file(capture / ("out" + tag)).value_or("<none>");
    result.err = read_file(capture / ("err" + tag)).value_or("<none>");
    return result;
}

}  // namespace

RunResult run_tool(const fs::path& dir, const std::vector<std::string>& args, const Limits& limits)
{
    // The captures live outside the work directory, which the tests list.
    TempDir capture;
    std::string path = binary();
    // An ordinary user may not reach a binary inside a private directory.
    if (limits.unprivileged && ::geteuid() == 0) {
        // mkdtemp makes the directory accessible to its owner alone, so it is opened up for the
        // child's new user.
        fs::permissions(capture.path, fs::perms::all);
        fs::copy_file(path, capture.path / "pelcrop");
        path = (capture.path / "pelcrop").string();
    }
    return collect(start(dir, args, limits, path, capture.path, ""), capture.path, "");
}

std::vector<RunResult> run_tools_at_once(const fs::path& dir,
                                         const std::vector<std::vector<std::string>>& args)
{
    TempDir capture;
    std::vector<pid_t> pids;
    // All runs are started before the first wait, so that they can overlap. The index as tag keeps
    // their captures apart.
    for (std::size_t i = 0; i < args.size(); ++i)
        pids.push_back(start(dir, args[i], {}, binary(), capture.path, std::to_string(i)));
    std::vector<RunResult> results;
    // Waits in starting order, so results[i] belongs to args[i] whichever run ends first.
    for (std::size_t i = 0; i < pids.size(); ++i)
        results.push_back(collect(pids[i], capture.path, std::to_string(i)));
    return results;
}

void write_file(const fs::path& p, const std::string& bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> read_file(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = e.path().lexically_relative(dir).string();
        // Links are tested first because the other tests follow them: a link to a directory would
        // otherwise be listed as "<dir>".
        if (e.is_symlink())
            files[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            files[rel] = "<dir>";
        else if (!e.is_regular_file())
            files[rel] = "<special>";
        else
            files[rel] = read_file(e.path()).value_or("<unreadable>");
    }
    return files;
}

std::string hex_diff(const std::string& want, const std::string& got)
{
    std::size_t at = 0;
    // When one string is a prefix of the other, `at` ends at the shorter one's size.
    while (at < want.size() && at < got.size() && want[at] == got[at])
        ++at;
    auto dump = [at](const std::string& s) {
        std::string d;
        char buf[4];
        // Shows up to 8 bytes before the difference and 16 from it on: at 20 covers bytes 12 to
        // 35, at 3 starts at 0.
        for (std::size_t i = at - std::min<std::size_t>(at, 8); i < std::min(s.size(), at + 16);
             ++i) {
            // Without the cast, a negative char would be sign-extended and print more than two
            // digits.
            std::snprintf(buf, sizeof buf, "%02x ", static_cast<unsigned char>(s[i]));
            d += buf;
        }
        return d;
    };
    std::ostringstream m;
    m << "sizes " << want.size() << " and " << got.size() << ", first difference at byte " << at
      << "\n  want: " << dump(want) << "\n  got:  " << dump(got);
    return m.str();
}

}  // namespace pelcrop::test
