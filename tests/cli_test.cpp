// The built binary, run on real files in a fresh directory: standard error
// byte for byte, the exit status, an empty standard output, and every file
// in the directory afterwards.
#include "cli_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace pelcrop::test {
namespace {
namespace fs = std::filesystem;

// One run of the tool and what it must leave behind. An empty output, written {} in the table,
// stands for a run that may change nothing, whatever its status; otherwise the named file must
// hold exactly these bytes and all else must stay as it was.
struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // the bytes of in.bid
    std::string err;
    int status;
    std::optional<std::string> output;  // out.bid afterwards; none: nothing may change
    // Names both the old file put in place beforehand and the file expected afterwards, so the two
    // cannot drift apart. As the last member with a default, it can be left out of a table row;
    // "names as given" sets it to out.x.
    std::string output_name = "out.bid";
};

// Runs one case in a directory of its own. The expected files are a snapshot taken before the run
// with at most one entry changed, so a stray temporary, a touched input or a lost old output all
// show up as a difference.
void expect_run(const CliCase& c, bool output_exists)
{
    TempDir dir;
    write_file(dir.path / "in.bid", c.input);
    if (output_exists)
        write_file(dir.path / c.output_name, "old content");
    // Taken after the input and the old output are written and before the tool starts; taken any
    // later it would include the tool's own changes and prove nothing.
    auto want = snapshot(dir.path);
    if (c.output)
        want[c.output_name] = *c.output;
    const RunResult r = run_tool(dir.path, c.args);
    const std::string what = std::string(c.name) + (output_exists ? " (output existed)" : "");
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.err, on_platform(c.err)) << what << "\n" << hex_diff(on_platform(c.err), r.err);
    EXPECT_EQ(r.out, "") << what;
    const auto got = snapshot(dir.path);
    // The loop below walks only the wanted names, so an extra file is caught by this count alone.
    // An equal count together with every wanted name found means the two sets of names are the
    // same.
    EXPECT_EQ(got.size(), want.size()) << what << ": files created or removed";
    for (const auto& [name, bytes] : want) {
        const auto it = got.find(name);
        // Has to be an ASSERT, since the next line reads through the iterator. It returns from
        // this function only, so the table goes on with its next run.
        ASSERT_NE(it, got.end()) << what << ": " << name << " is gone";
        EXPECT_EQ(it->second, bytes) << what << ": " << name << "\n" << hex_diff(bytes, it->second);
    }
}

TEST(CommandLine, Table)
{
    // The header is 32 bytes long, and 31 of them are the fewest the tool accepts: the table runs
    // this string as a valid file without rows and the same string cut to 30 bytes as a refused
    // one.
    const std::string header31 = bid_header(20, 2).substr(0, 31);
    // Built by count, because a plain "\0" literal would convert to an empty string.
    const std::string zero1(1, '\0');
    // Differs from the standard form in three places: zeros before the width, X in place of x, and
    // a NUL as the last byte. The NUL is appended on its own because conversion from a literal
    // stops at the first NUL.
    std::string odd_header = "0064X   1 Bit Image Data     \r\n";
    odd_header += '\0';
    // The sample has ten rows, with set bits in rows 3 and 5, so trimming leaves a band of three.
    // A count n adds n rows at each end, or takes them away when negative: -1 leaves 3 - 2 = 1
    // row, -2 would leave -1 and is refused, and -4 in mode B leaves 10 - 8 = 2. The count wraps
    // at 16 bits, so 65535 acts as -1. The height may reach 9999: 9997 + 2 fits, 9998 + 2 does
    // not, and 32767 asks for 3 + 65534 = 65537.
    const std::vector<CliCase> cases = {
        {"no arguments", {}, sample(), usage, 1, {}},
        {"one argument", {"in"}, sample(), usage, 1, {}},
        {"missing input", {"nope", "out"}, sample(), not_found("nope.bid"), 1, {}},
        {"empty input", {"in", "out"}, "", not_bid("in.bid"), 1, {}},
        {"30 bytes", {"in", "out"}, header31.substr(0, 30), not_bid("in.bid"), 1, {}},
        {"bad signature",
         {"in.bid", "out"},
         "  20x   1 Bit Image Data    \r\n\x1A" + blank3,
         not_bid("in.bid"),
         1,
         {}},
        {"width 0", {"in", "out"}, bid_header(0, 3), no_memory, 1, {}},
        {"height 0", {"in", "out"}, bid_header(8, 0), no_memory, 1, {}},
        {"both negative", {"in", "out"}, bid_header(-8, -999), no_memory, 1, {}},
        {"negative height", {"in", "out"}, bid_header(5, -1), no_memory, 1, {}},
        {"31 bytes: rows are zero",
         {"in", "out"},
         header31,
         "",
         0,
         bid_header(20, 2) + blank3 + blank3},
        {"trims top and bottom", {"in", "out"}, sample(), "", 0, bid_header(20, 3) + band},
        {"names as given", {"in.bid", "out.x"}, sample(), "", 0, bid_header(20, 3) + band, "out.x"},
        {"header rewritten in the standard form",
         {"in", "out"},
         odd_header + std::string("\0\0\0\0\0\0\0\x01", 8),
         "",
         0,
         bid_header(64, 1) + std::string("\0\0\0\0\0\0\0\x01", 8)},
        {"short file",
         {"in", "out"},
         bid_header(20, 4) + std::string("\0\0\0\x01", 4),
         "",
         0,
         bid_header(20, 1) + std::string("\x01\0\0", 3)},
        {"bytes after the rows ignored",
         {"in", "out"},
         bid_header(8, 2) + "\x10\x20junk",
         "",
         0,
         bid_header(8, 2) + "\x10\x20"},
        {"CR, LF and Ctrl-Z bytes pass unchanged",
         {"in", "out", "1", "B"},
         bid_file(24, {"\r\n\x1a", "\x1a\r\n"}),
         "",
         0,
         bid_file(24, {std::string(3, '\0'), "\r\n\x1a", "\x1a\r\n", std::string(3, '\0')})},
        {"all blank is written whole",
         {"in", "out"},
         bid_file(8, {zero1, zero1}),
         "",
         0,
         bid_file(8, {zero1, zero1})},

        // Margins and cutting.
        {"margins, default mode",
         {"in", "out", "2"},
         sample(),
         "",
         0,
         bid_header(20, 7) + repeat(blank3, 2) + band + repeat(blank3, 2)},
        {"margins, mode W",
         {"in", "out", "2", "W"},
         bid_file(20, {blank3, row3, blank3}),
         "",
         0,
         bid_header(20, 7) + repeat(set3, 2) + blank3 + row3 + blank3 + repeat(set3, 2)},
        {"margins, mode b",
         {"in", "out", "2", "b"},
         sample(),
         "",
         0,
         bid_header(20, 14) + repeat(blank3, 2) + sample().substr(32) + repeat(blank3, 2)},
        {"margins on an all-blank image",
         {"in", "out", "3"},
         bid_file(20, {blank3, blank3}),
         "",
         0,
         bid_header(20, 8) + repeat(blank3, 8)},
        {"mode B, count 0: all rows", {"in", "out", "0", "B"}, sample(), "", 0, sample()},
        {"mode W, count 0: all rows", {"in", "out", "0", "w"}, sample(), "", 0, sample()},
        {"cut after trimming", {"in", "out", "-1"}, sample(), "", 0, bid_header(20, 1) + blank3},
        {"cut in mode B",
         {"in", "out", "-4", "B"},
         sample(),
         "",
         0,
         bid_header(20, 2) + blank3 + row5},
        {"cut to the last row",
         {"in", "out", "-1"},
         bid_file(20, {row3, blank3, row5}),
         "",
         0,
         bid_header(20, 1) + blank3},
        {"cut out of range", {"in", "out", "-2"}, sample(), out_of_range, 1, {}},
        {"cut of the most negative count",
         {"in", "out", "-32768", "B"},
         sample(),
         out_of_range,
         1,
         {}},
        {"cut by a wrapped count",
         {"in", "out", "65535"},
         bid_file(8, {"\1", "\2", "\3"}),
         "",
         0,
         bid_header(8, 1) + "\2"},
        {"W as the count", {"in", "out", "W"}, sample(), "", 0, bid_header(20, 3) + band},
        {"six arguments: no mode letter",
         {"in", "out", "1", "W", "x", "y"},
         sample(),
         "",
         0,
         bid_header(20, 5) + blank3 + band + blank3},
        {"empty mode argument",
         {"in", "out", "1", ""},
         sample(),
         "",
         0,
         bid_header(20, 5) + blank3 + band + blank3},
        {"only the first character",
         {"in", "out", "1", "wB"},
         bid_file(20, {blank3}),
         "",
         0,
         bid_header(20, 3) + set3 + blank3 + set3},
        {"a later B does not count",
         {"in", "out", "0", "xB"},
         sample(),
         "",
         0,
         bid_header(20, 3) + band},
        {"largest height that fits",
         {"in", "out", "1", "B"},
         bid_header(8, 9997),
         "",
         0,
         bid_header(8, 9999) + std::string(9999, '\0')},
        {"too high for the header",
         {"in", "out", "1", "B"},
         bid_header(8, 9998),
         "\n\tfile: out.bid cannot hold 10000 rows.\n",
         1,
         {}},
        {"largest count is too high",
         {"in", "out", "32767"},
         sample(),
         "\n\tfile: out.bid cannot hold 65537 rows.\n",
         1,
         {}},
    };
    for (const auto& c : cases) {
        expect_run(c, false);
        // The same case again with "old content" already under the output name: a refused run must
        // leave that file alone, and a successful one must replace all of it.
        expect_run(c, !c.output || c.status == 0);
    }
}

// Gives a test a directory of its own and short access to paths inside it.
struct Files {
    TempDir dir;
    fs::path at(const std::string& name) const { return dir.path / name; }
};

TEST(CommandLine, WindowsNamesWithBackslashesAndDriveLetters)
{
    if (!windows_target())
        GTEST_SKIP() << "names of a Windows build";
    TempDir dir;
    fs::create_directory(dir.path / "sub");
    write_file(dir.path / "sub" / "in.bid", sample());
    // The compatibility layer's drive Z: is the Unix root.
    std::string absolute = "Z:" + dir.path.string();
    // Leaves no forward slash in the name, so that /tmp/x, for example, reaches the tool as
    // Z:\tmp\x.
    std::replace(absolute.begin(), absolute.end(), '/', '\\');
    // Neither name has an extension, so the tool has to add .bid after the last backslash part.
    // The result is read back below through the Unix path, which shows that both spellings lead to
    // the same file.
    const RunResult r = run_tool(dir.path, {"sub\\in", absolute + "\\sub\\out", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.path / "sub" / "out.bid"), bid_header(20, 5) + blank3 + band + blank3);
    const RunResult missing = run_tool(dir.path, {"sub\\nope", "out"});
    // The message repeats the name with the backslash as typed, plus the added extension.
    EXPECT_EQ(missing.err, on_platform(not_found("sub\\nope.bid")));
}

TEST(CommandLine, LongNamesAreUsedWhole)
{
    Files f;
    // Each part of the path stays below the usual limit of 255 bytes for one name, 124 with the
    // extension, while the whole path is much longer. The system can therefore open it, and only a
    // cut inside the tool could make this run fail.
    const std::string sub(120, 'd');
    fs::create_directory(f.at(sub));
    write_file(f.at(sub) / (std::string(120, 'i') + ".bid"), sample());
    const std::string in = sub + "/" + std::string(120, 'i');  // 241 characters
    const std::string out = sub + "/" + std::string(120, 'o');
    const RunResult r = run_tool(f.dir.path, {in, out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(f.at(out + ".bid")), bid_header(20, 3) + band);

    // A name the system cannot open fails as any other, named in full.
    const std::string too_long(300, 'x');
    // A single part of 304 characters with the extension is more than common file systems take, so
    // the open itself fails.
    const RunResult missing = run_tool(f.dir.path, {too_long, "out"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, on_platform(not_found(too_long + ".bid")));
    // The input is the valid one from above, so the failure can only come from the output name.
    const RunResult uncreatable = run_tool(f.dir.path, {in, too_long});
    EXPECT_EQ(uncreatable.status, 1);
    EXPECT_EQ(uncreatable.err, on_platform(cannot_create(too_long + ".bid")));
}

TEST(CommandLine, DirectoryNamedAsInputIsNotFound)
{
    Files f;
    fs::create_directory(f.at("pics.d"));
    // The dot in the name keeps the tool from adding .bid, so it meets the directory itself. On
    // Linux a directory can be opened for reading and only the read fails, yet the message has to
    // be the one for a missing file.
    const RunResult r = run_tool(f.dir.path, {"pics.d", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, on_platform(not_found("pics.d")));
    EXPECT_FALSE(fs::exists(f.at("out.bid")));
}

TEST(CommandLine, OutputThatCannotBeCreated)
{
    // Two ways to fail: the parent directory does not exist, or the name itself belongs to a
    // directory.
    for (const std::string& out : {"missing/out", "existing.d"}) {
        Files f;
        write_file(f.at("in.bid"), sample());
        fs::create_directory(f.at("existing.d"));
        const auto before = snapshot(f.dir.path);
        const RunResult r = run_tool(f.dir.path, {"in", out});
        EXPECT_EQ(r.status, 1) << out;
        // Repeats the tool's naming rule for these two names: missing/out has no dot and becomes
        // missing/out.bid, while existing.d is used as it stands.
        const std::string name = out.find('.') == std::string::npos ? out + ".bid" : out;
        EXPECT_EQ(r.err, on_platform(cannot_create(name)));
        EXPECT_EQ(snapshot(f.dir.path), before) << out;
    }
}

TEST(CommandLine, InputAndOutputMayNameTheSameFile)
{
    // The last pair differs as text but names one file, so comparing the two arguments would not
    // be enough to notice it. The first element spells out its type because the element type of
    // the list cannot be deduced from bare braces.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"in", "in"}, {"in", "in.bid"}, {"in.bid", "./in.bid"}}) {
        Files f;
        write_file(f.at("in.bid"), sample());
        const RunResult r = run_tool(f.dir.path, args);
        EXPECT_EQ(r.status, 0) << args[1];
        EXPECT_EQ(r.err, "");
        // Compares the whole directory, so a temporary left beside the replaced file fails the
        // test too.
        EXPECT_EQ(snapshot(f.dir.path),
                  (std::map<std::string, std::string>{{"in.bid", bid_header(20, 3) + band}}));
    }
}

// The band has three rows and -2 asks for 3 - 4 = -1. The height must be checked before the output
// is opened for writing, or the refusal would come after the only copy of the image was emptied.
TEST(CommandLine, RefusedCutLeavesTheInputWhenItIsAlsoTheOutput)
{
    Files f;
    write_file(f.at("in.bid"), sample());
    const RunResult r = run_tool(f.dir.path, {"in", "in", "-2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, on_platform(out_of_range));
    EXPECT_EQ(snapshot(f.dir.path), (std::map<std::string, std::string>{{"in.bid", sample()}}));
}

TEST(WriteFailure, FullDeviceIsReported)
{
    Files f;
    write_file(f.at("in.bid"), sample());
    // Each write to /dev/full fails with "no space left". The extra ./ puts a dot in the name;
    // without one the tool would add .bid and miss the device.
    const RunResult r = run_tool(f.dir.path, {"in", "/dev/./full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, on_platform(cannot_write("/dev/./full")));
    // Removing the output after a failed write is right for a regular file, but here it would
    // delete the device node when the tests run as root.
    EXPECT_TRUE(fs::exists("/dev/full"));
}

TEST(WriteFailure, FileSizeLimitLeavesNoPartialOutput)
{
    for (const bool existed : {false, true}) {
        Files f;
        write_file(f.at("in.bid"), large());
        if (existed)
            write_file(f.at("out.bid"), "old content");
        const auto before = snapshot(f.dir.path);
        // The image is about twice this limit, so the write fails partway, after some bytes have
        // already gone out.
        const RunResult r = run_tool(f.dir.path, {"in", "out"}, {.file_size = 100000});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, on_platform(cannot_write("out.bid")));
        // An existing output keeps what it held; a new one never appears.
        EXPECT_EQ(snapshot(f.dir.path), before) << existed;
    }
}

}  // namespace
}  // namespace pelcrop::test
