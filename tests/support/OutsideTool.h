// Optional outside programs that some tests compare with (ImageMagick). A test uses one only
// when the program found under its name is the real one, told by its version text; otherwise
// it skips with the reason, so that the tests pass on a machine without it (or with another
// program under the same name, such as GraphicsMagick or a small stand-in).
#pragma once

#include <string>

#include <gtest/gtest.h>

struct OutsideTool {
    std::string command;           // as the tests run it, e.g. "convert"
    std::string versionArguments;  // e.g. "-version"
    std::string versionStart;      // how the first line of the real one's version text starts
    std::string what;              // its name for messages, e.g. "ImageMagick's convert"
    std::string package;           // the Debian package that provides it
};

// Empty when the tool is installed and is the real one; otherwise why it cannot be used.
std::string outsideToolProblem(const OutsideTool& tool);

// ImageMagick's `convert`.
const OutsideTool& imageMagickConvert();

// Skips the calling test, with the reason, unless the tool can be used.
#define VY_SKIP_WITHOUT_OUTSIDE_TOOL(tool)                             \
    do {                                                               \
        const std::string vyOutsideProblem = outsideToolProblem(tool); \
        if (!vyOutsideProblem.empty())                                 \
            GTEST_SKIP() << vyOutsideProblem;                          \
    } while (0)
