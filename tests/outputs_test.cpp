// The output's life, on the built binary: links and dangling links, full
// devices and file-size limits, outputs that are no regular files, new and
// replaced files' permission bits, many runs writing one name at once, and
// a batch replacing thousands of files in place on every core.
#include "cli_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelcrop::test {
namespace {
namespace fs = std::filesystem;

using Snapshot = std::map<std::string, std::string>;

// The sample of the report that found the fault: 16 pixels, one row.
const std::string pic = bid_file(16, {"\xff\xff"});

// Checks what a run said and how it ended. The files it left are for the caller to compare.
void expect_message(const RunResult& r, const std::string& err, int status)
{
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.err, on_platform(err)) << hex_diff(on_platform(err), r.err);
    EXPECT_EQ(r.out, "");
}

bool has_symlinks()
{
    return !windows_target();  // the compatibility layer shows links as plain files
}

TEST(Links, AFailedWriteLeavesTheTargetAndCreatesNothing)
{
    if (!has_symlinks())
        GTEST_SKIP() << "the compatibility layer shows Unix links to Windows as plain files";
    // Both ways a process can start under the limit: with SIGXFSZ ignored, where the write returns
    // an error, and with its default action, which ends the process.
    for (const bool shell_limit : {false, true}) {
        TempDir dir;
        write_file(dir.path / "pic.bid", pic);
        write_file(dir.path / "t.bid", "old");
        // Both link targets are relative and resolve against the directory of the link, so
        // everything the runs could touch is inside the snapshot.
        fs::create_symlink("t.bid", dir.path / "lnk.bid");
        fs::create_symlink("new.bid", dir.path / "dang.bid");
        // A snapshot records a link as an arrow and its target, so a link replaced by a regular
        // file would show even if the bytes read through it were right.
        const Snapshot before = snapshot(dir.path);
        // 42 bytes to write; the limit lets the message, not the image, through.
        const Limits limit{.file_size = 40, .sigxfsz_default = shell_limit};
        // Count 2 turns the single row into five: 32 + 5 * 2 = 42 bytes against a limit of 40. The
        // message has to name the link as given, not the file it points to.
        expect_message(run_tool(dir.path, {"pic", "lnk", "2"}, limit), cannot_write("lnk.bid"), 1);
        expect_message(run_tool(dir.path, {"pic", "dang", "2"}, limit), cannot_write("dang.bid"),
                       1);
        EXPECT_EQ(snapshot(dir.path), before)
            << (shell_limit ? "shell's limit" : "SIGXFSZ ignored");
    }
}

TEST(Links, ADanglingLinkGetsItsTargetCreated)
{
    if (!has_symlinks())
        GTEST_SKIP() << "the compatibility layer shows Unix links to Windows as plain files";
    TempDir dir;
    write_file(dir.path / "pic.bid", pic);
    fs::create_directory(dir.path / "sub");
    fs::create_symlink("sub/new.bid", dir.path / "dang.bid");
    // The only row has set bits, so trimming changes nothing and the new target must equal the
    // input. The link has to survive, so a finished file may not simply be renamed over it.
    expect_message(run_tool(dir.path, {"pic", "dang"}), "", 0);
    EXPECT_EQ(snapshot(dir.path), (Snapshot{{"pic.bid", pic},
                                            {"sub", "<dir>"},
                                            {"sub/new.bid", pic},
                                            {"dang.bid", "-> sub/new.bid"}}));
}

// A shell's "ulimit -f" leaves SIGXFSZ at its default, which would end the
// process without a word and leave its temporary behind.
TEST(FileSizeLimit, AsAShellSetsItIsAWriteFailure)
{
    if (windows_target())
        GTEST_SKIP() << "the signal ends the compatibility layer itself, which a Windows program "
                        "cannot ignore";
    // In place, the file at stake is the input itself; otherwise it is an older output. Both files
    // exist in either case, and both must come through unchanged.
    for (const bool in_place : {false, true}) {
        TempDir dir;
        write_file(dir.path / "in.bid", large());
        write_file(dir.path / "out.bid", "old content");
        const Snapshot before = snapshot(dir.path);
        const std::string out = in_place ? "in" : "out";
        const RunResult r =
            run_tool(dir.path, {"in", out, "1"}, {.file_size = 100000, .sigxfsz_default = true});
        expect_message(r, cannot_write(out + ".bid"), 1);
        EXPECT_EQ(snapshot(dir.path), before) << out;
    }
}

// A small file system of its own, filled by the runs.
struct FullDevice {
    // The mount point. Members are destroyed after the destructor's body has run, so the file
    // system is unmounted before this directory goes away.
    TempDir dir;
    // Stays false when the mount was not tried or failed; a test must then skip, since it would
    // only be filling the ordinary disk.
    bool mounted = false;
    FullDevice()
    {
        // The conditions are evaluated in order, so mount is called only as root and not for a
        // Windows build.
        mounted = ::geteuid() == 0 && !windows_target() &&
                  ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~FullDevice()
    {
        // MNT_DETACH takes the file system out of the tree at once, even if something still holds
        // it open.
        if (mounted)
            (void)::umount2(dir.path.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same directory a second time.
    FullDevice(const FullDevice&) = delete;
    FullDevice& operator=(const FullDevice&) = delete;
};

TEST(FullDevice, NothingIsLeftAndNothingIsLost)
{
    FullDevice dev;
    if (!dev.mounted)
        GTEST_SKIP() << "mounting a small file system needs root on Linux";
    const fs::path& d = dev.dir.path;
    TempDir src;  // the input lies elsewhere; 200 KB never fit on the device
    write_file(src.path / "in.bid", large());
    const std::string in = (src.path / "in").string();
    write_file(d / "old.bid", "old content");
    fs::create_symlink("old.bid", d / "lnk.bid");
    fs::create_symlink("new.bid", d / "dang.bid");
    const Snapshot before = snapshot(d);
    // The four kinds of output: a new name, an existing file, a link to that file and a link to
    // nothing. Each run must give back all the space it took, or the snapshot shows what remained.
    for (const std::string out : {"fresh", "old", "lnk", "dang"}) {
        expect_message(run_tool(d, {in, out, "1"}), cannot_write(out + ".bid"), 1);
        EXPECT_EQ(snapshot(d), before) << out;
    }
    // In place on the device: the file fits, a second copy of it does not.
    write_file(d / "small.bid", bid_file(32, std::vector<std::string>(9999, "\1\2\3\4")));
    // 32 + 9999 * 4 = 40028 bytes, and the device holds 65536. No row is blank, so the result is
    // as large as the input and the two cannot exist side by side.
    const std::string small = *read_file(d / "small.bid");
    expect_message(run_tool(d, {"small", "small"}), cannot_write("small.bid"), 1);
    // The input may be given up only once the new file is complete, so running out of space has to
    // leave it as it was.
    EXPECT_EQ(read_file(d / "small.bid"), small);
}

TEST(OutputKinds, AFifoAsOutputIsWrittenAndStaysAFifo)
{
    if (windows_target())
        GTEST_SKIP() << "no FIFOs on Windows";
    TempDir dir;
    // Kept apart from the directory under test, so the captured bytes do not appear in its
    // snapshot.
    TempDir capture;
    write_file(dir.path / "in.bid", sample());
    ASSERT_EQ(::mkfifo((dir.path / "out.bid").c_str(), 0644), 0);
    // The reader has to run beside the tool, because opening a FIFO for writing waits until
    // someone opens it for reading. The child leaves through _exit, so it runs no destructors and
    // no test framework code that belong to the parent.
    const pid_t reader = ::fork();
    if (reader == 0) {
        const int in = ::open((dir.path / "out.bid").c_str(), O_RDONLY);
        const int out = ::open((capture.path / "got").c_str(), O_WRONLY | O_CREAT, 0644);
        char buf[4096];
        // Read returns 0 once the last writer has closed the FIFO, which ends the loop.
        for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;)
            if (::write(out, buf, static_cast<std::size_t>(n)) != n)
                ::_exit(2);
        ::_exit(0);
    }
    expect_message(run_tool(dir.path, {"in", "out", "1"}), "", 0);
    // Waiting for the reader makes sure that the captured file is complete before it is compared.
    int wstatus = 0;
    ::waitpid(reader, &wstatus, 0);
    EXPECT_EQ(read_file(capture.path / "got"), bid_header(20, 5) + blank3 + band + blank3);
    // The entry must still be a special file: a temporary renamed over the name would have turned
    // it into a regular one, and the reader would have received nothing.
    EXPECT_EQ(snapshot(dir.path), (Snapshot{{"in.bid", sample()}, {"out.bid", "<special>"}}));
}

// Writes `bytes` into the FIFO `path` from a child process.
pid_t feed_fifo(const fs::path& path, const std::string& bytes)
{
    const pid_t writer = ::fork();
    if (writer == 0) {
        // Waits here until the tool opens the other end, so the child must be started before the
        // run.
        const int fd = ::open(path.c_str(), O_WRONLY);
        // A large image does not fit into the pipe's buffer, so this write goes on only as fast as
        // the tool reads.
        const bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) ==
                                       static_cast<ssize_t>(bytes.size());
        ::_exit(ok ? 0 : 2);
    }
    // The caller has to wait for this process, or it stays behind as a zombie.
    return writer;
}

TEST(InputKinds, AFifoAsInputIsReadWhole)
{
    if (windows_target())
        GTEST_SKIP() << "no FIFOs on Windows";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;
        int status;
        std::optional<std::string> output;
    };
    // A FIFO has no size to ask for and cannot seek, so the end of the data shows only when the
    // writer closes. The third case announces four rows and sends one byte: the missing bytes
    // count as zeros, and trimming leaves the single row 01 00 00.
    const Case cases[] = {
        {{"in", "out", "1"}, sample(), "", 0, bid_header(20, 5) + blank3 + band + blank3},
        {{"in", "out", "0", "B"}, large(), "", 0, large()},
        {{"in", "out"},
         bid_header(20, 4) + "\1",
         "",
         0,
         bid_header(20, 1) + std::string("\1\0\0", 3)},
        {{"in", "out"}, "  20x   1 Bit", not_bid("in.bid"), 1, {}},
        {{"in", "out", "-3"}, sample(), out_of_range, 1, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(::mkfifo((dir.path / "in.bid").c_str(), 0644), 0);
        const pid_t writer = feed_fifo(dir.path / "in.bid", c.input);
        expect_message(run_tool(dir.path, c.args), c.err, c.status);
        int wstatus = 0;
        ::waitpid(writer, &wstatus, 0);
        // The FIFO itself must remain, and a refused run must add nothing beside it.
        Snapshot want{{"in.bid", "<special>"}};
        if (c.output)
            want["out.bid"] = *c.output;
        EXPECT_EQ(snapshot(dir.path), want) << c.args.size();
    }
}

// Bytes after the last row are ignored, however many: a sparse input of
// 5 GiB, whose size a 32-bit build can only state with 64-bit offsets.
TEST(InputKinds, AnInputOfMoreThanFourGigabytes)
{
    TempDir dir;
    write_file(dir.path / "in.bid", sample() + "tail");
    std::error_code ec;
    // 5 GiB is 5368709120 bytes; cut to 32 bits it would look like 1 GiB. The added part is a hole
    // that reads as zeros and takes hardly any disk space.
    fs::resize_file(dir.path / "in.bid", std::uintmax_t{5} << 30, ec);
    if (ec)
        GTEST_SKIP() << "the file system holds no sparse file of 5 GiB: " << ec.message();
    expect_message(run_tool(dir.path, {"in", "out", "1"}), "", 0);
    EXPECT_EQ(read_file(dir.path / "out.bid"), bid_header(20, 5) + blank3 + band + blank3);
}

TEST(InputKinds, AFifoInputTheMemoryCannotHold)
{
#ifdef PELCROP_SANITIZED
    GTEST_SKIP() << "sanitizers reserve far more address space than the limit";
#endif
    if (through_runner())
        GTEST_SKIP() << "the compatibility layer or emulator needs far more address space";
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path / "big.bid").c_str(), 0644), 0);
    // Only the header is sent. It announces 9999 rows of 1250 bytes, 12498750 in all, which is
    // more than the 10485760 bytes of address space allowed below.
    const pid_t writer = feed_fifo(dir.path / "big.bid", bid_header(9999, 9999));
    expect_message(run_tool(dir.path, {"big", "out"}, {.address_space = 10UL << 20}), no_memory, 1);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(snapshot(dir.path), (Snapshot{{"big.bid", "<special>"}}));
}

TEST(OutputKinds, AcrossFileSystems)
{
    if (windows_target() || !fs::is_directory("/dev/shm"))
        GTEST_SKIP() << "needs a memory file system at /dev/shm";
    TempDir dir;
    // mkdtemp replaces the six X in place, so the name must be a writable string and is valid only
    // after the call.
    std::string other = "/dev/shm/pelcrop-test-XXXXXX";
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    const std::vector<std::string> rows(300, std::string(1250, '\x5a'));
    write_file(dir.path / "in.bid", bid_file(9999, rows));
    // A rename cannot cross file systems, so a temporary made beside the input could not become
    // this output; it has to be made where the output goes.
    const RunResult r = run_tool(dir.path, {"in", other + "/out", "2", "w"});
    // 9999 pixels are 1249 full bytes and 7 more bits, so the lowest bit of the last byte is
    // padding and stays clear even in a set row: 0xfe.
    const std::string set = std::string(1249, '\xff') + "\xfe";
    const std::vector<std::string> margins(2, set);
    std::string want = bid_header(9999, 304) + margins[0] + margins[1];
    for (const auto& row : rows)
        want += row;
    want += margins[0] + margins[1];
    expect_message(r, "", 0);
    EXPECT_EQ(read_file(other + "/out.bid"), want);
    // This directory is not a TempDir, so it is removed by hand.
    fs::remove_all(other);
}

TEST(Permissions, ANewOutputGetsTheUmasksBitsAReplacedOneKeepsItsOwn)
{
    if (windows_target())
        GTEST_SKIP() << "Windows files have no permission bits";
    TempDir dir;
    write_file(dir.path / "in.bid", sample());
    write_file(dir.path / "kept.bid", "old content");
    fs::permissions(dir.path / "kept.bid", fs::perms::owner_read | fs::perms::owner_write);
    // A new file asks for 0666, and the mask 027 leaves 0640: read and write for the owner, read
    // for the group.
    expect_message(run_tool(dir.path, {"in", "new"}, {.umask = 027}), "", 0);
    // With a mask of 0 a newly made file would be open to everyone, so a replacement that failed
    // to take over the old 0600 would be plain to see.
    expect_message(run_tool(dir.path, {"in", "kept"}, {.umask = 0}), "", 0);
    using P = fs::perms;
    EXPECT_EQ(fs::status(dir.path / "new.bid").permissions(),
              P::owner_read | P::owner_write | P::group_read);
    EXPECT_EQ(fs::status(dir.path / "kept.bid").permissions(), P::owner_read | P::owner_write);
    EXPECT_EQ(read_file(dir.path / "kept.bid"), bid_header(20, 3) + band);
}

// No new file can be made in the directory, but the existing output may be
// written: it is written directly, as "wb" would.
TEST(Permissions, AnExistingOutputInADirectoryThatBarsNewFiles)
{
    if (windows_target())
        GTEST_SKIP() << "a Windows directory has no permission that bars new files";
    TempDir dir;
    fs::permissions(dir.path, fs::perms::all);
    write_file(dir.path / "in.bid", sample());
    write_file(dir.path / "out.bid", "old content");
    fs::permissions(dir.path / "out.bid", fs::perms::all);
    // Mode 0711: other users may pass through to names they know but may not create any. The run
    // is unprivileged because permission bits do not hold root back.
    fs::permissions(dir.path,
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const RunResult r = run_tool(dir.path, {"in", "out"}, {.unprivileged = true});
    expect_message(r, "", 0);
    EXPECT_EQ(snapshot(dir.path),
              (Snapshot{{"in.bid", sample()}, {"out.bid", bid_header(20, 3) + band}}));
}

// Each run writes its own temporary and renames it: the last rename wins,
// whole, and nothing else remains.
TEST(Concurrency, RunsWritingOneNameLeaveOneWholeResult)
{
    std::set<std::string> results;
    TempDir dir;
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "in" + std::to_string(i) + ".bid";
        // Each input has its own height, from 200 to 550 rows, and its own byte, which is never
        // zero. Nothing is trimmed, so each result equals its input, and a mixture of two runs
        // matches none of them.
        const std::vector<std::string> rows(200 + 50 * i,
                                            std::string(100, static_cast<char>(i + 1)));
        write_file(dir.path / name, bid_file(800, rows));
        results.insert(bid_file(800, rows));
        runs.push_back({name, "out"});
    }
    const Snapshot inputs = snapshot(dir.path);
    // The first round creates the output, and the later ones replace the file left by the round
    // before.
    for (int round = 0; round < 5; ++round) {
        for (const RunResult& r : run_tools_at_once(dir.path, runs))
            expect_message(r, "", 0);
        Snapshot files = snapshot(dir.path);
        // Checked first because the lookup by index below would insert an empty entry for a
        // missing name.
        ASSERT_EQ(files.count("out.bid"), 1U);
        EXPECT_EQ(results.count(files["out.bid"]), 1U) << "round " << round;
        // With the output taken out, the rest must equal the inputs, so a leftover temporary is
        // found here.
        files.erase("out.bid");
        EXPECT_EQ(files, inputs) << "round " << round;
    }
}

// A batch as users run it: thousands of small files trimmed in place by
// xargs on every core, each checked against its own expected bytes.
TEST(Stress, ThousandsOfFilesInPlaceOnAllCores)
{
    if (windows_target())
        GTEST_SKIP() << "thousands of starts of the compatibility layer take minutes";
    TempDir dir;
    // A fixed seed gives the same 3000 files on each run, so a failure can be repeated.
    std::mt19937 rng(2026);
    std::map<std::string, std::string> want;
    const int files = 3000;
    for (int i = 0; i < files; ++i) {
        const int width = 1 + static_cast<int>(rng() % 200);
        const std::size_t bpr = static_cast<std::size_t>((width + 7) / 8);
        const int above = static_cast<int>(rng() % 5);
        const int kept = 1 + static_cast<int>(rng() % 20);
        const int below = static_cast<int>(rng() % 5);
        std::vector<std::string> rows(static_cast<std::size_t>(above), std::string(bpr, '\0'));
        std::vector<std::string> band_rows;
        for (int r = 0; r < kept; ++r) {
            std::string row(bpr, '\0');
            // One byte from 1 to 255 makes each kept row non-blank, so the band starts and ends
            // exactly where band_rows does. The set bits may lie in the padding: at width 1 the
            // value 1 sets no pixel, and the row is still expected to stay.
            row[rng() % bpr] = static_cast<char>(1 + rng() % 255);
            band_rows.push_back(row);
        }
        rows.insert(rows.end(), band_rows.begin(), band_rows.end());
        rows.insert(rows.end(), static_cast<std::size_t>(below), std::string(bpr, '\0'));
        const std::string name = "f" + std::to_string(i) + ".bid";
        write_file(dir.path / name, bid_file(width, rows));
        want[name] = bid_file(width, band_rows);
    }
    std::string command;
    // The quotes keep a word with spaces whole for the shell; a word may not contain a single
    // quote itself.
    for (const std::string& word : tool_command())
        command += "'" + word + "' ";
    // hardware_concurrency may return 0 when the number is unknown, and xargs takes -P 0 as no
    // limit; the lower bound of 2 also keeps some runs in parallel.
    const unsigned cores = std::max(2U, std::thread::hardware_concurrency());
    // Each name is passed twice, as input and as output. ls sorts, so it has read the whole
    // directory before xargs receives the first name, and no temporary of a run gets into the
    // list.
    const std::string script = "cd '" + dir.path.string() + "' && ls | xargs -P " +
                               std::to_string(cores) + " -I{} " + command + "{} {}";
    // A pipeline ends with the status of its last command, and xargs returns non-zero if any of
    // its runs failed, so this one check covers all the files.
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(snapshot(dir.path), want);
}

}  // namespace
}  // namespace pelcrop::test
