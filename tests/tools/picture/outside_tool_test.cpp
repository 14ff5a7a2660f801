// The check that an optional outside tool is the real one: a program of the same name that
// is something else (a stand-in that even mentions the real one, or GraphicsMagick) is not.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/OutsideTool.h"
#include "tests/support/ScratchFolder.h"

TEST(OutsideTool, OnlyTheRealProgramIsUsed) {
    ScratchFolder folder;
    const struct {
        const char* name;
        const char* script;
        bool usable;
    } cases[] = {
        {"real", "echo 'Version: ImageMagick 6.9.11-60 Q16 x86_64'; echo 'Copyright: (C)'", true},
        {"stand-in", "echo 'convert: ImageMagick is not installed here'; exit 1", false},
        {"stand-in-ok", "echo 'a stand-in for ImageMagick'", false},
        {"graphicsmagick", "echo 'GraphicsMagick 1.4 2020-01-01 Q16'", false},
        {"fails", "echo 'Version: ImageMagick 7.1.0'; exit 1", false},
    };
    for (const auto& c : cases) {
        const std::string path = folder.at(c.name);
        folder.writeFile(c.name, std::string("#!/bin/sh\n") + c.script + "\n");
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
        OutsideTool tool = imageMagickConvert();
        tool.command = path;
        const std::string problem = outsideToolProblem(tool);
        EXPECT_EQ(problem.empty(), c.usable) << c.name << ": " << problem;
        if (!c.usable) {
            EXPECT_NE(problem.find("apt-get install imagemagick"), std::string::npos) << problem;
        }
    }
    OutsideTool missing = imageMagickConvert();
    missing.command = folder.at("none");
    EXPECT_NE(outsideToolProblem(missing).find("is not installed"), std::string::npos);
}
