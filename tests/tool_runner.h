// Runs the built pelcrop binary as a separate process in a directory of
// its own, optionally under resource limits, and collects what it did.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelcrop::test {

struct Limits {
    std::optional<unsigned long> file_size;      // RLIMIT_FSIZE
    std::optional<unsigned long> address_space;  // RLIMIT_AS
    bool unprivileged = false;                   // drop root to "nobody" first
    bool sigxfsz_default = false;                // as a shell's ulimit leaves it; else ignored
    std::optional<unsigned> umask;
};

struct RunResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// A fresh temporary directory, removed with everything in it at the end.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// The binary under test is a Windows one run through a compatibility layer
// (PELCROP_WINDOWS=1, PELCROP_RUNNER=the layer's loader).
bool windows_target();

// The binary under test runs through a runner of any kind: a compatibility
// layer or an emulator, which need far more address space of their own
// than a test's limit leaves.
bool through_runner();

// An expected standard-error text with the target's line breaks: CR LF on
// Windows, where standard error is a text stream.
std::string on_platform(const std::string& text);

RunResult run_tool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   const Limits& limits = {});

// Several runs started together, each with its own arguments; waits for all.
std::vector<RunResult> run_tools_at_once(const std::filesystem::path& dir,
                                         const std::vector<std::vector<std::string>>& args);

// The command that starts the binary under test: the runner, if any, then
// the binary's path.
std::vector<std::string> tool_command();

void write_file(const std::filesystem::path& p, const std::string& bytes);
std::optional<std::string> read_file(const std::filesystem::path& p);

// Every entry below the directory, with the bytes of its regular files
// ("<dir>" for directories, "-> target" for links, "<special>" for FIFOs
// and devices, which are never read).
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

// A short hex dump around the first difference, for failure messages.
std::string hex_diff(const std::string& want, const std::string& got);

}  // namespace pelcrop::test
