#pragma once

// Runs a program with given arguments and standard input, and collects its
// exit status and output, killing it when it does not finish in time.

#include <chrono>
#include <string>
#include <vector>

namespace vortelle::test {

struct TProcessResult {
    int ExitCode = -1; // -1 when it did not exit normally
    bool TimedOut = false;
    std::string Out;
    std::string Err;
};

// Extra environment entries ("NAME=value") are added to the current ones.
TProcessResult RunProcess(const std::vector<std::string>& Args, const std::string& Input = {},
                          std::chrono::milliseconds Timeout = std::chrono::seconds(20),
                          const std::vector<std::string>& Environment = {});

} // namespace vortelle::test
