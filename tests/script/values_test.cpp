/*
 * Checks how script values turn into text, compare, copy and go into arrays. Small builders make a
 * value of one kind; plainText or the harness then renders it through EValue::appendText, and the
 * result is held against an exact string. The difference between the two routes is the host: the
 * harness can name elements, groups and scenes, while plainText passes none and gets only their
 * prefix. Most tests walk a table of cases, so a new rule is usually one more row. The tests share
 * no state, and each builds its own values, records or harness.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>
#include <cstring>
#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EValue.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/ScriptHarness.h"

namespace {

EValue number(float x) {
    EValue value;
    value.setNumber(x);
    return value;
}

EValue text(const char* t) {
    EValue value;
    value.setText(t);
    return value;
}

// Pairs any kind with any address, null included, and checks neither. The comparison test passes
// addresses of plain ints this way, so such a value may be compared but must not be followed as a
// real element.
EValue pointer(EValueType kind, void* p) {
    EValue value;
    value.setPointer(kind, p);
    return value;
}

// The text form without a host to name the objects of scenes.
std::string plainText(const EValue* value) {
    // The buffer must start as an empty string because appendText writes after the text already
    // there. Zeroing it provides that; without it the search for the end would run over garbage.
    char buffer[256] = {};
    EValue::appendText(value, buffer, sizeof(buffer), nullptr);
    return buffer;
}

// A function or signal value kept past its record's end is written like an absent one, without
// reading the freed record.
TEST(ScriptValues, EndedRecordTextIsItsPrefixOnly) {
    EInternedString name = "bell";
    auto* function = new VyScriptFunction;
    // With no context given, the part before the colon stays empty, hence "&:bell" rather than
    // "&scene:bell".
    function->init(nullptr, name);
    auto* signal = new VyScriptSignal;
    signal->init(nullptr, name);
    // These are copies, so they outlive the records deleted below and the last two checks really
    // read values whose target is gone.
    const EValue values[] = {function->selfValue, signal->selfValue};
    EXPECT_EQ(plainText(&values[0]), "&:bell");
    delete function;
    delete signal;
    EXPECT_EQ(plainText(&values[0]), "&");
    EXPECT_EQ(plainText(&values[1]), "!");
}

TEST(ScriptValues, NumberTextRoundsToHundredths) {
    struct Case {
        float x;
        const char* text;
    };
    // A number counts as whole when its rounded hundredfold is a multiple of 100. 1.999 gives 200
    // and prints "2"; 0.001 gives 0 and prints "0". 0.005 times 100 is 0.5 in float and rounds to
    // 1, so it is not whole, yet two decimals of the slightly smaller stored float come out as
    // "0.00".
    const Case cases[] = {
        {0.001f, "0"},
        {1.999f, "2"},
        {0.006f, "0.01"},
        {0.005f, "0.00"},
        {1.5f, "1.50"},
        {-0.5f, "-0.50"},
        {2.004f, "2"},
        {2.0f, "2"},
        {-3.0f, "-3"},
        {12345.25f, "12345.25"},
        // Whole numbers beyond what a hundredfold 32-bit count holds stay whole.
        {30000000.0f, "30000000"},
        {-50000000.0f, "-50000000"},
        {-0.001f, "0"},
    };
    for (const Case& c : cases) {
        EValue value = number(c.x);
        EXPECT_EQ(plainText(&value), c.text) << c.x;
    }
}

// The text of a number is what printf writes in the C locale: whole hundredths as "%.0f" of the
// rounded number, anything else as "%.2f", over the whole range of floats.
TEST(ScriptValues, NumberTextIsPrintfsInTheCLocale) {
    std::vector<float> numbers = {1e-30f,
                                  0.125f,
                                  0.375f,
                                  2.675f,
                                  1e7f + 0.5f,
                                  3.4e38f,
                                  -3.4e38f,
                                  16777217.0f,
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::denorm_min()};
    // A fixed seed makes the sequence the same on each run, so a failure can be repeated. The
    // unsigned arithmetic wraps at 32 bits by definition.
    std::uint32_t bits = 12345u;
    for (int i = 0; i < 20000; i++) {
        bits = bits * 1664525u + 1013904223u;
        float x = 0.0f;
        // Reading the random bits as a float reaches both signs, tiny and huge exponents, and NaN,
        // which ordinary decimal values would hardly touch.
        std::memcpy(&x, &bits, sizeof(x));
        numbers.push_back(x);
        // Adds a number with at most two decimals from -10000 to 10000, where the choice between
        // whole and "%.2f" matters: a remainder of 1000150 becomes 150 and then 1.5.
        numbers.push_back(static_cast<float>(static_cast<int>(bits % 2000001u) - 1000000) / 100.0f);
    }
    for (float x : numbers) {
        // The longest finite result has a sign, 39 digits, a point and two decimals, which fits
        // easily.
        char expected[128];
        // NaN is tested first because it would fail the whole-number test and print as "nan". For
        // 3.4e38 the hundredfold overflows to infinity, whose fmod is NaN and not 0, so it takes
        // the "%.2f" branch, as the infinities do. Adding 0.0 turns a negative zero into a plain
        // one, so -0.001 is expected as "0" and not "-0".
        if (std::isnan(x))
            std::snprintf(expected, sizeof(expected), "0");
        else if (std::fmod(std::round(static_cast<double>(x * 100.0f)), 100.0) == 0.0)
            std::snprintf(expected, sizeof(expected), "%.0f", std::round(static_cast<double>(x)) + 0.0);
        else
            std::snprintf(expected, sizeof(expected), "%.2f", static_cast<double>(x));
        EValue value = number(x);
        // Stops at the first mismatch instead of reporting thousands of them.
        ASSERT_EQ(plainText(&value), expected) << x;
    }
}

TEST(ScriptValues, TextFormsNameTheKindAndTheObject) {
    ScriptHarness harness;
    VyScene* scene = harness.scene();
    VyScriptContext* context = harness.context();
    ESceneElement element;
    element.init(scene, harness.intern("door"));
    ESceneGroup group(scene, harness.intern("doors"));
    VyInventoryItem item(harness.intern("key"));
    VyScriptFunction* function = context->findOrCreateFunction(harness.intern("open"));
    VyScriptTask* task = context->findOrCreateTask(harness.intern("quest"));
    VyScriptSignal* signal = context->findOrCreateSignal(harness.intern("ring"));
    VyScriptObject* object = context->findOrCreateObject(harness.intern("box"));
    EValue time;
    // Sets bits above the low 32 as well: the whole count is 30064772306, but the text expected
    // below is "1234", the low half alone.
    time.setTime((int64_t{7} << 32) | 1234);
    EArray<EValue*> array;
    struct Case {
        EValue value;
        const char* text;
    };
    // Elements and script records carry their scene's name before the colon, while groups, items
    // and objects are named without it. The object has no value yet, so its text ends after the
    // name.
    const Case cases[] = {
        {EValue(), "?"},
        {text("hello"), "hello"},
        {text(nullptr), ""},
        {element.selfValue, "$test_scene:door"},
        {group.selfValue, "$$doors"},
        {context->sceneValue, "c'test_scene"},
        {item.selfValue, "^key"},
        {function->selfValue, "&test_scene:open"},
        {task->selfValue, "@test_scene:quest"},
        {signal->selfValue, "!test_scene:ring"},
        {object->selfValue, "Object: box"},
        {time, "1234"},
        {pointer(vtArray, &array), ""},
        {pointer(vtBlock, nullptr), ""},
        // Absent targets keep only the kind prefix.
        {pointer(vtElement, nullptr), "$"},
        {pointer(vtFunction, nullptr), "&"},
        {pointer(vtScene, nullptr), "c'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(harness.text(&c.value), c.text) << c.text;
    // Without a host the objects of scenes keep only their kind's prefix; the script records
    // are named by their own contexts.
    EXPECT_EQ(plainText(&element.selfValue), "$");
    EXPECT_EQ(plainText(&group.selfValue), "$$");
    EXPECT_EQ(plainText(&context->sceneValue), "c'");
    EXPECT_EQ(plainText(&function->selfValue), "&test_scene:open");
    // Once the object holds something, " Value: " and the text of that value follow its name.
    object->value.setNumber(3);
    EXPECT_EQ(harness.text(&object->selfValue), "Object: box Value: 3");
    EXPECT_EQ(harness.text(nullptr), "");
}

TEST(ScriptValues, VariableReferencesAreFollowedAndCyclesEnd) {
    ScriptHarness harness;
    VyScriptContext* context = harness.context();
    VyScriptVariable* a = context->findOrCreateVariable(harness.intern("#a"));
    VyScriptVariable* b = context->findOrCreateVariable(harness.intern("#b"));
    a->value->setNumber(4.25f);
    EValue toA = pointer(vtVariable, a);
    // The text of toB is now two steps away: b leads to a, and a holds 4.25.
    b->value->setPointer(vtVariable, a);
    EValue toB = pointer(vtVariable, b);
    EXPECT_EQ(harness.text(&toA), "4.25");
    EXPECT_EQ(harness.text(&toB), "4.25");
    // A variable that refers to itself has no text.
    a->value->setPointer(vtVariable, a);
    EXPECT_EQ(harness.text(&toB), "");
}

TEST(ScriptValues, AnObjectMetAgainInsideItsOwnTextIsNamedOnce) {
    ScriptHarness harness;
    VyScriptContext* context = harness.context();
    VyScriptObject* a = context->findOrCreateObject(harness.intern("a"));
    VyScriptObject* b = context->findOrCreateObject(harness.intern("b"));
    // An object holding itself shows its name a second time but not its value again, which is what
    // ends the recursion. The longer ring below ends the same way, when a is met again inside b.
    a->value = a->selfValue;
    EXPECT_EQ(harness.text(&a->selfValue), "Object: a Value: Object: a");
    a->value = b->selfValue;
    b->value = a->selfValue;
    EXPECT_EQ(harness.text(&a->selfValue), "Object: a Value: Object: b Value: Object: a");
    // A long object name is cut at 199 characters.
    std::string longName(300, 'n');
    VyScriptObject* named = context->findOrCreateObject(harness.intern(longName.c_str()));
    EXPECT_EQ(harness.text(&named->selfValue), "Object: " + std::string(199, 'n'));
}

TEST(ScriptValues, AppendTextStaysInsideTheCallersBuffer) {
    char buffer[12];
    // Fills the array with a marker so that a write past the size given to appendText shows up.
    std::memset(buffer, 'x', sizeof(buffer));
    std::strcpy(buffer, "ab");
    EValue value = text("cdefghijklmnop");
    // The size is that of the whole buffer, not of the room left. Of the 8 bytes, "ab" takes two
    // and the terminator one, so five more characters fit: "cdefg".
    EValue::appendText(&value, buffer, 8, nullptr);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(buffer[8], 'x');
    EValue::appendText(&value, buffer, 8, nullptr);  // full: nothing more
    EXPECT_STREQ(buffer, "abcdefg");
    EValue num = number(1.5f);
    // Numbers are cut like texts: three bytes hold "1." and the terminator.
    char small[3] = "";
    EValue::appendText(&num, small, sizeof(small), nullptr);
    EXPECT_STREQ(small, "1.");
}

TEST(ScriptValues, CopiesTakeTheWholePayload) {
    EValue source;
    // Both halves of the word differ, so copying only 32 bits would be noticed. It is no real
    // address, so the copy must not follow it despite the object type.
    source.payload.word = 0x1122334455667788ull;
    source.type = vtObject;
    EValue copy;
    EValue::copy(&copy, &source);
    EXPECT_EQ(copy.payload.word, 0x1122334455667788ull);
    EXPECT_EQ(copy.type, vtObject);
    // Copying from null resets the target to none and clears the old payload too.
    EValue::copy(&copy, nullptr);
    EXPECT_EQ(copy.payload.word, 0u);
    EXPECT_EQ(copy.type, vtNone);
}

TEST(ScriptValues, ComparisonFollowsNumberTextAndIdentityRules) {
    int self = 0, other = 0;
    EValue three = number(3), threeText = text("3"), four = number(4), almostThree = number(3.00005f);
    EValue none, abc = text("abc"), abd = text("abd"), emptyText = text("");
    // One address under two kinds: references are equal when their pointers are, whatever the
    // kind.
    EValue element = pointer(vtElement, &self), sameAsGroup = pointer(vtGroup, &self),
           otherElement = pointer(vtElement, &other);
    struct Case {
        const EValue* a;
        const char* op;
        const EValue* b;
        bool result;
    };
    // One number is enough to make the comparison numeric: the text "3" counts 0, so 3 = "3" fails
    // and 3 > "3" holds. Between numbers an unknown operator such as "!=" gives false, while
    // between texts it would test inequality. Beside a text, none counts as the empty text.
    const Case cases[] = {
        // Numbers: a value that is not a number counts 0.
        {&three, "=", &threeText, false},
        {&three, ">", &threeText, true},
        {&three, "=", &almostThree, true},
        {&three, "<", &four, true},
        {&three, "<=", &four, true},
        {&three, "<=", &almostThree, true},
        // Equal within the tolerance though not the same float: "<=" and ">=" hold both ways,
        // "<" and ">" neither.
        {&almostThree, "<=", &three, true},
        {&three, ">=", &almostThree, true},
        {&three, "<", &almostThree, false},
        {&almostThree, ">", &three, false},
        {&four, ">=", &three, true},
        {&three, ">", &four, false},
        {&three, "<>", &four, true},
        {&three, "<>", &almostThree, false},
        {&three, "<x", &four, false},
        {&three, "!=", &four, false},
        {&none, "=", &three, false},
        {nullptr, "<", &three, true},
        // Texts: "=" tests equality, every other operator inequality.
        {&abc, "=", &abc, true},
        {&abc, "<", &abd, true},
        {&abc, ">", &abd, true},
        {&abc, "<", &abc, false},
        {&abc, "=", &none, false},
        {&none, "<>", &emptyText, false},
        // None and references.
        {&none, "=", &none, true},
        {nullptr, "=", &none, true},
        {&none, "<>", &none, false},
        {&none, "<>", &element, true},
        {&none, "=", &element, false},
        {&element, "=", &element, true},
        {&element, "<", &element, false},
        {&element, "=", &sameAsGroup, true},
        {&element, "=", &otherElement, false},
        {&element, "<>", &otherElement, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EValue::compare(c.a, c.op, c.b), c.result) << plainText(c.a) << " " << c.op << " " << plainText(c.b);
    }
}

TEST(ScriptValues, StoringBeyondTheEndGrowsTheArray) {
    EArray<EValue*> array(10);
    EValue value = number(1);
    // Index 5 needs six entries. They fit the capacity of 10, so only the count grows, and the
    // skipped slots must read as null.
    storeArrayEntry(&array, 5, &value);
    ASSERT_EQ(array.count(), 6);
    EXPECT_EQ(array.capacity(), 10);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(array[i], nullptr);
    // The array keeps the address it was given, not a copy, so the value has to outlive its use
    // there.
    EXPECT_EQ(array[5], &value);
    storeArrayEntry(&array, 25, &value);
    EXPECT_EQ(array.count(), 26);
    // 26 entries no longer fit in 10 slots; the capacity becomes 30, the next multiple of the
    // starting 10.
    EXPECT_EQ(array.capacity(), 30);
    storeArrayEntry(&array, 2, &value);
    EXPECT_EQ(array.count(), 26);
    EXPECT_EQ(array[2], &value);
    // A negative index is ignored and leaves the count alone.
    storeArrayEntry(&array, -1, &value);
    EXPECT_EQ(array.count(), 26);
    // A value of another kind yields null instead of having its payload taken for an array.
    EXPECT_EQ(EValue::asArray(&value), nullptr);
    EValue holder = pointer(vtArray, &array);
    EXPECT_EQ(EValue::asArray(&holder), &array);
}

TEST(ScriptValues, LocalNumbersUseTheUsersLocale) {
    char buffer[32];
    formatLocalNumber(1.0f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "1");
    formatLocalNumber(-12.0f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "-12");
    formatLocalNumber(1.5f, buffer, sizeof(buffer));
    // The decimal sign depends on the locale of the machine running the test, so point and comma
    // are both accepted.
    EXPECT_TRUE(std::strcmp(buffer, "1.50") == 0 || std::strcmp(buffer, "1,50") == 0) << buffer;
}

}  // namespace
