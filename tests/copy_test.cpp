// The kept band on its way from file to file, in whole runs inside this
// process: by the kernel and through the buffer, at every alignment, from
// files that end early or shrink between the plan and the copy, with reads
// that fail, and runs ended by a signal while their temporary exists.
#include "bid/rows_io.h"

#include "bid_bytes.h"
#include "in_process.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace pelcrop {
namespace {

namespace fs = std::filesystem;
using test::bid_header;
using test::read_file;
using test::snapshot;
using test::TempDir;
using test::write_file;

using Snapshot = std::map<std::string, std::string>;

// What the kernel moved, so that a test knows the fast path did the work.
std::uint64_t kernel_moved = 0;

CopyStep counted_copy(int in, std::uint64_t in_offset, int out, std::uint64_t len)
{
    const CopyStep step = sys_fast_copy(in, in_offset, out, len);
    kernel_moved += step.moved;
    return step;
}

struct Way {
    const char* name;
    RunHooks hooks;
};

std::vector<Way> ways()
{
    Way kernel{"kernel copy", {}};
    kernel.hooks.io.fast_copy = counted_copy;
    Way buffer{"buffer", {}};
    buffer.hooks.io.fast_copy = nullptr;
    return {kernel, buffer};
}

std::string random_rows(std::size_t bytes, std::mt19937& rng)
{
    std::string s(bytes, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() | 1U);  // no zero byte: every row holds a set bit
    return s;
}

// 1250 bytes a row: a band of 100 rows is more than the kernel copy's least.
constexpr int wide = 9999;
constexpr std::size_t bpr = 1250;

struct Band {
    int first;   // the first row with a set bit
    int height;  // rows with set bits
    int below;   // blank rows after them
};

std::string image_of(const Band& b, const std::string& rows)
{
    return bid_header(wide, b.first + b.height + b.below) + std::string(b.first * bpr, '\0') +
           rows + std::string(b.below * bpr, '\0');
}

struct Dir {
    TempDir tmp;
    std::string in = (tmp.path / "in.bid").string();
    std::string out = (tmp.path / "out.bid").string();
};

// Row 0 to 7 start at every place in a page, row 4 across its end; with
// margins the output's offset moves too.
TEST(BandCopy, EveryAlignmentByKernelAndByBuffer)
{
    std::mt19937 rng(9);
    for (const Way& way : ways()) {
        for (const int first : {0, 1, 2, 3, 4, 5, 6, 7, 13}) {
            for (const int n : {0, 1, 3}) {
                Dir d;
                const Band b{first, 100, 5};
                const std::string rows = random_rows(b.height * bpr, rng);
                write_file(d.in, image_of(b, rows));
                kernel_moved = 0;
                const test::InProcess r =
                    test::run_here({d.in, d.out, std::to_string(n)}, way.hooks);
                ASSERT_EQ(r.status, 0) << way.name << " " << first << " " << r.err;
                const std::string margin(n * bpr, '\0');
                const std::string want =
                    bid_header(wide, b.height + 2 * n) + margin + rows + margin;
                const std::string got = read_file(d.out).value_or("");
                EXPECT_EQ(got, want) << way.name << ", first row " << first << ", n " << n << "\n"
                                     << test::hex_diff(want, got);
                if (way.hooks.io.fast_copy != nullptr)
                    EXPECT_EQ(kernel_moved, rows.size()) << "first row " << first;
            }
        }
    }
}

// Mode B copies every row, so the file's end falls inside the band.
TEST(BandCopy, AFileThatEndsEarlyGivesZerosToTheAnnouncedHeight)
{
    std::mt19937 rng(10);
    const std::string rows = random_rows(200 * bpr, rng);
    const std::string whole = bid_header(wide, 200) + rows;
    for (const Way& way : ways()) {
        const std::size_t ends[] = {32, 33, 32 + 4096 - 1, 32 + 150 * bpr + 7, whole.size() - 1};
        for (const std::size_t keep : ends) {
            Dir d;
            write_file(d.in, whole.substr(0, keep));
            const test::InProcess r = test::run_here({d.in, d.out, "0", "B"}, way.hooks);
            ASSERT_EQ(r.status, 0) << way.name;
            const std::string want = whole.substr(0, keep) + std::string(whole.size() - keep, '\0');
            EXPECT_EQ(read_file(d.out), want) << way.name << ", " << keep << " bytes";
        }
    }
}

// The file ends inside the blank rows below the band: the search stops at
// the last row that is there, and the band is what it always was.
TEST(BandCopy, AFileThatEndsInsideTheBlankRowsBelow)
{
    std::mt19937 rng(11);
    const Band b{10, 80, 50};
    const std::string rows = random_rows(b.height * bpr, rng);
    const std::string whole = image_of(b, rows);
    Dir d;
    write_file(d.in, whole.substr(0, whole.size() - 30 * bpr - 3));
    const test::InProcess r = test::run_here({d.in, d.out});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(read_file(d.out), bid_header(wide, b.height) + rows);
}

// Another process shortens the input after the plan: the output still has
// the announced height, with zeros for the rows the file no longer has.
TEST(BandCopy, AnInputShortenedBetweenThePlanAndTheCopy)
{
    std::mt19937 rng(12);
    const Band b{3, 120, 4};
    const std::string rows = random_rows(b.height * bpr, rng);
    for (Way way : ways()) {
        for (const std::size_t cut : {std::size_t{0}, 32 + 3 * bpr + 70 * bpr + 11}) {
            Dir d;
            write_file(d.in, image_of(b, rows));
            struct Cut {
                std::string path;
                std::size_t size;
            } c{d.in, cut};
            way.hooks.context = &c;
            way.hooks.before_copy = [](void* context) {
                const auto* c = static_cast<Cut*>(context);
                fs::resize_file(c->path, c->size);
            };
            const test::InProcess r = test::run_here({d.in, d.out}, way.hooks);
            ASSERT_EQ(r.status, 0) << way.name << " " << r.err;
            const std::size_t band_start = 32 + b.first * bpr;
            const std::size_t kept = cut > band_start ? cut - band_start : 0;
            const std::string want = bid_header(wide, b.height) + rows.substr(0, kept) +
                                     std::string(rows.size() - kept, '\0');
            EXPECT_EQ(read_file(d.out), want) << way.name << ", cut at " << cut;
        }
    }
}

// A read that fails, first while the search reads, then while the band is
// copied through the buffer: the message names the input, and nothing of
// the run is left; an input replaced in place is as it was.
TEST(BandCopy, AReadErrorIsReportedAndLeavesNothing)
{
    std::mt19937 rng(13);
    const Band b{40, 150, 40};
    const std::string image = image_of(b, random_rows(b.height * bpr, rng));
    struct Fault {
        const char* name;
        std::uint64_t from;  // reads that touch [from, to) fail
        std::uint64_t to;
    };
    // The search reads the first page, then on from row 3; it never reads
    // rows 100 to 150, which only the copy needs.
    const Fault faults[] = {{"in the search", 32 + 3 * bpr, UINT64_MAX},
                            {"in the copy", 32 + 100 * bpr, 32 + 150 * bpr}};
    for (const Fault& f : faults) {
        for (const bool in_place : {false, true}) {
            Dir d;
            write_file(d.in, image);
            static Fault fault{};
            fault = f;
            RunHooks hooks;
            hooks.io.fast_copy = nullptr;
            hooks.io.read_at = [](int fd, std::uint8_t* buf, std::size_t len, std::uint64_t offset,
                                  std::size_t& got) {
                if (offset < fault.to && offset + len > fault.from)
                    return EIO;
                return sys_read_at(fd, buf, len, offset, got);
            };
            const std::string& out = in_place ? d.in : d.out;
            const test::InProcess r = test::run_here({d.in, out}, hooks);
            EXPECT_EQ(r.status, 1) << f.name;
            EXPECT_EQ(r.err, "\n\tfile: " + d.in + " cannot be read.\n") << f.name;
            EXPECT_EQ(snapshot(d.tmp.path), (Snapshot{{"in.bid", image}})) << f.name;
        }
    }
}

// SIGTERM or SIGINT while the temporary exists: it is removed, and the
// process ends by that signal, as its caller must see.
TEST(Signals, EndTheRunAndRemoveTheTemporary)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        for (const bool existed : {false, true}) {
            Dir d;
            write_file(d.in, test::bid_file(8, {"\1", "\2"}));
            if (existed)
                write_file(d.out, "old content");
            const Snapshot before = snapshot(d.tmp.path);
            const pid_t pid = ::fork();
            if (pid == 0) {
                static int raised = 0;
                raised = sig;
                RunHooks hooks;
                hooks.before_copy = [](void*) {
                    // The temporary must exist now; the signal ends the run here.
                    (void)std::raise(raised);
                };
                test::run_here({d.in, d.out}, hooks);
                ::_exit(0);
            }
            int wstatus = 0;
            ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(wstatus)) << sig;
            EXPECT_EQ(WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0, sig);
            EXPECT_EQ(snapshot(d.tmp.path), before) << sig << (existed ? " over a file" : "");
        }
    }
}

// The seam above stands where the temporary exists: prove that it does.
TEST(Signals, TheTemporaryExistsWhenTheHookRuns)
{
    Dir d;
    write_file(d.in, test::bid_file(8, {"\1"}));
    static const fs::path* dir = nullptr;
    static int entries = 0;
    dir = &d.tmp.path;
    RunHooks hooks;
    hooks.before_copy = [](void*) {
        entries =
            static_cast<int>(std::distance(fs::directory_iterator(*dir), fs::directory_iterator()));
    };
    ASSERT_EQ(test::run_here({d.in, d.out}, hooks).status, 0);
    EXPECT_EQ(entries, 2);  // the input and the temporary
}

}  // namespace
}  // namespace pelcrop
