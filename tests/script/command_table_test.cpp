#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "source/core/base/VyStringTable.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "tests/script/ScriptTestText.h"
#include "tests/support/ScriptHarness.h"

namespace {

// The listed rows, in order: line i is row i of the base table and command id i, with its
// name, type letters ("-" for none), kind and handler class.
TEST(ScriptCommandTable, TheBaseTableHoldsExactlyTheListedRowsInOrder) {
    ScriptHarness harness;
    std::ifstream in(std::string(VY_FIXTURES_DIR) + "/script/command_table.txt");
    ASSERT_TRUE(in.good());
    const VyScriptCommandDescription* table = baseScriptCommandTable();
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
        ASSERT_LT(listed, SCRIPT_COMMAND_ID_COUNT) << name;
        const VyScriptCommandDescription* row = &table[listed];
        EXPECT_STREQ(scriptCommandWord(listed), name.c_str()) << "id " << listed;
        listed++;
        EInternedString interned = findInternedString(name.c_str());
        ASSERT_NE(interned, nullptr) << name;
        ASSERT_EQ(row->name, interned) << name << " is not row " << listed - 1;
        EXPECT_EQ(findScriptCommand(interned), row) << name;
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
    EXPECT_EQ(listed, 294);
    EXPECT_EQ(SCRIPT_COMMAND_ID_COUNT, listed);
    // The end row follows the last listed row.
    EXPECT_STREQ(table[SCRIPT_COMMAND_ID_COUNT].name, "");
    EXPECT_EQ(scriptCommandTables()[0], table);
}

// Every command id is filled by exactly one row of one family; the assembly tells which ids a
// family list leaves empty or fills twice.
TEST(ScriptCommandTable, TheAssemblyFindsMissingAndDoubledIds) {
    VyScriptCommandDescription table[SCRIPT_COMMAND_ID_COUNT + 1];
    VyScriptCommandAssembly whole(table);
    for (VyScriptCommandRegistration family : scriptCommandFamilies())
        family(whole);
    EXPECT_TRUE(whole.complete());
    EXPECT_TRUE(whole.missingIds().empty());
    EXPECT_TRUE(whole.doubledIds().empty());

    // A family list that gives "include" one row, "show" two and one row no id.
    static const VyScriptCommandRow rows[] = {
        {CMD_include, SCRIPT_COMMAND_INCLUDE, "x", scriptEmptyCommand},
        {CMD_show, SCRIPT_COMMAND_ORDINARY, "e", scriptEmptyCommand},
        {static_cast<EScriptCommandId>(SCRIPT_COMMAND_ID_COUNT), SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
        {CMD_show, SCRIPT_COMMAND_ORDINARY, "ee", scriptCommandNotAvailable},
    };
    VyScriptCommandAssembly faulty(table);
    faulty.add(rows);
    EXPECT_FALSE(faulty.complete());
    EXPECT_EQ(faulty.doubledIds(), std::vector<EScriptCommandId>{CMD_show});
    EXPECT_EQ(faulty.strayRows(), 1);
    const std::vector<EScriptCommandId> missing = faulty.missingIds();
    ASSERT_EQ(missing.size(), static_cast<size_t>(SCRIPT_COMMAND_ID_COUNT - 2));
    EXPECT_EQ(missing.front(), CMD_init);
    EXPECT_EQ(std::count(missing.begin(), missing.end(), CMD_show), 0);
    EXPECT_EQ(missing.back(), CMD_fb_friend_for_rave_id);
    // The rows are at their ids, the first row given for an id stays, the rest are empty.
    EXPECT_STREQ(table[CMD_include].name, "include");
    EXPECT_EQ(table[CMD_show].name, scriptCommandWord(CMD_show));
    EXPECT_STREQ(table[CMD_show].types, "e");
    EXPECT_EQ(table[CMD_init].name, nullptr);
    EXPECT_STREQ(table[SCRIPT_COMMAND_ID_COUNT].name, "");
    // A row that repeats one of the families' rows is found too.
    VyScriptCommandAssembly repeated(table);
    for (VyScriptCommandRegistration family : scriptCommandFamilies())
        family(repeated);
    repeated.add(&rows[1], 1);
    EXPECT_FALSE(repeated.complete());
    EXPECT_TRUE(repeated.missingIds().empty());
    EXPECT_EQ(repeated.doubledIds(), std::vector<EScriptCommandId>{CMD_show});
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

// The shared fallback of a command whose handler is not built reports it by the command's name
// and stops nothing else.
TEST(ScriptCommandTable, TheFallbackHandlerReportsThatTheCommandIsNotAvailable) {
    ScriptHarness harness;
    harness.parse("set_input_text door\ncall_stack\nclear_focus door");
    VyScriptContext* context = harness.context();
    for (VyScriptCommand* command : context->topLevelBlock.commands)
        if (command->description->name != findInternedString("call_stack"))
            scriptCommandNotAvailable(context, command);
    EXPECT_EQ(harness.messageText(),
              "Error: set_input_text: not available yet\nError: clear_focus: not available yet\n");
    EXPECT_TRUE(harness.content()->scriptError);
}

}  // namespace
