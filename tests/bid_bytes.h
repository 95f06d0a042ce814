// Builds .bid file contents for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pelcrop::test {

// The header exactly as the tool writes it.
inline std::string bid_header(int width, int height)
{
    char text[48];
    std::snprintf(text, sizeof text, "%4dx%4d Bit Image Data     \r\n\x1A", width, height);
    return {text, 32};
}

// A row of `bytes` bytes, all zero but for the given leading bytes.
inline std::string row(std::size_t bytes, std::initializer_list<int> lead = {})
{
    std::string r(bytes, '\0');
    std::size_t i = 0;
    for (int b : lead)
        r[i++] = static_cast<char>(b);
    return r;
}

// A file of `rows` laid out after a header for `width` and the row count.
inline std::string bid_file(int width, const std::vector<std::string>& rows)
{
    std::string f = bid_header(width, static_cast<int>(rows.size()));
    for (const auto& r : rows)
        f += r;
    return f;
}

inline std::string repeat(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

// Everything written to a stream so far, read back from its start.
inline std::string stream_contents(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += static_cast<char>(c);
    return s;
}

}  // namespace pelcrop::test
