// Runs a program without a shell and collects what it writes to standard output.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tarnwick::test {

struct ProgramResult {
    int exitCode = -1;  // -1 when the program could not be started or did not exit normally
    int signal = 0;     // the signal that ended the program, if one did
    std::string output;
};

// arguments[0] is the program, looked up on PATH. Standard error is passed through.
ProgramResult RunProgram(const std::vector<std::string>& arguments);

// The same, and meanwhile whileRunning runs on a thread of its own with the program's process id.
// The program is waited for only after whileRunning returns, so its id stays its own till then
// (whileRunning may signal it). With input, the program's standard input is that file, opened for
// reading; otherwise it is the caller's.
ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::function<void(pid_t)>& whileRunning,
                         const std::string& input = "");

}  // namespace tarnwick::test
