#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "source/core/base/VyStringTable.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "tests/script/ScriptTestText.h"
#include "tests/support/ScriptHarness.h"

namespace {

// The listed rows: name, type letters ("-" for none), kind and handler class.
TEST(ScriptCommandTable, TheBaseTableHoldsExactlyTheListedRows) {
    ScriptHarness harness;
    std::ifstream in(std::string(VY_FIXTURES_DIR) + "/script/command_table.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int listed = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, types, handler;
        int kind = -1;
        fields >> name >> types >> kind >> handler;
        if (types == "-")
            types.clear();
        listed++;
        EInternedString interned = findInternedString(name.c_str());
        const VyScriptCommandDescription* row = findScriptCommand(interned);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->name, interned) << name;
        EXPECT_EQ(std::string(row->types), types) << name;
        EXPECT_EQ(row->kind, kind) << name;
        EXPECT_EQ(row->parameterCount, static_cast<int>(types.size())) << name;
        if (handler == "built") {
            EXPECT_NE(row->handler, nullptr) << name;
            EXPECT_NE(row->handler, &scriptEmptyCommand) << name;
            EXPECT_NE(row->handler, &scriptCommandNotAvailable) << name;
            continue;
        }
        VyScriptCommandHandler expected = handler == "none"    ? nullptr
                                          : handler == "empty" ? &scriptEmptyCommand
                                                               : &scriptCommandNotAvailable;
        EXPECT_EQ(row->handler, expected) << name << " " << handler;
    }
    int registered = 0;
    for (const VyScriptCommandDescription* row = baseScriptCommandTable(); row->name[0]; row++)
        registered++;
    EXPECT_EQ(listed, 294);
    EXPECT_EQ(registered, listed);
    EXPECT_EQ(scriptCommandTables()[0], baseScriptCommandTable());
}

TEST(ScriptCommandTable, LookupsCompareInternedPointersAndTheBaseTableWins) {
    ScriptHarness harness;
    // A word in the string table that names no row.
    EXPECT_EQ(findScriptCommand(harness.intern("door_element")), nullptr);
    EXPECT_EQ(findScriptCommand(nullptr), nullptr);
    // An equal text at another address is not the row's name.
    char copy[] = "show";
    EXPECT_EQ(findScriptCommand(copy), nullptr);

    static VyScriptCommandDescription extra[] = {
        {SCRIPT_COMMAND_ORDINARY, "show", "ee", scriptEmptyCommand, 0},
        {SCRIPT_COMMAND_ORDINARY, "m3_only", "*", scriptEmptyCommand, 0},
        {0, "", "", nullptr, 0},
    };
    extra[0].name = findInternedString("show");
    extra[1].name = harness.intern("m3_only");
    countScriptCommandParameters(extra);
    EArray<VyScriptCommandDescription*>& tables = scriptCommandTables();
    tables.append(extra);
    const VyScriptCommandDescription* show = findScriptCommand(findInternedString("show"));
    const VyScriptCommandDescription* added = findScriptCommand(findInternedString("m3_only"));
    tables.remove(extra);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(std::string(show->types), "e");
    EXPECT_EQ(added, &extra[1]);
    EXPECT_EQ(added->parameterCount, 1);
    // Registering again changes nothing.
    registerScriptCommands();
    EXPECT_EQ(tables.count(), 1);
}

TEST(ScriptCommandTable, CommandsOfLaterFamiliesReportThatTheyAreNotAvailable) {
    ScriptHarness harness;
    harness.parse("particles door\ncall_stack\nsave_soundtrack");
    VyScriptContext* context = harness.context();
    for (VyScriptCommand* command : context->topLevelBlock.commands)
        context->runCommand(command);
    EXPECT_EQ(harness.messageText(), "Error: particles: not available yet\nError: save_soundtrack: not available yet\n");
    EXPECT_TRUE(harness.content()->scriptError);
    EXPECT_EQ(context->currentCommand, nullptr);
}

}  // namespace
