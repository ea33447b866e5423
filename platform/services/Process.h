#pragma once
// Helper programs the desktop hand-offs run (xclip, xdg-email, xdg-mime): found on PATH,
// started without a shell (the arguments go to the program as they are), given their input on
// a pipe, their output read up to a cap, and ended when they pass their time limit.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace services {

struct ProcessResult {
    int status = -1;            // the exit status; -1 when it could not run or was ended
    std::vector<uint8_t> out;   // standard output, up to the cap
    bool truncated = false;     // more output than the cap
    bool timedOut = false;
};

// Whether the program is an executable on PATH.
bool programOnPath(const std::string& name);

// Runs argv[0] (looked up on PATH) with the arguments, writes input to its standard input and
// closes it, reads its standard output up to outCap bytes and waits for its end, at most
// timeLimit seconds (then it is killed). Standard error is dropped, and so is standard output
// with a cap of 0.
ProcessResult runProcess(const std::vector<std::string>& argv, std::span<const uint8_t> input = {},
                         size_t outCap = size_t(1) << 20, double timeLimit = 5);

// Starts argv[0] detached (its own session, no child of ours left behind); whether it started.
bool startDetached(const std::vector<std::string>& argv);

}  // namespace services
