// Nothing lost: replacing a file in place under faults, and the files left
// behind by every failure.
#include "cli_fixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace pelcrop::test {
namespace {
namespace fs = std::filesystem;

using Snapshot = std::map<std::string, std::string>;

// What the tests here expect once sample() is trimmed: three rows of 20 pixels, each (20 + 7) / 8
// = 3 bytes long.
const std::string trimmed = bid_header(20, 3) + band;

struct Run {
    std::vector<std::string> args;
    std::string err;
    int status;
};

// args[1] labels a failed status, so args needs at least two entries. The wanted error text goes
// through on_platform before it is compared, and r.out has to be empty on success as on failure.
void expect(const RunResult& r, const Run& want)
{
    EXPECT_EQ(r.status, want.status) << want.args[1];
    EXPECT_EQ(r.err, on_platform(want.err)) << hex_diff(on_platform(want.err), r.err);
    EXPECT_EQ(r.out, "");
}

TEST(InPlace, FileSizeLimitHalfWayKeepsTheOriginal)
{
    TempDir dir;
    write_file(dir.path / "in.bid", large());
    const RunResult r = run_tool(dir.path, {"in", "in", "1"}, {.file_size = 100000});
    expect(r, {{"in", "in"}, cannot_write("in.bid"), 1});
    // The snapshot must hold in.bid and nothing else, so a half-written new file left in the
    // directory fails the test just as a damaged original does.
    EXPECT_EQ(snapshot(dir.path), (Snapshot{{"in.bid", large()}}));
}

TEST(InPlace, ThroughASymbolicLinkTheLinkStays)
{
    if (windows_target())
        GTEST_SKIP() << "the compatibility layer shows Unix links to Windows as plain files";
    TempDir dir;
    fs::create_directory(dir.path / "sub");
    write_file(dir.path / "sub" / "real.bid", sample());
    // The target is relative, so it resolves from the directory that holds the link. Had the tool
    // replaced the link itself, the snapshot would show link.bid as a plain file instead of an
    // arrow.
    fs::create_symlink("sub/real.bid", dir.path / "link.bid");
    const RunResult r = run_tool(dir.path, {"sub/real.bid", "link"});
    expect(r, {{"sub/real.bid", "link"}, "", 0});
    EXPECT_EQ(
        snapshot(dir.path),
        (Snapshot{{"sub", "<dir>"}, {"sub/real.bid", trimmed}, {"link.bid", "-> sub/real.bid"}}));
}

TEST(InPlace, ThroughAHardLinkOnlyThatNameChanges)
{
    TempDir dir;
    write_file(dir.path / "in.bid", sample());
    fs::create_hard_link(dir.path / "in.bid", dir.path / "hard.bid");
    const RunResult r = run_tool(dir.path, {"in", "hard"});
    expect(r, {{"in", "hard"}, "", 0});
    // Both names start as one file. in.bid can keep the old bytes only if hard.bid now names a new
    // file; writing into the existing one would change both.
    EXPECT_EQ(snapshot(dir.path), (Snapshot{{"in.bid", sample()}, {"hard.bid", trimmed}}));
}

TEST(InPlace, PermissionBitsAreKept)
{
    if (windows_target())
        GTEST_SKIP() << "Windows files have no permission bits, only the read-only attribute";
    TempDir dir;
    write_file(dir.path / "in.bid", sample());
    // Mode 0640 differs from 0644, the usual mode of a new file, and from the 0600 of mkstemp, so
    // a replacement that did not take over the old bits would show.
    fs::permissions(dir.path / "in.bid",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const RunResult r = run_tool(dir.path, {"in", "in.bid", "0"});
    expect(r, {{"in", "in.bid"}, "", 0});
    EXPECT_EQ(fs::status(dir.path / "in.bid").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(snapshot(dir.path), (Snapshot{{"in.bid", trimmed}}));
}

// Root may write anything, so these run as an ordinary user. On Windows the
// read-only attribute bars every user, so there they run as they are.
struct Unprivileged : TempDir {
    Unprivileged() { fs::permissions(path, fs::perms::all); }
};

TEST(InPlace, ReadOnlyFileIsRefusedAndUntouched)
{
    for (const std::string& out : {"in", "out"}) {
        Unprivileged dir;
        write_file(dir.path / "in.bid", sample());
        write_file(dir.path / "out.bid", "old content");
        for (const char* f : {"in.bid", "out.bid"})
            fs::permissions(dir.path / f,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const Snapshot before = snapshot(dir.path);
        // The directory stays writable, and on Unix that is enough to rename a new file over a
        // read-only one, so the refusal has to come from the file's own mode.
        const RunResult r = run_tool(dir.path, {"in", out}, {.unprivileged = !windows_target()});
        expect(r, {{"in", out}, cannot_create(out + ".bid"), 1});
        EXPECT_EQ(snapshot(dir.path), before);
    }
}

TEST(InPlace, NoRoomForANewFileBesideItIsRefused)
{
    if (windows_target())
        GTEST_SKIP() << "a Windows directory has no permission that bars new files";
    Unprivileged dir;
    write_file(dir.path / "in.bid", sample());
    // With the file itself open to all, only the missing write permission on the directory can
    // cause the refusal.
    fs::permissions(dir.path / "in.bid", fs::perms::all);
    fs::permissions(dir.path,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const RunResult r = run_tool(dir.path, {"in", "in"}, {.unprivileged = true});
    expect(r, {{"in", "in"}, cannot_create("in.bid"), 1});
    EXPECT_EQ(snapshot(dir.path), (Snapshot{{"in.bid", sample()}}));
}

// A regular input is read where the rows decide, never held whole, so the
// largest image needs no image-sized memory.
TEST(Memory, LargestImageUnderAnAddressSpaceLimit)
{
#ifdef PELCROP_SANITIZED
    GTEST_SKIP() << "sanitizers reserve far more address space than the limit";
#endif
    if (through_runner())
        GTEST_SKIP() << "the compatibility layer or emulator needs far more address space";
    TempDir dir;
    write_file(dir.path / "big.bid", bid_header(9999, 9999));
    write_file(dir.path / "out.bid", "old content");
    // The rows come to 9999 * 1250 = 12,498,750 bytes, more than the 10 MiB (10,485,760 bytes)
    // allowed. big.bid is a bare header, so its rows read as zeros and, with no set row to trim
    // to, are written in full.
    const RunResult r = run_tool(dir.path, {"big", "out"}, {.address_space = 10UL << 20});
    expect(r, {{"big", "out"}, "", 0});
    EXPECT_EQ(snapshot(dir.path),
              (Snapshot{{"big.bid", bid_header(9999, 9999)},
                        {"out.bid", bid_header(9999, 9999) + std::string(9999 * 1250, '\0')}}));
}

}  // namespace
}  // namespace pelcrop::test
