#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "source/minigames/grid_match3/EMatch3.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/ScriptHarness.h"

namespace {

const std::filesystem::path DEMO_DATA =
    std::filesystem::path(VY_FIXTURES_DIR).parent_path().parent_path() / "demo" / "data";

TEST(DemoScripts, EveryScriptOfTheDemoParsesWithoutErrors) {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DEMO_DATA)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".script")
            continue;
        files++;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        ScriptHarness harness;
        // The grid match-three scene registers its board commands when it is made, before its
        // script is read, as the arcade's tide pool is.
        NSMatch3::registerBoardCommands();
        std::string name = entry.path().stem().string();
        harness.parse(text.str(), name.c_str());
        EXPECT_EQ(harness.messageText(), "") << entry.path();
        EXPECT_GT(harness.context()->topLevelBlock.commands.count(), 0) << entry.path();
    }
    EXPECT_GE(files, 3);
}

}  // namespace
