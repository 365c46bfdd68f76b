// What the program says about its own command line instead of repairing: the usage line, the
// help, the version and the report of an unknown option.
#pragma once

#include "app/command_line.h"

// Prints the answer to a request other than Repair and gives the exit status: 0, or 2 for an
// unknown option, whose answer goes to standard error.
int AnswerCommandLine(const CommandLine& command);
