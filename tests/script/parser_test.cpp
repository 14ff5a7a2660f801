#include <gtest/gtest.h>

#include <map>
#include <string>

#include "source/script/VyScriptContext.h"
#include "tests/script/ScriptTestText.h"
#include "tests/support/ScriptHarness.h"

namespace {

class ParserTest : public ::testing::Test {
protected:
    std::string parse(const std::string& text) {
        harness.parse(text);
        return describeBlock(&harness.context()->topLevelBlock);
    }
    ScriptHarness harness;
};

TEST_F(ParserTest, StatementsFillTheRowSlotsInLetterOrder) {
    struct Case {
        const char* text;
        const char* parsed;
    };
    const Case cases[] = {
        // One-line if/else: the row "*x*bxb" in slots 0 to 5.
        {"if #a = 1 { show x } else { hide y }", "if(#a,=,1,{show(x)},else,{hide(y)})"},
        // A second block skips the "x" letter before its "b".
        {"if #a = 1 { } { }", "if(#a,=,1,{},-,{})"},
        // A block before any word goes to the first "b": the "*" letter stays empty.
        {"after { show x }", "after(-,{show(x)})"},
        // "X" letters keep literal texts; the body takes the "B" slot.
        {"fun f a b { }", "fun(f,'a','b',-,-,-,-,-,-,{})"},
        // A word that names a command is just a word in parameter position.
        {"show hide", "show(hide)"},
        // Braces written against words are tokens of their own; "}" ends the block.
        {"while #a > 0 {show x}", "while(#a,>,0,{show(x)})"},
        // A comment ends the statement; the next line starts a new one.
        {"show a ; hide b\nhide c", "show(a) hide(c)"},
        {"; only a comment\n\n   \nshow a", "show(a)"},
        // "?" and "on_completed" are dropped without a message, blocks and all.
        {"? x { show y }\non_completed { show z }\nshow a", "show(a)"},
        {"task t $e { on_click { show x } }", "task(t,$e,{on_click(-,{show(x)})})"},
    };
    for (const Case& c : cases) {
        ScriptHarness fresh;
        fresh.parse(c.text);
        EXPECT_EQ(describeBlock(&fresh.context()->topLevelBlock), c.parsed) << c.text;
        EXPECT_EQ(fresh.messageText(), "") << c.text;
        EXPECT_FALSE(fresh.content()->scriptError) << c.text;
    }
}

TEST_F(ParserTest, SyntaxErrorsAreReportedWithSourceAndLineAndParsingGoesOn) {
    struct Case {
        const char* text;
        const char* parsed;
        const char* messages;
    };
    const Case cases[] = {
        {"show a\nelement_name x\nhide b", "show(a) hide(b)", "Error in script test, line 2: Unknown command\n"},
        // The else part on the next line is a statement of its own.
        {"if #a = 1 { show x }\nelse { hide y }", "if(#a,=,1,{show(x)},-,-)",
         "Error in script test, line 2: Unknown command\n"},
        {"show a b c", "show(a)",
         "Error in script test, line 1: Too many parameters\n"
         "Error in script test, line 1: Too many parameters\n"},
        {"call f 1 2 3 4 5 6 7 8 9", "call(f,1,2,3,4,5,6,7,8)", "Error in script test, line 1: Too many parameters\n"},
        // A ninth formal fills the body's slot, so the body is not expected.
        {"fun f a b c d e f g h i { show x }", "fun(f,'a','b','c','d','e','f','g','h',i)",
         "Error in script test, line 1: Block is not expected here\n"},
        {"show a {\n hide b\n}\nhide c", "show(a) hide(c)",
         "Error in script test, line 1: Block is not expected here\n"},
        // Errors inside the blocks of an unknown statement are still reported.
        {"nothing { show a b }\nshow c", "show(c)",
         "Error in script test, line 1: Unknown command\nError in script test, line 1: Too many parameters\n"},
        {"init {\n show a\n", "init({show(a)})", "Error in script test, line 2: Expected }\n"},
        // A stray "}" keeps the commands before it and drops the rest.
        {"show a\n}\nshow b", "show(a)",
         "Error in script test, line 2: Found } without matching {\nError in script test, line 2: Parsing stopped!\n"},
    };
    for (const Case& c : cases) {
        ScriptHarness fresh;
        fresh.parse(c.text);
        EXPECT_EQ(describeBlock(&fresh.context()->topLevelBlock), c.parsed) << c.text;
        EXPECT_EQ(fresh.messageText(), c.messages) << c.text;
        EXPECT_TRUE(fresh.content()->scriptError) << c.text;
    }
}

TEST_F(ParserTest, ErrorLinesWithoutSourceOrLineAndLongMessagesAreCutToTheBuffer) {
    VyScriptContext* context = harness.context();
    context->reportError("plain");
    context->reportError("no source", nullptr, 7);
    std::string longMessage(3000, 'm');
    context->reportError(longMessage.c_str(), "src", 12);
    ASSERT_EQ(harness.messages().size(), 3u);
    EXPECT_EQ(harness.messages()[0], "Error: plain");
    EXPECT_EQ(harness.messages()[1], "Error in script <console>, line 7: no source");
    std::string prefix = "Error in script src, line 12: ";
    EXPECT_EQ(harness.messages()[2], prefix + std::string(1023 - prefix.size(), 'm'));
    std::string longSource(2000, 's');
    context->reportError("x", longSource.c_str(), 1);
    EXPECT_EQ(harness.messages()[3].size(), 1023u);
}

TEST_F(ParserTest, AtFrontPutsEachNewCommandAtTheFront) {
    harness.parse("show a");
    harness.context()->parseText("show b\nshow c", &harness.context()->topLevelBlock, "generated", true);
    EXPECT_EQ(describeBlock(&harness.context()->topLevelBlock), "show(c) show(b) show(a)");
}

TEST_F(ParserTest, LongWordsAndLinesAreCut) {
    std::string word(1500, 'w');
    std::string line = "show " + std::string(16384 - 5, 'z') + " extra";
    harness.parse("show " + word + "\n" + line);
    auto& commands = harness.context()->topLevelBlock.commands;
    ASSERT_EQ(commands.count(), 2);
    EXPECT_EQ(std::string(commands[0]->parameters[0].payload.text), std::string(1023, 'w'));
    // The second line ends at 16384 characters, before " extra".
    EXPECT_EQ(harness.messageText(), "");
}

TEST_F(ParserTest, IncludesLoadTheirFileInPlaceOfTheStatement) {
    harness.mountFiles({
        {"data/scripts/task_door.script", "show door\nhide door"},
        {"data/scripts/level/a.script", "include sub.inc\ninclude gen/x.script\ninclude common"},
        {"data/scripts/level/sub.inc", "show sub"},
        {"data/gen/x.script", "show gen"},
        {"data/scripts/common.script", "show common"},
        {"data/scripts/sub.inc.script", "show top_level_dot"},
        {"noslash.script", "include x.inc"},
        {"noslash.script/x.inc", "show noslash"},
    });
    struct Case {
        const char* text;
        const char* parsed;
    };
    const Case cases[] = {
        {"task t $e {\n include task_door\n}", "task(t,$e,{show(door) hide(door)})"},
        {"show a\ninclude scripts/level/a.script\nshow b", "show(a) show(sub) show(gen) show(common) show(b)"},
        // Text parsed from memory has no folder: a word with a dot is still a script name.
        {"include sub.inc", "show(top_level_dot)"},
        {"include missing\nshow a", "show(a)"},
    };
    for (const Case& c : cases) {
        harness.context()->topLevelBlock.commands.removeAll();
        harness.parse(c.text);
        EXPECT_EQ(describeBlock(&harness.context()->topLevelBlock), c.parsed) << c.text;
    }
    // A file whose path has no "/" is its own folder.
    harness.context()->topLevelBlock.commands.removeAll();
    harness.context()->loadScriptFile("noslash.script", &harness.context()->topLevelBlock, "noslash");
    EXPECT_EQ(describeBlock(&harness.context()->topLevelBlock), "show(noslash)");
    EXPECT_EQ(harness.messageText(), "");
    EXPECT_EQ(harness.context()->includeDepth(), 0);
}

TEST_F(ParserTest, BlocksNestedTooDeeplyAreSkippedWithAnError) {
    std::string text;
    const int depth = 100000;
    for (int i = 0; i < depth; i++)
        text += "after 1 {\n";
    text += "show ; } a comment does not close\n";
    for (int i = 0; i < depth; i++)
        text += "}\n";
    text += "show last";
    harness.parse(text);
    EXPECT_EQ(harness.messageText(), "Error in script test, line " + std::to_string(SCRIPT_BLOCK_DEPTH_LIMIT + 1) +
                                         ": Blocks nested too deeply\n");
    auto& commands = harness.context()->topLevelBlock.commands;
    ASSERT_EQ(commands.count(), 2);
    EXPECT_EQ(describeCommand(commands[1]), "show(last)");
    // The deepest kept block is empty: its inner block was skipped.
    const VyScriptCommand* command = commands[0];
    for (int level = 1; level <= SCRIPT_BLOCK_DEPTH_LIMIT; level++)
        command = static_cast<const VyScriptBlock*>(command->parameters[1].payload.pointer)->commands[0];
    EXPECT_EQ(describeCommand(command), "after(1,-)");
}

TEST_F(ParserTest, IncludeCyclesAndDeepIncludesAreRefused) {
    std::map<std::string, std::string> files = {
        {"data/scripts/self.script", "show self\ninclude self\ninclude SELF"},
        {"data/scripts/ping.script", "include pong"},
        {"data/scripts/pong.script", "show pong\ninclude ping"},
    };
    // A chain of distinct files one longer than the limit.
    for (int i = 0; i <= SCRIPT_INCLUDE_DEPTH_LIMIT; i++)
        files["data/scripts/chain" + std::to_string(i) + ".script"] =
            "show c" + std::to_string(i) + "\ninclude chain" + std::to_string(i + 1);
    harness.mountFiles(files);
    struct Case {
        const char* text;
        const char* parsed;
        const char* messages;
    };
    const Case cases[] = {
        {"include self", "show(self)",
         "Error in script self, line 2: Include cycle: self\nError in script self, line 3: Include cycle: SELF\n"},
        {"include ping", "show(pong)", "Error in script pong, line 2: Include cycle: ping\n"},
        {"include chain0", "show(c0) show(c1) show(c2) show(c3) show(c4) show(c5) show(c6) show(c7)",
         "Error in script chain7, line 2: Include nested too deeply: chain8\n"},
    };
    for (const Case& c : cases) {
        harness.clearMessages();
        harness.context()->topLevelBlock.commands.removeAll();
        harness.parse(c.text);
        EXPECT_EQ(describeBlock(&harness.context()->topLevelBlock), c.parsed) << c.text;
        EXPECT_EQ(harness.messageText(), c.messages) << c.text;
        EXPECT_EQ(harness.context()->includeDepth(), 0);
    }

    // Includes that fan out (each file including the next ten times, four deep: 11,110 files)
    // stop at the limit, with one error; a later include starts a count of its own.
    for (int level = 0; level < 4; level++) {
        std::string text = "show f" + std::to_string(level);
        for (int i = 0; i < 10; i++)
            text += level < 3 ? "\ninclude fan" + std::to_string(level + 1) : "";
        files["data/scripts/fan" + std::to_string(level) + ".script"] = text;
    }
    harness.mountFiles(files);
    harness.clearMessages();
    harness.context()->topLevelBlock.commands.removeAll();
    harness.parse("include fan0\ninclude self");
    EXPECT_EQ(harness.context()->topLevelBlock.commands.count(), SCRIPT_INCLUDE_FILE_LIMIT + 1);
    EXPECT_EQ(harness.messageText(),
              "Error in script fan2, line 11: Includes past the limit of 256 files: fan3\n"
              "Error in script self, line 2: Include cycle: self\n"
              "Error in script self, line 3: Include cycle: SELF\n");
}

}  // namespace
