// Whole runs inside the test process, so that a test can step in through
// the run's hooks: faults in the reads and copies, a file changed between
// the plan and the copy, a signal while the temporary exists.
#pragma once

#include "tool/run.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pelcrop::test {

struct InProcess {
    int status = -1;
    std::string err;
};

inline InProcess run_here(const std::vector<std::string>& args, const RunHooks& hooks = {})
{
    std::vector<const char*> argv{"pelcrop"};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    std::FILE* err = std::tmpfile();
    InProcess r;
    r.status = run(argv, err, hooks);
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;)
        r.err += static_cast<char>(c);
    std::fclose(err);
    return r;
}

}  // namespace pelcrop::test
