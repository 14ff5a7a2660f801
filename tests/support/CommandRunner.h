// Running tools and shell commands from the tests.
#pragma once

#include <string>

struct CommandResult {
    int exitCode = -1;   // -1: ended by a signal
    std::string output;  // standard output and error together
};

// Runs a shell command line (arguments already quoted), capturing standard output and error.
CommandResult runCommand(const std::string& command);

// The text as one single-quoted shell word.
std::string shellQuoted(const std::string& text);
