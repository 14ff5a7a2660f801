/*
 * Checks how script parameters resolve to value records, mostly by binding a word to a slot and
 * evaluating it in read or write mode. Read mode returns an existing record or null, while write
 * mode may create an array entry or a property so that the caller can fill it. The tests compare
 * record addresses, not just contents, because scripts write through the pointer they are handed.
 * Others run whole scripts and read the variables afterwards, or ask a parsed command for its
 * group or sound. Elements, groups and sounds on the stack are declared after the harness and so
 * die before it.
 */
#include <gtest/gtest.h>

#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "platform/game/KRandom.h"
#include "source/core/services/VySound.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/ScriptHarness.h"

namespace {

// A slot bound from a word, kept in place so that evaluation can hand out its address.
struct Slot {
    Slot(VyScriptContext* context, char letter, const char* word) { context->bindParameter(letter, word, &value); }
    EValue value;
};

// Gives null when the value holds no array, which the tests use to tell an unmade array from an
// empty one.
EArray<EValue*>* arrayOf(EValue* value) {
    return EValue::asArray(value);
}

TEST(ScriptEvaluation, IndexingReadsAndGrowsArrays) {
    ScriptHarness harness;
    VyScriptContext* context = harness.context();
    Slot entry(context, 'v', "#list[3]");
    Slot base(context, 'v', "#list");

    // No array yet: reading creates nothing.
    EXPECT_EQ(context->evaluate(&entry.value, false), nullptr);
    EXPECT_EQ(harness.variable("#list")->type, vtNone);

    // Write mode turns #list into an array and grows it to index + 1 = 4 entries. Only the entry
    // asked for gets a record; the ones before it stay null.
    EValue* written = context->evaluate(&entry.value, true);
    ASSERT_NE(written, nullptr);
    written->setNumber(7.0f);
    EArray<EValue*>* array = arrayOf(harness.variable("#list"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->count(), 4);
    EXPECT_EQ((*array)[3], written);
    EXPECT_EQ((*array)[0], nullptr);
    EXPECT_EQ(context->evaluate(&entry.value, false), written);
    // Writing again hands out the same record; reading past the end gives null.
    EXPECT_EQ(context->evaluate(&entry.value, true), written);
    Slot beyond(context, 'v', "#list[4]");
    EXPECT_EQ(context->evaluate(&beyond.value, false), nullptr);
    // Entry 1 lies within the count but was never written, so it reads as null just like an index
    // past the end.
    Slot hole(context, 'v', "#list[1]");
    EXPECT_EQ(context->evaluate(&hole.value, false), nullptr);

    // a[i,j] is entry i*10+j; the index is a variable read each time, rounded half away.
    Slot i(context, 'v', "#i");
    Slot cell(context, 'v', "#grid[#i,2]");
    // Even read mode hands out a variable's own record, so it can be set through the result. The
    // index 1.5 rounds to 2, and [#i,2] becomes 2 * 10 + 2 = 22, which makes the array 23 entries
    // long.
    context->evaluate(&i.value, false)->setNumber(1.5f);
    EValue* cell22 = context->evaluate(&cell.value, true);
    ASSERT_NE(cell22, nullptr);
    EXPECT_EQ(arrayOf(harness.variable("#grid"))->count(), 23);
    EXPECT_EQ((*arrayOf(harness.variable("#grid")))[22], cell22);

    // A text index is entry 0; a negative one is nothing.
    context->evaluate(&i.value, false)->setText(harness.intern("abc"));
    Slot byText(context, 'v', "#list[#i]");
    // Entry 0 was still null after the first write, so this call also has to create it.
    EXPECT_EQ(context->evaluate(&byText.value, true), (*array)[0]);
    EXPECT_NE((*array)[0], nullptr);
    Slot negative(context, 'v', "#list[-1]");
    EXPECT_EQ(context->evaluate(&negative.value, true), nullptr);
    // The refused negative index must not have grown or shrunk the array.
    EXPECT_EQ(array->count(), 4);
}

// The highest index allowed is 999999, which gives exactly 1000000 entries. The limit applies to
// the combined index: [99999,9] is 999999 and passes, [100000,0] is 1000000 and is refused. Some
// cases, such as [300000000,5], which comes to 3000000005, do not fit in a signed 32-bit integer
// and must be refused without wrapping round to a small index.
TEST(ScriptEvaluation, ArraysRefuseIndexesPastTheirEntryLimit) {
    const std::string refused = "Error: Array index is beyond the limit of 1000000 entries\n";
    struct Case {
        const char* statements;
        const char* count;  // the entries of #a afterwards; "none" when #a is no array
        std::string message;
    };
    const Case cases[] = {
        {"set #a[999999] 1", "1000000", ""},
        {"set #a[1000000] 1", "none", refused},
        {"set #a[2000000000] 1", "none", refused},
        {"set #a[10000000000] 1", "none", refused},
        {"set #a[99999,9] 1", "1000000", ""},
        {"set #a[100000,0] 1", "none", refused},
        {"set #a[300000000,5] 1", "none", refused},
        {"set #a[2] 1\nset #a[5000000] 1", "3", refused},
        // Reading past the end is no error: it reads none.
        {"set #a[2] 1\nset #r #a[2000000000]", "3", ""},
    };
    for (const Case& c : cases) {
        ScriptHarness harness;
        harness.load(std::string("init {\n") + c.statements + "\n}\n");
        // A refused first write leaves #a without an array at all, while a refused later write
        // keeps the three entries it had.
        EArray<EValue*>* array = arrayOf(harness.variable("#a"));
        EXPECT_EQ(array ? std::to_string(array->count()) : "none", c.count) << c.statements;
        EXPECT_EQ(harness.messageText(), c.message) << c.statements;
    }
}

// A name starting with ## is evaluated through the level's context, but its record lives in the
// root scene's. An array stored there must not depend on the level that happened to fill it.
TEST(ScriptEvaluation, GameWideArraysBelongToTheRootScene) {
    ScriptHarness harness;
    VyScene* level = harness.addScene("level");
    VyScriptContext* context = level->scriptContext;
    Slot global(context, 'v', "##t[2]");
    EValue* entry = context->evaluate(&global.value, true);
    ASSERT_NE(entry, nullptr);
    // Looked up in the root scene's context, not the level's, to show where the variable really
    // lives.
    EValue* rootValue = harness.context()->findVariable(harness.intern("##t"))->value;
    ASSERT_NE(arrayOf(rootValue), nullptr);
    EXPECT_EQ((*arrayOf(rootValue))[2], entry);
    // An entry named "##name_NN" fills a game-wide array too.
    Slot alias(context, 'v', "##row_03");
    // The suffix _03 selects entry 3 of ##row, so the array ends up with four entries.
    EValue* aliased = context->evaluate(&alias.value, true);
    ASSERT_NE(aliased, nullptr);
    EValue* rowValue = harness.context()->findVariable(harness.intern("##row"))->value;
    ASSERT_NE(arrayOf(rowValue), nullptr);
    EXPECT_EQ((*arrayOf(rowValue))[3], aliased);
    // The arrays outlive the scene's script.
    level->unloadContent();
    entry->setNumber(3.0f);
    EXPECT_EQ((*arrayOf(rootValue))[2]->payload.number, 3.0f);
    (*arrayOf(rowValue))[3]->setNumber(4.0f);
    EXPECT_EQ(arrayOf(rowValue)->count(), 4);
}

TEST(ScriptEvaluation, PropertiesOfElementsScenesAndItems) {
    ScriptHarness harness;
    VyScriptContext* context = harness.context();
    ESceneElement door;
    door.init(harness.scene(), harness.intern("door"));
    harness.scene()->elements.append(&door);

    // A built-in key hands out the element's own record.
    Slot builtIn(context, 'x', "e'door.x");
    // The very address of xValue is expected: a script that writes through it changes the element
    // directly. The flag is cleared next so that the following read is seen to set it by itself.
    EXPECT_EQ(context->evaluate(&builtIn.value, false), &door.xValue);
    door.changed = false;

    // Other names are custom properties, made in write mode.
    Slot x(context, 'x', "e'door.opened");
    EXPECT_EQ(context->evaluate(&x.value, false), nullptr);
    // Reading alone marks the element changed.
    EXPECT_TRUE(door.changed);
    EValue* created = context->evaluate(&x.value, true);
    ASSERT_NE(created, nullptr);
    // A newly made property starts as none until the caller fills it.
    EXPECT_TRUE(created->isNone());
    created->setNumber(4.0f);
    EXPECT_EQ(context->evaluate(&x.value, false), created);

    Slot sceneProperty(context, 'x', "c'test_scene.mood");
    EValue* mood = context->evaluate(&sceneProperty.value, true);
    ASSERT_NE(mood, nullptr);
    EXPECT_EQ(context->evaluate(&sceneProperty.value, false), mood);

    // A property through an indexing: #doors[0].x with #doors[0] holding the element.
    Slot doors(context, 'v', "#doors[0]");
    // Copies the door's reference to itself into the entry, so the entry stands for the element.
    // The property is then reached through the array and must be the same record as the one made
    // by name.
    EValue::copy(context->evaluate(&doors.value, true), &door.selfValue);
    Slot viaArray(context, 'v', "#doors[0].opened");
    EXPECT_EQ(context->evaluate(&viaArray.value, false), created);

    Slot onNumber(context, 'v', "#n.opened");
    harness.variable("#n")->setNumber(1.0f);
    // A number has no properties, and write mode does not turn it into something that has.
    EXPECT_EQ(context->evaluate(&onNumber.value, true), nullptr);

    ESceneGroup crowd(harness.scene(), harness.intern("crowd"));
    crowd.members.append(&door);
    // Cleared again so that the mark checked below can only come from handling the group, whose
    // one member is the door.
    door.changed = false;
    harness.scene()->groups.append(&crowd);
    // Parsed and linked but not run; the command's group parameter is resolved directly below.
    harness.parse("set $$crowd 1\n");
    harness.link();
    VyScriptCommand* set = harness.context()->topLevelBlock.commands[0];
    EXPECT_EQ(set->groupParameter(context), &crowd);
    EXPECT_TRUE(door.changed);
    // Both are local objects, so the scene must forget them before they are destroyed.
    harness.scene()->elements.remove(&door);
    harness.scene()->groups.remove(&crowd);
}

TEST(ScriptEvaluation, LiteralsObjectsAndOtherScenes) {
    ScriptHarness harness;
    VyScriptContext* context = harness.context();
    Slot five(context, 'x', "5");
    EXPECT_EQ(context->evaluate(&five.value, false), &five.value);
    // A literal reads as the slot's own value but offers no record to write to, so a result aimed
    // at it cannot overwrite the script's constant.
    EXPECT_EQ(context->evaluate(&five.value, true), nullptr);

    Slot notes(context, 'x', "*notes");
    VyScriptObject* object = context->findOrCreateObject(harness.intern("notes"));
    // An object has two records. Reading gives selfValue, its fixed reference to itself; writing
    // gives value, a separate record that starts out pointing to the object too.
    EXPECT_EQ(context->evaluate(&notes.value, false), &object->selfValue);
    EValue* held = context->evaluate(&notes.value, true);
    EXPECT_EQ(held, &object->value);
    EXPECT_EQ(held->type, vtObject);
    EXPECT_EQ(held->payload.pointer, object);

    VyScene* other = harness.addScene("other");
    Slot function(context, 'x', "other::&go");
    // No script here defines go, yet the reference yields a record, and it belongs to the other
    // scene's context, not to the one evaluating it. An unknown scene or element gives null
    // instead.
    EValue* go = context->evaluate(&function.value, false);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go, &other->scriptContext->findOrCreateFunction(harness.intern("go"))->selfValue);
    Slot missing(context, 'x', "nowhere::&go");
    EXPECT_EQ(context->evaluate(&missing.value, false), nullptr);
    Slot lamp(context, 'e', "other::lamp");
    EXPECT_EQ(context->evaluate(&lamp.value, false), nullptr);
    // After the other scene reloads its script, the reference finds the new context's record.
    other->unloadContent();
    // The same slot is evaluated again, so it must look the scene's context up each time: an
    // address remembered from before the unload would be stale. The test reads scriptContext
    // afresh for the same reason.
    EXPECT_EQ(context->evaluate(&function.value, false),
              &other->scriptContext->findOrCreateFunction(harness.intern("go"))->selfValue);
}

// #missing and #absent first receive a text, so finding none in them afterwards proves that the
// read took place and replaced it. Writing entry 2 gives the list three entries, which is what
// count_array reports.
TEST(ScriptEvaluation, PropertiesAndIndexingOfScriptObjects) {
    ScriptHarness harness;
    harness.load(
        "init {\n"
        " set *box.x 5\n set #x *box.x\n"
        " set *box.list[2] 7\n set #entry *box.list[2]\n count_array #count *box.list\n"
        " set #missing old\n set #missing *box.nothing\n"
        " set #absent old\n set #absent *box.rows[1]\n"
        " set #held *box\n set #held.y 3\n set #y *box.y\n"
        " set *box.x.deeper 1\n"
        "}\n");
    EXPECT_EQ(harness.text(harness.variable("#x")), "5");
    EXPECT_EQ(harness.text(harness.variable("#entry")), "7");
    EXPECT_EQ(harness.text(harness.variable("#count")), "3");
    // Reading makes nothing: a missing member, or an entry of one, reads as none.
    EXPECT_EQ(harness.variable("#missing")->type, vtNone);
    EXPECT_EQ(harness.variable("#absent")->type, vtNone);
    // A variable holding the object reaches the same members.
    EXPECT_EQ(harness.text(harness.variable("#y")), "3");
    EXPECT_EQ(harness.messageText(), "");

    VyScriptObject* box = harness.context()->findOrCreateObject("box");
    // Asked without creating: reading *box.nothing and *box.rows[1] in the script must not have
    // added these members as a side effect.
    EXPECT_EQ(box->getMember(harness.intern("nothing"), false), nullptr);
    EXPECT_EQ(box->getMember(harness.intern("rows"), false), nullptr);
    EValue* x = box->getMember(harness.intern("x"), false);
    ASSERT_NE(x, nullptr);
    // A member that is a number has no members of its own.
    EXPECT_EQ(x->type, vtNumber);
    // Asking with creation allowed returns the existing member, not a new one. The script's
    // attempt to write *box.x.deeper has left it a number.
    EXPECT_EQ(box->getMember(harness.intern("x"), true), x);
}

// A sound without variants plays itself, one with a single variant has to repeat it, and with
// three each draw chooses among the two not used last.
TEST(ScriptEvaluation, SoundParametersDrawAVariantOtherThanTheLastOne) {
    ScriptHarness harness;
    harness.parse("sound x\n");
    VyScriptCommand* command = harness.context()->topLevelBlock.commands[0];
    VySound plain;
    VySound single;
    VySound several;
    VySound first;
    VySound second;
    VySound third;
    single.variants.append(&first);
    for (VySound* variant : {&first, &second, &third})
        several.variants.append(variant);

    // The parsed word only provides a command with a sound slot; its parameter is replaced by hand
    // with each sound under test.
    command->parameters[0].setPointer(vtSound, &plain);
    EXPECT_EQ(command->soundParameter(harness.context(), 0), &plain);
    command->parameters[0].setPointer(vtSound, &single);
    EXPECT_EQ(command->soundParameter(harness.context(), 0), &first);
    EXPECT_EQ(command->soundParameter(harness.context(), 0), &first);
    command->parameters[0].setPointer(vtSound, &several);
    // A fixed seed makes the 30 draws the same on each run, so the checks that all three variants
    // turn up cannot fail by chance.
    seedRandom(11);
    VySound* previous = nullptr;
    int seen[3] = {};
    for (int i = 0; i < 30; i++) {
        VySound* drawn = command->soundParameter(harness.context(), 0);
        // Must come before the tally, which counts anything other than first or second as third.
        // Stopping here keeps a wrong pointer from being counted as a valid draw.
        ASSERT_TRUE(drawn == &first || drawn == &second || drawn == &third);
        // previous starts as null, so the first draw passes freely and the later ones are compared
        // with the one before.
        EXPECT_NE(drawn, previous);
        seen[drawn == &first ? 0 : drawn == &second ? 1 : 2]++;
        previous = drawn;
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    // Anything but a sound gives none, as does a slot past the row's letters.
    command->parameters[0].setNumber(1.0f);
    EXPECT_EQ(command->soundParameter(harness.context(), 0), nullptr);
    EXPECT_EQ(command->soundParameter(harness.context(), 6), nullptr);
}

}  // namespace
