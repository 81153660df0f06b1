// Runs qinghe-cli in the test's own process, with standard streams in memory.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace qinghe::cli {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// args without the program name; input is what standard input holds.
inline CliRun RunTool(std::vector<std::string> args, const std::string& input = {},
                      Progress progress = Progress::None) {
    args.insert(args.begin(), "qinghe-cli");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = RunCli(static_cast<int>(argv.size()), argv.data(), in, out, err, progress);
    return {status, out.str(), err.str()};
}

} // namespace qinghe::cli
