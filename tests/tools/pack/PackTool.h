#pragma once

#include <string>

#include "tests/support/CommandRunner.h"

// The pack tool the build made, and a command line running it with the given arguments.
inline const std::string PACK_TOOL = std::string(VY_TOOLS_BIN_DIR) + "/pack/pack";
inline std::string tool(const std::string& arguments) {
    return shellQuoted(PACK_TOOL) + " " + arguments;
}
