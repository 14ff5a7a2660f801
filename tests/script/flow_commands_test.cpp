#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/script/VyScriptContext.h"
#include "platform/system/KSystem.h"
#include "tests/support/LogText.h"
#include "tests/support/ScriptHarness.h"

namespace {

// Runs the statements as the scene's init block.

float expectedNumber(ScriptHarness& harness, const char* name) {
    EValue* value = harness.variable(name);
    EXPECT_NE(value, nullptr) << name;
    if (!value)
        return NAN;
    EXPECT_EQ(value->type, vtNumber) << name;
    return value->type == vtNumber ? value->payload.number : NAN;
}

TEST(ScriptMathCommand, EvaluatesWithProductsBeforeSums) {
    struct Case {
        const char* statement;
        float expected;  // NAN: #r keeps its old value 99
        const char* message;
    };
    const Case cases[] = {
        {"math #r 1 + 2 * 3", 7.0f, ""},
        {"math #r 10 / 4 - 1", 1.5f, ""},
        {"math #r 7 % 2", 1.0f, ""},
        {"math #r 2 - 3 * 4 * 2 + 1", -21.0f, ""},
        {"math #r 8 - 6 / 3", 6.0f, ""},
        {"math #r 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10", 55.0f, ""},
        {"math #r 2 ^ 3", NAN, "Error: Invalid math operand \"^\"\n"},
        {"math #r 1 +", NAN, ""},
        {"math #r 5", NAN, ""},
        {"math #r 1 + abc", NAN, ""},
    };
    for (const Case& c : cases) {
        ScriptHarness harness;
        harness.loadInit(std::string("set #r 99\n") + c.statement);
        float expected = std::isnan(c.expected) ? 99.0f : c.expected;
        EXPECT_FLOAT_EQ(expectedNumber(harness, "#r"), expected) << c.statement;
        EXPECT_EQ(harness.messageText(), c.message) << c.statement;
    }
}

TEST(ScriptArithmeticCommands, ApplyTheirDefaultsAndGuards) {
    struct Case {
        const char* statements;
        float expected;
    };
    const Case cases[] = {
        {"set #x 7\nadd #x 5", 12.0f},
        {"set #x abc\nadd #x 5", 5.0f},  // a target that is not a number counts 0
        {"set #x 7\nsub #x 2.5", 4.5f},
        {"set #x 3\nmul #x -2", -6.0f},
        {"set #x 7\ndiv #x 2", 3.5f},
        {"set #x 7\ndiv #x 0", 0.0f},
        {"set #x 7\ndiv #x", 7.0f},
        {"set #x 7.9\nmodulo #x 3.2", 1.0f},
        {"set #x -7\nmodulo #x 3", -1.0f},
        {"set #x 7\nmodulo #x 0.5", 0.0f},  // the integer part of the divisor is 0
        {"abs #x -4", 4.0f},
        {"sqrt #x 16", 4.0f},
        {"pow #x 2 10", 1024.0f},
        {"sin #x 30", 0.5f},
        {"cos #x 60", 0.5f},
        {"atan #x 1 1", 45.0f},
        {"atan #x 1", 45.0f},
        {"floor #x -1.5", -2.0f},
        {"floor #x", 1.0f},
        {"trunc #x -1.5", -1.0f},
        {"set_int #x 2.5", 3.0f},
        {"set_int #x -2.5", -3.0f},
        {"set_int #x abc", 0.0f},
        {"set_random #x 4 4", 4.0f},
    };
    for (const Case& c : cases) {
        ScriptHarness harness;
        harness.loadInit(c.statements);
        EXPECT_NEAR(expectedNumber(harness, "#x"), c.expected, 1e-5f) << c.statements;
        EXPECT_EQ(harness.messageText(), "") << c.statements;
    }
    // "cos" of a missing angle is the cosine of 1 degree.
    ScriptHarness harness;
    harness.loadInit("cos #x");
    EXPECT_NEAR(expectedNumber(harness, "#x"), std::cos(3.14159265f / 180.0f), 1e-6f);
}

TEST(ScriptAssignment, SetCopiesAnyValueAndMarksTheSceneModified) {
    ScriptHarness harness;
    harness.scene()->modified = false;
    harness.loadInit("set #t hello\nset #n 5\nset #c #t\nset #gone #nothing\nset #m #t\nset #m #nothing");
    EXPECT_EQ(harness.text(harness.variable("#c")), "hello");
    EXPECT_EQ(harness.variable("#m")->type, vtNone);
    EXPECT_TRUE(harness.scene()->modified);

    // The assignment and arithmetic commands mark the scene, so that its state is saved with the
    // game; "math", "modulo" and the other value commands compute without marking it.
    struct Marking {
        const char* statement;
        bool marks;
    };
    const Marking markings[] = {
        {"abs #r -1", true},
        {"add #r 1", true},
        {"sub #r 1", true},
        {"mul #r 2", true},
        {"div #r 2", true},
        {"sqrt #r 4", true},
        {"pow #r 2 2", true},
        {"sin #r 30", true},
        {"cos #r 30", true},
        {"atan #r 1 1", true},
        {"floor #r 1.5", true},
        {"trunc #r 1.5", true},
        {"set_int #r 1.5", true},
        {"set_random #r 1 3", true},
        {"math #r 1 + 1", false},
        {"modulo #r 3", false},
        {"text_to_number #r #t", false},
        {"get_local_number 5 #r", false},
        {"shuffle_array #a", false},
        {"hash #r", false},
        {"for #r 1 2 {\n}", false},
    };
    for (const Marking& m : markings) {
        ScriptHarness other;
        other.load(std::string("fun go {\n") + m.statement +
                   "\n}\ninit {\nset #r 7\nset #t 12abc\nset #a[0] 1\nset #a[1] 2\n}\n");
        other.scene()->modified = false;
        other.context()->findOrCreateFunction(other.intern("go"))->call(false, nullptr);
        EXPECT_EQ(other.scene()->modified, m.marks) << m.statement;
    }
}

TEST(ScriptLoops, ForAndForEachRestoreTheirVariable) {
    ScriptHarness harness;
    harness.loadInit(
        "set #i old\nset #sum 0\nset #runs 0\n"
        "for #i 1 3 1 {\n add #sum #i\n}\n"
        "for #j 3 1 {\n add #runs 1\n}\n"
        "for #k 10 4 -3 {\n add #sum #k\n}\n"
        "for #z 1 5 0 {\n add #runs 1\n}\n"
        "for #d 1 {\n add #runs 1\n}\n"
        "set #halves 0\nfor #h -0.5 0.5 {\n add #halves 1\n}\n"
        "set #list[0] 5\nset #list[2] 7\nset #seen 0\nset #nones 0\nset #e kept\n"
        "for_each #e #list {\n if_number #e {\n  add #seen #e\n } else {\n  add #nones 1\n }\n}\n");
    EXPECT_EQ(harness.messageText(), "");
    EXPECT_EQ(harness.text(harness.variable("#i")), "old");
    // 1 + 2 + 3, then 10 + 7 + 4.
    EXPECT_FLOAT_EQ(expectedNumber(harness, "#sum"), 27.0f);
    // A missing bound is 0, so "for #d 1" runs nothing.
    EXPECT_FLOAT_EQ(expectedNumber(harness, "#runs"), 0.0f);
    // The bounds are rounded with halves away from zero: -1, 0 and 1.
    EXPECT_FLOAT_EQ(expectedNumber(harness, "#halves"), 3.0f);
    EXPECT_FLOAT_EQ(expectedNumber(harness, "#seen"), 12.0f);
    EXPECT_FLOAT_EQ(expectedNumber(harness, "#nones"), 1.0f);
    EXPECT_EQ(harness.text(harness.variable("#e")), "kept");
}

// "do" runs its block at once with its own locals cleared, and gives the enclosing frame back:
// a closure made after it captures the function's locals, not the block's.
TEST(ScriptBlocks, DoRunsItsBlockWithFreshLocalsAndGivesTheFrameBack) {
    ScriptHarness harness;
    harness.load(
        "fun f {\n set %x 5\n do {\n  add %n 1\n  set #inner %n\n }\n"
        " after_fx 0 {\n  set #seen %x\n }\n set %x 6\n}\n"
        "init {\n call f\n call f\n}\n");
    EXPECT_EQ(harness.messageText(), "");
    EXPECT_FLOAT_EQ(expectedNumber(harness, "#inner"), 1.0f);
    harness.tick();
    EXPECT_FLOAT_EQ(expectedNumber(harness, "#seen"), 5.0f);
}

TEST(ScriptLoops, WhileRunsUntilItsComparisonFails) {
    ScriptHarness harness;
    harness.loadInit("set #n 0\nwhile #n < 5 {\n add #n 2\n}");
    EXPECT_FLOAT_EQ(expectedNumber(harness, "#n"), 6.0f);
}

TEST(ScriptConditionals, JoinLeftToRightWithoutPrecedence) {
    struct Case {
        const char* statement;
        const char* result;  // "yes", "no" or "-" (neither block ran)
        const char* message;
    };
    const Case cases[] = {
        {"if 1 < 2 {\n set #r yes\n} else {\n set #r no\n}", "yes", ""},
        {"if abc = abc {\n set #r yes\n} else {\n set #r no\n}", "yes", ""},
        {"if 2 #op 2 {\n set #r yes\n} else {\n set #r no\n}", "no", ""},  // the operator is no text
        {"if2 1 = 1 | 1 = 2 {\n set #r yes\n} else {\n set #r no\n}", "yes", ""},
        {"if2 1 = 1 & 1 = 2 {\n set #r yes\n} else {\n set #r no\n}", "no", ""},
        {"if3 1 = 1 | 1 = 2 & 1 = 2 {\n set #r yes\n} else {\n set #r no\n}", "yes", ""},
        {"if3 1 = 2 | 1 = 1 & 2 = 2 {\n set #r yes\n} else {\n set #r no\n}", "yes", ""},
        {"if3 1 = 2 & 1 = 1 | 2 = 2 {\n set #r yes\n} else {\n set #r no\n}", "yes", ""},
        {"if4 1 = 1 & 2 = 2 & 3 = 3 & 4 = 5 {\n set #r yes\n} else {\n set #r no\n}", "no", ""},
        {"if2 1 = 1 and 1 = 2 {\n set #r yes\n} else {\n set #r no\n}", "yes",
         "Error: Unknown logic operand \"and\"\n"},
    };
    for (const Case& c : cases) {
        ScriptHarness harness;
        harness.loadInit(std::string("set #r -\n") + c.statement);
        EXPECT_EQ(harness.text(harness.variable("#r")), c.result) << c.statement;
        EXPECT_EQ(harness.messageText(), c.message) << c.statement;
    }
}

TEST(ScriptConditionals, AMissingLogicWordRunsNothing) {
    ScriptHarness harness;
    harness.load("init {\n set #r -\n}\n");
    // Built by hand: a statement cannot leave a middle slot empty.
    VyScriptContext* context = harness.context();
    harness.parse("if2 1 = 1 & 1 = 1 {\n set #r yes\n} else {\n set #r no\n}", "cond");
    VyScriptCommand* command = context->topLevelBlock.commands[context->topLevelBlock.commands.count() - 1];
    harness.link();
    // Linking reports the statement for standing at the top level; only the run matters here.
    harness.clearMessages();
    command->parameters[3].clear();
    context->runCommand(command);
    EXPECT_EQ(harness.text(harness.variable("#r")), "-");
    EXPECT_EQ(harness.messageText(), "Error: Missing logic operand\n");
}

// The generator of the original platform's C library, written out here independently.
struct WindowsRand {
    std::uint32_t state;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

TEST(ScriptShuffles, FollowTheWindowsGeneratorAndStayInsideTheArray) {
    // A seeded shuffle of the whole array: (b * 100000 + a) seeds the generator.
    ScriptHarness harness;
    harness.loadInit(
        "set #a[0] 0\nset #a[1] 1\nset #a[2] 2\nset #a[3] 3\nset #a[4] 4\n"
        "shuffle_array_a #a 7 0 0 -1");
    std::vector<int> expected = {0, 1, 2, 3, 4};
    WindowsRand generator{7};
    int from = 0, to = 5, step = 32767 / (to - from);
    for (int k = 0; k <= to - from; k++) {
        int first = from + generator.next() / step;
        int second = from + 1 + generator.next() / step;
        if (first != second && first < 5 && second < 5)
            std::swap(expected[first], expected[second]);
    }
    EArray<EValue*>* array = EValue::asArray(harness.variable("#a"));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->count(), 5);
    std::vector<int> actual;
    for (EValue* entry : *array)
        actual.push_back(static_cast<int>(entry->payload.number));
    EXPECT_EQ(actual, expected);
    EXPECT_NE(actual, (std::vector<int>{0, 1, 2, 3, 4}));

    // The plain shuffle uses the same generator, seeded by hand here.
    ScriptHarness plainHarness;
    plainHarness.parse("init {\nset #b[0] 0\nset #b[1] 1\nset #b[2] 2\nshuffle_array #b\n}\n");
    plainHarness.link();
    win32::srand(3);
    plainHarness.runInitBlocks();
    std::vector<int> plain = {0, 1, 2};
    WindowsRand again{3};
    for (int i = 0; i < 2; i++) {
        int n = 3 - i;
        std::swap(plain[i], plain[i + again.next() / (32767 / n + 1)]);
    }
    std::vector<int> shuffled;
    for (EValue* entry : *EValue::asArray(plainHarness.variable("#b")))
        shuffled.push_back(static_cast<int>(entry->payload.number));
    EXPECT_EQ(shuffled, plain);

    // The seed is b * 100000 + a exactly, also past the 24 bits a float keeps whole.
    ScriptHarness wide;
    wide.loadInit(
        "set #c[0] 0\nset #c[1] 1\nset #c[2] 2\nset #c[3] 3\nset #c[4] 4\nset #c[5] 5\nset #c[6] 6\n"
        "set #c[7] 7\nshuffle_array_a #c 7 1000 0 -1");
    std::vector<int> seeded = {0, 1, 2, 3, 4, 5, 6, 7};
    WindowsRand exact{100000007u};
    const int wideStep = 32767 / 8;
    for (int k = 0; k <= 8; k++) {
        int first = exact.next() / wideStep;
        int second = 1 + exact.next() / wideStep;
        if (first != second && first < 8 && second < 8)
            std::swap(seeded[first], seeded[second]);
    }
    std::vector<int> wideActual;
    for (EValue* entry : *EValue::asArray(wide.variable("#c")))
        wideActual.push_back(static_cast<int>(entry->payload.number));
    EXPECT_EQ(wideActual, seeded);

    // Ranges past the array and huge bounds neither write outside it nor spin.
    ScriptHarness bounds;
    bounds.loadInit(
        "set #b[0] 0\nset #b[1] 1\nset #b[2] 2\n"
        "shuffle_array_a #b 1 1 -5 100000000\nshuffle_array_a #b 1 1 2 3\nshuffle_array_a #b 1 1 0 -1");
    EXPECT_EQ(EValue::asArray(bounds.variable("#b"))->count(), 3);

    // A seeded range reaching past either end of the array keeps its own step and swap count,
    // so the same seed lays out the same order; only the swaps that fall outside are skipped.
    // Bounds far apart on both sides neither overflow nor spin.
    struct RangeCase {
        const char* range;
        int from, to;
    };
    const RangeCase ranges[] = {{"0 7", 0, 7}, {"-2 3", -2, 3}, {"-3 40", -3, 40}, {"3 -1", 3, 5}};
    for (const RangeCase& c : ranges) {
        ScriptHarness ranged;
        ranged.loadInit(std::string("set #d[0] 0\nset #d[1] 1\nset #d[2] 2\nset #d[3] 3\nset #d[4] 4\n"
                                    "shuffle_array_a #d 7 0 ") +
                        c.range);
        std::vector<int> model = {0, 1, 2, 3, 4};
        WindowsRand rangeGenerator{7};
        const int rangeStep = 32767 / (c.to - c.from);
        for (int k = 0; k <= c.to - c.from; k++) {
            int first = c.from + rangeGenerator.next() / rangeStep;
            int second = c.from + 1 + rangeGenerator.next() / rangeStep;
            if (first != second && first >= 0 && second >= 0 && first < 5 && second < 5)
                std::swap(model[first], model[second]);
        }
        std::vector<int> rangeActual;
        for (EValue* entry : *EValue::asArray(ranged.variable("#d")))
            rangeActual.push_back(static_cast<int>(entry->payload.number));
        EXPECT_EQ(rangeActual, model) << c.range;
    }
    ScriptHarness far;
    far.loadInit(
        "set #f[0] 0\nset #f[1] 1\nset #f[2] 2\nshuffle_array_a #f 1 1 2147483647 -2147483648\n"
        "shuffle_array_a #f 1 1 -2147483648 2147483647\nshuffle_array_a #f 1 1 -2147483648 -2");
    EXPECT_EQ(EValue::asArray(far.variable("#f"))->count(), 3);
}

TEST(ScriptTextCommands, ConvertNumbersAndJoinPrintedTexts) {
    ScriptHarness harness;
    harness.loadInit(
        "string_slice #s x125kg 1\nset #n[2] 0\ntext_to_number #n[2] #s\ntext_to_number #z none\nset #t 3\n"
        "text_to_number #t -4\nprint hello #s 2\nhash #f\nhash #g");
    // The target is read, so it must exist: here an entry made before.
    EArray<EValue*>* n = EValue::asArray(harness.variable("#n"));
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->count(), 3);
    EXPECT_FLOAT_EQ((*n)[2]->payload.number, 125.0f);
    EXPECT_FLOAT_EQ(expectedNumber(harness, "#z"), 0.0f);
    EXPECT_FLOAT_EQ(expectedNumber(harness, "#t"), 3.0f);  // "-4" is a number word, not a text
    EXPECT_EQ(harness.messageText(), "hello 125kg 2\n");
    EValue* f = harness.variable("#f");
    EValue* g = harness.variable("#g");
    ASSERT_EQ(f->type, vtFunction);
    ASSERT_EQ(g->type, vtFunction);
    std::string first = static_cast<VyScriptFunction*>(f->payload.pointer)->name;
    std::string second = static_cast<VyScriptFunction*>(g->payload.pointer)->name;
    ASSERT_EQ(first.rfind("__hash__", 0), 0u);
    EXPECT_EQ(second, "__hash__" + std::to_string(std::stoi(first.substr(8)) + 1));

    ScriptHarness literal;
    literal.loadInit("get_local_number #n 5");
    EXPECT_EQ(literal.messageText(), "Error: Parameter 2 has to exist.\n");
}

TEST(ScriptTextCommands, HashNamesCountFromZeroInARun) {
    // The counter lives for the whole run: a fresh process shows where it starts, and a script
    // sees the names in the text of the values.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ScriptHarness harness;
            harness.loadInit("hash #f\nhash #g\nprint #f #g");
            std::fprintf(stderr, "%s", harness.messageText().c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "&test_scene:__hash__0 &test_scene:__hash__1\n");
}

TEST(ScriptTextCommands, PrintIsLoggedWithOrWithoutAHostCallback) {
    ScriptHarness harness;
    clearLogBuffer();
    harness.loadInit("print harbour lights 3");
    EXPECT_EQ(harness.messageText(), "harbour lights 3\n");
    EXPECT_TRUE(logHas(": harbour lights 3\n")) << logText();

    ScriptHarness quiet;
    quiet.engine()->setMessageCallback(nullptr, nullptr);
    clearLogBuffer();
    quiet.loadInit("print lantern 2.5");
    EXPECT_TRUE(logHas(": lantern 2.50\n")) << logText();
}

TEST(ScriptTextCommands, PrintCutsLongTextsAtItsBuffer) {
    ScriptHarness harness;
    std::string word(1000, 'w');
    harness.loadInit("print " + word + " " + word + " " + word);
    ASSERT_EQ(harness.messages().size(), 1u);
    EXPECT_EQ(harness.messages()[0].size(), 2047u);
    EXPECT_EQ(harness.messages()[0].substr(0, 1001), word + " ");
}

}  // namespace
