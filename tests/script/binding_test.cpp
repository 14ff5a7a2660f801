/*
 * Script words are turned into typed values by bindParameter, which takes a kind letter and a word
 * and fills an EValue with a type tag and a payload. Most checks compare payload pointers with the
 * records in the context's own tables, since two uses of a name must reach one record and not two
 * equal ones. Refusals are read from the harness's messages, while tolerated oddities are looked
 * for in the log, so both are cleared before a case that counts them. Later tests parse, link or
 * run whole scripts to follow binding into function locals and array aliases. Signal links are set
 * by hand on the records themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "platform/system/KSystem.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/LogText.h"
#include "tests/support/ScriptHarness.h"

namespace {

// Starts from a fresh slot on each call, so a value left by an earlier word cannot be mistaken for
// this word's result.
EValue bind(VyScriptContext* context, char letter, const char* word) {
    EValue slot;
    context->bindParameter(letter, word, &slot);
    return slot;
}

// The cast does not look at value.type. A T that does not match the tag still compiles and gives a
// pointer that must not be read, so check the type first where the kind is in doubt.
template <typename T>
T* pointerOf(const EValue& value) {
    return static_cast<T*>(value.payload.pointer);
}

// For these words the form of the word decides, not the letter: each of the ten must give the same
// number under all five letters, without a message.
TEST(ScriptBinding, NumberWordsUnderEveryLetter) {
    ScriptHarness harness;
    struct Case {
        const char* word;
        float number;
    };
    // Suffixes scale or sign the number: "5f" is 0.5, "25t" is 0.25 and "3-" is -3. With two dots,
    // "1.2.3" gives 1.5, which is 1 + 0.2 + 0.3. The leading "!", "~" and "x'" do not stop a word
    // of digits from being a number.
    const Case cases[] = {
        {"5f", 0.5f}, {"25t", 0.25f}, {"3-", -3.0f}, {"1.2.3", 1.5f}, {"-4", -4.0f},
        {"!5", 5.0f}, {"~5", 5.0f},   {"x'7", 7.0f}, {"12", 12.0f},   {"2.5", 2.5f},
    };
    for (char letter : {'v', 'x', 'e', 'f', 's'}) {
        for (const Case& c : cases) {
            EValue slot = bind(harness.context(), letter, c.word);
            // Asserted before the payload is read, because payload.number has a meaning only under
            // vtNumber.
            ASSERT_EQ(slot.type, vtNumber) << c.word << " under " << letter;
            EXPECT_FLOAT_EQ(slot.payload.number, c.number) << c.word << " under " << letter;
        }
    }
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
}

TEST(ScriptBinding, ANumberWordKeepsOnlyWhatItsFormHoldsAndSaysWhatItDropped) {
    ScriptHarness harness;
    // Other characters are dropped as the language says, with a log line naming the word (an
    // exponent or a unit reads otherwise than its writer meant); digits past a float's range give
    // no finite number: refused and named.
    struct Case {
        std::string word;
        float number;  // NAN: refused
    };
    // A 1 followed by 40 zeros is 1e40, beyond the largest float of about 3.4e38, so no finite
    // value can hold it.
    const std::string tooLong = "1" + std::string(40, '0');
    // Dropping a character joins the digits around it: "1e30" without its "e" is 130, not 1e30,
    // and "2.5E3" is 2.53, not 2500.
    for (const Case& c :
         {Case{"1e30", 130.0f}, Case{"2.5E3", 2.53f}, Case{"10px", 10.0f}, Case{"-3s", -3.0f}, Case{tooLong, NAN}}) {
        // Both buffers are emptied for each word, so the count of one message and the log line
        // found belong to this word alone.
        harness.clearMessages();
        clearLogBuffer();
        EValue slot = bind(harness.context(), 'v', c.word.c_str());
        // NAN compares unequal even to itself, so the refused case has to be picked out with isnan
        // and not with ==.
        if (std::isnan(c.number)) {
            EXPECT_EQ(slot.type, vtNone) << c.word;
            ASSERT_EQ(harness.messages().size(), 1u) << c.word << "\n" << harness.messageText();
            EXPECT_EQ(harness.messages()[0], "Error: Not a number - " + c.word);
            continue;
        }
        ASSERT_EQ(slot.type, vtNumber) << c.word;
        EXPECT_FLOAT_EQ(slot.payload.number, c.number) << c.word;
        // Dropped characters are a matter for the log alone; the message list stays empty because
        // the word still bound to a number.
        EXPECT_TRUE(harness.messages().empty()) << c.word << "\n" << harness.messageText();
        EXPECT_TRUE(logHas("Script: characters of the number \"" + c.word + "\" are ignored")) << c.word;
    }
}

// The leading characters of a word choose its kind and can overrule the letter. A name that is not
// found gives either a typed null or vtNone, depending on the kind, and neither case adds a
// message here.
TEST(ScriptBinding, SigilsChooseTheKind) {
    ScriptHarness harness;
    VyScriptContext* context = harness.context();
    VyScene* main = harness.addScene("main");

    // The "#" is looked at before the digits, so "#5" is a variable and not the number 5. The
    // sigil stays part of the stored name, which is why the lookup uses "#5" too.
    EValue variable = bind(context, 'x', "#5");
    ASSERT_EQ(variable.type, vtVariable);
    EXPECT_STREQ(pointerOf<VyScriptVariable>(variable)->name, "#5");
    EXPECT_EQ(pointerOf<VyScriptVariable>(variable), context->findVariable(harness.intern("#5")));

    // The "c'" prefix asks for a scene whatever the letter is; under the letter 'c' the bare word
    // is already a scene name, as the next lookup shows.
    for (char letter : {'x', 'v', 'e', 'b', 'f'}) {
        EValue scene = bind(context, letter, "c'main");
        EXPECT_EQ(scene.type, vtScene) << letter;
        EXPECT_EQ(pointerOf<VyScene>(scene), main) << letter;
    }
    // An unknown scene keeps the type vtScene with a null pointer, so the type alone does not
    // prove that a scene was found.
    EValue missingScene = bind(context, 'c', "nowhere");
    EXPECT_EQ(missingScene.type, vtScene);
    EXPECT_EQ(missingScene.payload.pointer, nullptr);

    // The "~" is cut off and the rest stays text, unlike "~5", which reads as a number. The text
    // is the interned string itself, so names can be compared by pointer.
    EValue text = bind(context, 'v', "~hello");
    EXPECT_EQ(text.type, vtText);
    EXPECT_STREQ(text.payload.text, "hello");
    EXPECT_EQ(text.payload.text, harness.intern("hello"));

    EXPECT_EQ(bind(context, 'v', "?").type, vtNone);
    EXPECT_EQ(bind(context, 'v', "").type, vtNone);

    // Signals, tasks and objects are filed without their sigil: "!door_open" is looked up as
    // "door_open", whereas variables keep their "#".
    EValue signal = bind(context, 'x', "!door_open");
    ASSERT_EQ(signal.type, vtSignal);
    EXPECT_EQ(pointerOf<VyScriptSignal>(signal), context->signals.find(harness.intern("door_open")));
    EValue task = bind(context, 'x', "@find_key");
    ASSERT_EQ(task.type, vtTask);
    EXPECT_EQ(pointerOf<VyScriptTask>(task), context->tasks.find(harness.intern("find_key")));
    EValue object = bind(context, 'x', "*notes");
    ASSERT_EQ(object.type, vtObject);
    EXPECT_EQ(pointerOf<VyScriptObject>(object), context->objects.find(harness.intern("notes")));

    // Found once, then the same record: a script may name a thing before it is declared.
    EXPECT_EQ(bind(context, 'f', "go").payload.pointer, bind(context, 'x', "&go").payload.pointer);

    // The element lives on this test's stack and the scene's list holds its address, so it has to
    // be taken out again before the test returns.
    ESceneElement door;
    door.init(harness.scene(), harness.intern("door"));
    harness.scene()->elements.append(&door);
    EXPECT_EQ(pointerOf<ESceneElement>(bind(context, 'e', "door")), &door);
    // Like a scene, a missing element keeps its type and has a null pointer. An unknown scene
    // before the colon, as in "nowhere:lamp", also ends in null.
    EValue missing = bind(context, 'e', "window");
    EXPECT_EQ(missing.type, vtElement);
    EXPECT_EQ(missing.payload.pointer, nullptr);
    ESceneElement lamp;
    lamp.init(main, harness.intern("lamp"));
    main->elements.append(&lamp);
    EXPECT_EQ(pointerOf<ESceneElement>(bind(context, 'e', "main:lamp")), &lamp);
    EXPECT_EQ(bind(context, 'e', "nowhere:lamp").payload.pointer, nullptr);
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
    // Locals are destroyed in reverse order, so door and lamp go before the harness; left in the
    // lists, they would be dangling pointers when the scenes are torn down.
    harness.scene()->elements.remove(&door);
    main->elements.remove(&lamp);
}

// Doubling a sigil reaches the root context, and "scene:" after a sigil reaches the named scene.
// The harness's own context plays the root and "menu" the other scene.
TEST(ScriptBinding, FunctionsSignalsAndVariablesOfOtherScenesAndTheRoot) {
    ScriptHarness harness;
    VyScene* menu = harness.addScene("menu");
    VyScriptContext* root = harness.context();
    VyScriptContext* menuContext = menu->scriptContext;

    EValue rootFunction = bind(menuContext, 'x', "&&on_startup");
    ASSERT_EQ(rootFunction.type, vtFunction);
    EXPECT_EQ(pointerOf<VyScriptFunction>(rootFunction)->context, root);
    EXPECT_STREQ(pointerOf<VyScriptFunction>(rootFunction)->name, "on_startup");

    EValue go = bind(root, 'x', "&menu:go");
    EXPECT_EQ(pointerOf<VyScriptFunction>(go)->context, menuContext);
    // The second "&" wins over the scene name: although "menu" is named, the function belongs to
    // the root.
    EValue rootGo = bind(menuContext, 'x', "&menu:&go");
    EXPECT_EQ(pointerOf<VyScriptFunction>(rootGo)->context, root);
    // An unknown scene leaves a function word unbound as vtNone, not as a typed null like an
    // element, and still without a message.
    EXPECT_EQ(bind(root, 'x', "&nowhere:go").type, vtNone);

    EValue rootSignal = bind(menuContext, 'x', "!!ready");
    EXPECT_EQ(pointerOf<VyScriptSignal>(rootSignal)->context, root);

    EValue global = bind(menuContext, 'v', "##score");
    EXPECT_EQ(pointerOf<VyScriptVariable>(global), root->findVariable(harness.intern("##score")));
    // These second characters send a variable to the root just as "##" does, even when the word is
    // bound in the menu's context.
    for (const char* word : {"#$a", "#@b", "#^c"}) {
        EValue value = bind(menuContext, 'v', word);
        EXPECT_EQ(pointerOf<VyScriptVariable>(value)->owner, root) << word;
    }
    EValue own = bind(menuContext, 'v', "#score");
    EXPECT_EQ(pointerOf<VyScriptVariable>(own)->owner, menuContext);
    // The scene name is cut out and the "#" kept, so "#menu:score" finds the record that the menu
    // itself calls "#score".
    EValue other = bind(root, 'v', "#menu:score");
    EXPECT_EQ(pointerOf<VyScriptVariable>(other), menuContext->findVariable(harness.intern("#score")));
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
}

TEST(ScriptBinding, CompoundWords) {
    ScriptHarness harness;
    VyScriptContext* context = harness.context();

    // The last name is outermost: the value is property c, its owner is property b, and b's owner
    // is the plain text "a". Walking the owners therefore reads the word from right to left.
    EValue chain = bind(context, 'x', "a.b.c");
    ASSERT_EQ(chain.type, vtProperty);
    auto* c = pointerOf<EValueProperty>(chain);
    EXPECT_EQ(c->name, harness.intern("c"));
    ASSERT_EQ(c->owner.type, vtProperty);
    auto* b = pointerOf<EValueProperty>(c->owner);
    EXPECT_EQ(b->name, harness.intern("b"));
    EXPECT_EQ(b->owner.type, vtText);
    EXPECT_EQ(b->owner.payload.text, harness.intern("a"));

    // The property wraps the indexing, so the element is fetched before its x. With one index,
    // second stays null, and code that uses it must test for that.
    EValue member = bind(context, 'v', "#list[2].x");
    ASSERT_EQ(member.type, vtProperty);
    auto* x = pointerOf<EValueProperty>(member);
    EXPECT_EQ(x->name, harness.intern("x"));
    ASSERT_EQ(x->owner.type, vtIndexing);
    auto* list = pointerOf<EValueIndexing>(x->owner);
    EXPECT_EQ(pointerOf<VyScriptVariable>(list->base), context->findVariable(harness.intern("#list")));
    EXPECT_EQ(list->first.type, vtNumber);
    EXPECT_FLOAT_EQ(list->first.payload.number, 2.0f);
    EXPECT_EQ(list->second, nullptr);

    // An index may be a variable: first holds the record of "#i" and not its current value, so the
    // index is read when the value is evaluated.
    EValue grid = bind(context, 'v', "#grid[#i,2]");
    ASSERT_EQ(grid.type, vtIndexing);
    auto* cell = pointerOf<EValueIndexing>(grid);
    EXPECT_EQ(pointerOf<VyScriptVariable>(cell->first), context->findVariable(harness.intern("#i")));
    ASSERT_NE(cell->second, nullptr);
    EXPECT_FLOAT_EQ(cell->second->payload.number, 2.0f);
    // The index text splits at its last comma: "0,1" is the first index, read as the number 1.
    EValue split = bind(context, 'v', "#grid[0,1,2]");
    ASSERT_EQ(split.type, vtIndexing);
    auto* splitCell = pointerOf<EValueIndexing>(split);
    // Without its comma, "0,1" is the digits 01, which is 1.
    EXPECT_FLOAT_EQ(splitCell->first.payload.number, 1.0f);
    ASSERT_NE(splitCell->second, nullptr);
    EXPECT_FLOAT_EQ(splitCell->second->payload.number, 2.0f);

    VyScene* other = harness.addScene("other");
    // A "::" word binds to a reference holding the kind, the scene and the name with its sigil,
    // instead of a pointer to the variable.
    EValue score = bind(context, 'x', "other::#score");
    ASSERT_EQ(score.type, vtSceneObject);
    auto* reference = pointerOf<EValueSceneObject>(score);
    EXPECT_EQ(reference->kind, vtVariable);
    EXPECT_EQ(pointerOf<VyScene>(reference->scene), other);
    EXPECT_EQ(reference->name.payload.text, harness.intern("#score"));
    // Found by name when the command runs, in the other scene's context.
    EValue* record = context->evaluate(&score, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, other->scriptContext->findVariable(harness.intern("#score"))->value);

    // "::" at the start of the word does not reach another scene.
    EXPECT_EQ(bind(context, 'x', "::x").type, vtText);
    // The same "$$crowd" behind a scene name is a group, as checked below; without the scene the
    // whole word is plain text.
    EValue own = bind(context, 'x', "::$$crowd");
    EXPECT_EQ(own.type, vtText);

    EValue task = bind(context, 'x', "other::@open");
    EXPECT_EQ(pointerOf<EValueSceneObject>(task)->kind, vtTask);
    EXPECT_EQ(pointerOf<EValueSceneObject>(bind(context, 'e', "other::lamp"))->kind, vtElement);
    // A "%" name is the local's value at run time.
    VyScriptBlock frame;
    context->localFrame = &frame;
    EValue byLocal = bind(context, 'x', "other::$%name");
    context->localFrame = nullptr;
    EXPECT_EQ(pointerOf<EValueSceneObject>(byLocal)->kind, vtElement);
    EXPECT_EQ(pointerOf<EValueSceneObject>(byLocal)->name.type, vtVariable);
    // "#%" names the variable by a local's value as well.
    context->localFrame = &frame;
    EValue variableByLocal = bind(context, 'x', "other::#%name");
    context->localFrame = nullptr;
    EXPECT_EQ(pointerOf<EValueSceneObject>(variableByLocal)->kind, vtVariable);
    ASSERT_EQ(pointerOf<EValueSceneObject>(variableByLocal)->name.type, vtVariable);
    EXPECT_EQ(pointerOf<VyScriptVariable>(pointerOf<EValueSceneObject>(variableByLocal)->name),
              frame.locals->find(harness.intern("%name")));
    EXPECT_EQ(pointerOf<EValueSceneObject>(bind(context, 'x', "other::$$crowd"))->kind, vtGroup);
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
}

TEST(ScriptBinding, GameConfigurationValues) {
    ScriptHarness harness;
    harness.mountFixtureGame("games/script_binding");
    // The engine gets the address of a local manager. It is destroyed before the harness, so the
    // pointer is cleared at the end of the test.
    VyResourceManager manager;
    harness.engine()->resourceManager = &manager;
    VyScriptContext* context = harness.context();

    // Configuration words are resolved while binding: the slot holds the number or text itself and
    // not a variable to be read later. A missing key gives vtNone without a message.
    EValue scale = bind(context, 'x', "#!hud.scale");
    ASSERT_EQ(scale.type, vtNumber);
    EXPECT_FLOAT_EQ(scale.payload.number, 1.5f);
    EValue offset = bind(context, 'x', "#?hud.offset");
    ASSERT_EQ(offset.type, vtNumber);
    EXPECT_FLOAT_EQ(offset.payload.number, -2.0f);
    EValue font = bind(context, 'x', "#!hud.font");
    ASSERT_EQ(font.type, vtText);
    EXPECT_STREQ(font.payload.text, "arial");
    EXPECT_EQ(bind(context, 'x', "#?hud.missing").type, vtNone);
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();

    // A value that begins like a number binds the file's float form, which stops at the first
    // character it cannot read: what it leaves is said in the log, as for the script's own number
    // words. A value the float form cannot hold at all (more digits than a float holds, too long
    // for the file to keep a number of) binds nothing and is named.
    struct Case {
        const char* word;
        float number;  // NAN: refused
        const char* said;
    };
    // The same characters read differently here than in a script word: "1e30" stops at the "e" and
    // gives 1, where the script's own form drops the "e" and gives 130.
    const Case cases[] = {
        {"#!hud.exponent", 1.0f, "Script: characters of the game.cfg value \"1e30\" of hud.exponent are ignored"},
        {"#?hud.width", 12.0f, "Script: characters of the game.cfg value \"12px\" of hud.width are ignored"},
        {"#!hud.endless", NAN, "Error: Not a number - game.cfg hud.endless"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        harness.clearMessages();
        clearLogBuffer();
        EValue slot = bind(context, 'x', c.word);
        if (std::isnan(c.number)) {
            EXPECT_EQ(slot.type, vtNone);
            ASSERT_EQ(harness.messages().size(), 1u) << harness.messageText();
            EXPECT_EQ(harness.messages()[0], c.said);
            continue;
        }
        ASSERT_EQ(slot.type, vtNumber);
        EXPECT_FLOAT_EQ(slot.payload.number, c.number);
        EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
        // Counted, not just searched for, so that a line logged twice for one binding fails.
        EXPECT_EQ(logCount(c.said), 1) << logText();
    }
    // A value set while the game runs is read whole: past a float's range it is no number either.
    manager.getConfiguration("data/game.cfg", true)
        ->findValue("hud.scale")
        ->setText(("1" + std::string(40, '0')).c_str());
    harness.clearMessages();
    EXPECT_EQ(bind(context, 'x', "#!hud.scale").type, vtNone);
    EXPECT_EQ(harness.messageText(), "Error: Not a number - game.cfg hud.scale\n");
    harness.engine()->resourceManager = nullptr;
}

// Each script breaks one binding rule and must report it exactly once, so a word bound twice or an
// error passed on by a second caller shows up as an extra message.
TEST(ScriptBinding, EachBindingMessageOnce) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"fun f abc {\n}\n", "Error: Formal function parameters must start with % - abc"},
        {"set score 1\n", "Error: Variable reference must start with % or $ or # - score"},
        {"set %x 1\n", "Error: Local variable outside special block - %x"},
        {"set #a &math\n", "Error: Command name used as name of function - test_scene:math"},
        {"set #a x::y\n", "Error: Invalid scene object type"},
        {"set #a b]\n", "Error: Invalid indexing - missing ["},
    };
    for (const Case& c : cases) {
        // A fresh harness per script keeps messages and records of one case out of the next.
        ScriptHarness harness;
        harness.parse(c.script);
        // Parsing accepts all of these scripts; the errors appear only when link binds the words.
        ASSERT_TRUE(harness.messages().empty()) << harness.messageText();
        harness.link();
        // The statements stand at the top level, which also reports each of them there.
        std::vector<std::string> binding;
        for (const std::string& message : harness.messages()) {
            if (message.find("cannot be used as root command") == std::string::npos)
                binding.push_back(message);
        }
        ASSERT_EQ(binding.size(), 1u) << c.script << harness.messageText();
        EXPECT_EQ(binding[0], c.message);
    }
}

// A formal, its uses in the body and the locals first named there must share the function block's
// table; otherwise an argument stored in the formal would not be what the body reads.
TEST(ScriptBinding, FormalsBecomeLocalsOfTheFunctionBlock) {
    ScriptHarness harness;
    harness.parse("fun combine %a %b {\n  set %sum %a\n}\ninit {\n  set #out 1\n}\n");
    harness.link();
    EXPECT_TRUE(harness.messages().empty()) << harness.messageText();
    VyScriptCommand* fun = harness.context()->topLevelBlock.commands[0];
    // The body block is taken from slot 9 of the fun command, while slot 1 holds the first formal,
    // %a.
    auto* block = static_cast<VyScriptBlock*>(fun->parameters[9].payload.pointer);
    ASSERT_NE(block->locals, nullptr);
    ASSERT_EQ(fun->parameters[1].type, vtVariable);
    auto* a = static_cast<VyScriptVariable*>(fun->parameters[1].payload.pointer);
    EXPECT_EQ(a, block->locals->find(harness.intern("%a")));
    VyScriptCommand* set = block->commands[0];
    // %sum is no formal, yet the set command that names it finds it in the same local table.
    EXPECT_EQ(set->parameters[0].payload.pointer, block->locals->find(harness.intern("%sum")));
    EXPECT_EQ(set->parameters[1].payload.pointer, a);
    // Locals stay out of the scene's table.
    EXPECT_EQ(harness.context()->findVariable(harness.intern("%a")), nullptr);
    // Linking must not leave a command marked as current once it is done.
    EXPECT_EQ(harness.context()->currentCommand, nullptr);
}

}  // namespace

namespace {

// A name ending in "_NN" is a second name for entry NN of the array before it: both point at one
// value, so a write through either is seen through the other.
TEST(ScriptVariables, ArrayAliasesShareOneValue) {
    ScriptHarness harness;
    VyScriptContext* context = harness.context();
    context->findOrCreateVariable("#a")->value->setNumber(3.0f);
    // Asking for the alias turns #a from the number 3 into an array. Entry 5 is the sixth from
    // zero, hence the count of 6.
    VyScriptVariable* alias = context->findOrCreateVariable("#a_05");
    ASSERT_NE(alias, nullptr);
    EArray<EValue*>* array = EValue::asArray(harness.variable("#a"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->count(), 6);
    EXPECT_EQ((*array)[5], alias->value);
    alias->value->setNumber(7.0f);
    EValue slot;
    context->bindParameter('v', "#a[5]", &slot);
    EXPECT_EQ(context->evaluate(&slot, false)->payload.number, 7.0f);
    // Found again, the same record.
    EXPECT_EQ(context->findOrCreateVariable("#a_05"), alias);

    // None of these is an alias: the first has a letter after the digit, the second has no name
    // before the underscore, and the third has one digit where the aliases here have two. The
    // count grows by exactly one, so no array is made beside them.
    for (const char* plain : {"#ab_5x", "_12", "#ab_5"}) {
        int before = context->variables.count();
        context->findOrCreateVariable(plain);
        EXPECT_EQ(context->variables.count(), before + 1) << plain;
    }
    // Game-wide arrays come from the root context, also from another scene.
    VyScene* level = harness.addScene("level");
    VyScriptVariable* global = level->scriptContext->findOrCreateVariable("##g_02");
    // The alias record belongs to the scene that asked for it; what it shares with the game-wide
    // array is the value.
    EXPECT_EQ(global->owner, level->scriptContext);
    EXPECT_EQ((*EValue::asArray(level->scriptContext->findVariable(harness.intern("##g"))->value))[2], global->value);

    // "%" names need a running block with a local table.
    EXPECT_EQ(context->findOrCreateVariable("%x"), nullptr);
}

TEST(ScriptVariables, LocalArrayAliasesShareOneValueOnEveryCall) {
    // Each body runs twice as a function; its locals start as none on every call, and the
    // "_NN" aliases of a local stay entries of its array.
    struct Case {
        const char* body;
        const char* result;
    };
    // The add cases show the reset: 1 added to none is 1 on both calls, while a local kept from
    // the first call would give 2. In the last case entry 3 makes the array four long, so the
    // count is 4.
    const Case cases[] = {
        {"set %a_03 7\nset #r %a[3]", "7"},
        {"set %a[3] 5\nset #r %a_03", "5"},
        {"add %a_03 1\nset #r %a[3]", "1"},
        {"set %a_03 0\nadd %a[5] 1\nset #r %a[5]", "1"},
        {"set %a_03 2\nset #n 0\ncount_array #n %a\nset #r #n", "4"},
    };
    for (const Case& c : cases) {
        ScriptHarness harness;
        // #r is read after the second call, so a result that depends on leftovers of the first
        // call would differ.
        harness.load(std::string("fun f {\n") + c.body + "\n}\ninit {\n call &f\n call &f\n}\n");
        EXPECT_EQ(harness.text(harness.variable("#r")), c.result) << c.body;
        EXPECT_EQ(harness.messageText(), "") << c.body;
    }
    // An init block's locals alias the same way.
    ScriptHarness harness;
    harness.load("init {\n set %b[2] 4\n set #s %b_02\n}\n");
    EXPECT_EQ(harness.text(harness.variable("#s")), "4");
}

// hasFired follows the links: c leads to b and b to a, so setting the flag on a alone makes all
// three count as fired.
TEST(ScriptSignals, ALinkedSignalCountsAsFired) {
    ScriptHarness harness;
    VyScriptContext* context = harness.context();
    VyScriptSignal* a = context->findOrCreateSignal(harness.intern("a"));
    VyScriptSignal* b = context->findOrCreateSignal(harness.intern("b"));
    VyScriptSignal* c = context->findOrCreateSignal(harness.intern("c"));
    b->link = a;
    c->link = b;
    EXPECT_FALSE(c->hasFired());
    a->fired = true;
    EXPECT_TRUE(b->hasFired());
    EXPECT_TRUE(c->hasFired());
    // The flag is cleared before the ring is closed. With no fired signal on the way from a to c
    // to b and back to a, the walk has to stop by itself and answer false.
    a->fired = false;
    a->link = c;  // a loop ends
    EXPECT_FALSE(a->hasFired());
}

}  // namespace
