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
    std::string errors;  // standard error, when the run keeps it
};

// What becomes of a program's standard error: passed through to the test's own, or kept in the
// result.
enum class ErrorOutput { PassedThrough, Kept };

// arguments[0] is the program, looked up on PATH. Standard error is passed through.
ProgramResult RunProgram(const std::vector<std::string>& arguments);

// The same, and meanwhile whileRunning runs on a thread of its own with the program's process id.
// The program is waited for only after whileRunning returns, so its id stays its own till then
// (whileRunning may signal it). With input, the program's standard input is that file, opened for
// reading; otherwise it is the caller's.
ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::function<void(pid_t)>& whileRunning,
                         ErrorOutput errorOutput = ErrorOutput::PassedThrough,
                         const std::string& input = "");

// As RunProgram, keeping standard error in the result.
ProgramResult RunProgramKeepingErrors(const std::vector<std::string>& arguments);

}  // namespace tarnwick::test
