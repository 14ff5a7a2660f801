/*
 * Runs short script blocks of element commands against a harness scene and checks what they leave
 * in the elements. Tests put named elements into the scene, set starting values directly, then
 * hand command text to run(), which wraps it in an init block and loads it. Placement, colour and
 * blend show in the element's values only after apply(), while picture, font, tooltip and parent
 * are read straight after the run. Script variables and element state carry over from one run to
 * the next within a test, so the order of runs matters. Pictures and fonts that are locals of a
 * test are detached before it ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "source/script/VyScriptContext.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/services/VyFont.h"
#include "tests/SceneObjects/ElementTestSupport.h"
#include "tests/support/CountedPicture.h"

namespace {

// Elements of the harness scene and a script block run over them once.
class ElementCommands : public ElementTest {
protected:
    // Runs before the base fixture's own destructor, so the scene's lists are emptied while the
    // scene can still be reached through the harness.
    ~ElementCommands() override {
        harness.scene()->elements.removeAll();
        harness.scene()->updateOrder.removeAll();
        harness.scene()->groups.removeAll();
    }

    // Also enters the element in the update order, whose last entry the set_parent test reads.
    ESceneElement* add(const char* name, float x = 100, float y = 100) {
        ESceneElement* element = harness.addElement(name);
        setPlacement(element, x, y, 40, 20);
        harness.scene()->updateOrder.append(element);
        return element;
    }

    // Runs the statements once, on their own (earlier runs are not repeated).
    void run(const std::string& statements) {
        // Only the commands are dropped. A variable such as #runtime_loading, set by one run,
        // still holds in the next.
        harness.context()->topLevelBlock.commands.removeAll();
        harness.load("init {\n" + statements + "\n}\n");
    }

    // The element's values once its forced values are applied.
    static void apply(ESceneElement* element) {
        element->updateTransform();
        element->refresh();
    }
};

TEST_F(ElementCommands, PlacementAndColourAreAppliedAtTheNextUpdateAndTheLastCommandWins) {
    // The numbers are the expected values after one update. Colour channels are given as 0 to 255
    // and stored divided by 255, so 51 becomes 0.2; a channel given as -1 or as a word keeps its
    // 0.5. Missing numbers count as 0, which is why a bare "move e" goes to (0, 0) and a bare
    // "rotate e" to angle 0.
    struct Case {
        const char* script;
        float x, y, z, angle, r, g, b, a;
    };
    // Every case starts at (100, 100), z 0, angle 90, colour (0.5, 0.5, 0.5) and a 1.
    const Case cases[] = {
        {"move e 10 20", 10, 20, 0, 90, .5f, .5f, .5f, 1},
        {"move e 10 20\n move e 30 40", 30, 40, 0, 90, .5f, .5f, .5f, 1},
        {"move e", 0, 0, 0, 90, .5f, .5f, .5f, 1},
        // Turned 90 degrees, the element's own x axis points up the screen.
        {"move_local e 10 0", 100, 90, 0, 90, .5f, .5f, .5f, 1},
        {"move_local e 0 10", 90, 100, 0, 90, .5f, .5f, .5f, 1},
        {"set_z e 7", 100, 100, 7, 90, .5f, .5f, .5f, 1},
        {"rotate e 45", 100, 100, 0, 45, .5f, .5f, .5f, 1},
        {"rotate e", 100, 100, 0, 0, .5f, .5f, .5f, 1},
        {"rgb e -1 255 0", 100, 100, 0, 90, .5f, 1, 0, 1},
        {"rgb e x 51 -1", 100, 100, 0, 90, .5f, .2f, .5f, 1},
        {"rgba e 0 0 255 51", 100, 100, 0, 90, 0, 0, 1, .2f},
        {"rgba e -1 -1 -1 -1", 100, 100, 0, 90, .5f, .5f, .5f, 1},
        // Neither an element nor a group: nothing changes.
        {"move $nothing 5 5\n move_local $nothing 5 5\n set_z $nothing 3\n rgb 3 0 0 0\n rgba $nothing 0 0 0 0\n"
         " rotate $nothing 5\n blend $nothing 0\n hide $nothing\n set_image $nothing e\n set_font $nothing 1\n"
         " set_tooltip $nothing x\n set_parent $nothing e\n set_parent e $nothing",
         100, 100, 0, 90, .5f, .5f, .5f, 1},
    };
    for (const Case& c : cases) {
        ESceneElement* e = add("e");
        e->angleValue.setNumber(90);
        e->rValue.setNumber(.5f);
        e->gValue.setNumber(.5f);
        e->bValue.setNumber(.5f);
        run(c.script);
        apply(e);
        // Compared with a tolerance because turned moves and divided colours are subject to float
        // rounding.
        EXPECT_NEAR(e->xValue.payload.number, c.x, 1e-4f) << c.script;
        EXPECT_NEAR(e->yValue.payload.number, c.y, 1e-4f) << c.script;
        EXPECT_NEAR(e->zValue.payload.number, c.z, 1e-4f) << c.script;
        EXPECT_NEAR(e->angleValue.payload.number, c.angle, 1e-4f) << c.script;
        EXPECT_NEAR(e->rValue.payload.number, c.r, 1e-4f) << c.script;
        EXPECT_NEAR(e->gValue.payload.number, c.g, 1e-4f) << c.script;
        EXPECT_NEAR(e->bValue.payload.number, c.b, 1e-4f) << c.script;
        EXPECT_NEAR(e->aValue.payload.number, c.a, 1e-4f) << c.script;
        // The next case adds another element named "e"; with the old one still listed, the script
        // could reach the wrong one.
        harness.scene()->elements.removeAll();
        harness.scene()->updateOrder.removeAll();
    }
    // Commands aimed at $nothing are skipped silently: they leave no script message either.
    EXPECT_EQ(harness.messageText(), "");
}

TEST_F(ElementCommands, GroupsActOnEveryMemberAndMarkThemTouched) {
    ESceneElement* a = add("a");
    ESceneElement* b = add("b");
    // The group is a local of the test. The scene's list holds its address until the fixture's
    // destructor empties that list.
    ESceneGroup boats(harness.scene(), harness.intern("boats"));
    boats.members.append(a);
    boats.members.append(b);
    harness.scene()->groups.append(&boats);
    run("move $$boats 5 6\n rgb $$boats 0 255 0\n rotate $$boats 30\n blend $$boats 0.5\n hide $$boats");
    for (ESceneElement* e : {a, b}) {
        apply(e);
        // A command given to the group marks its members one by one, besides marking the scene as
        // modified below.
        EXPECT_TRUE(e->savedState);
        EXPECT_FLOAT_EQ(e->xValue.payload.number, 5);
        EXPECT_FLOAT_EQ(e->yValue.payload.number, 6);
        EXPECT_FLOAT_EQ(e->gValue.payload.number, 1);
        EXPECT_FLOAT_EQ(e->angleValue.payload.number, 30);
        EXPECT_FLOAT_EQ(e->blendFactor, 0.5f);
        EXPECT_FALSE(e->visible);
    }
    EXPECT_TRUE(harness.scene()->modified);
}

TEST_F(ElementCommands, ShowHideAndBlendDecideTheDrawnAlpha) {
    ESceneElement* e = add("e");
    // The drawn alpha is "a" times the blend factor, and 0 while hidden. With a at 0.5, blend 0.5
    // gives 0.25, and a bare "blend e" puts the factor back to 1, giving 0.5.
    e->aValue.setNumber(0.5f);
    run("hide e");
    EXPECT_FALSE(e->visible);
    EXPECT_TRUE(harness.scene()->modified);
    apply(e);
    EXPECT_FLOAT_EQ(e->alphaValue.payload.number, 0.0f);
    // "show" writes the drawn alpha 1 at once; the next refresh recomputes it from "a".
    run("show e");
    EXPECT_TRUE(e->visible);
    EXPECT_FLOAT_EQ(e->alphaValue.payload.number, 1.0f);
    run("blend e 0.5");
    apply(e);
    EXPECT_FLOAT_EQ(e->alphaValue.payload.number, 0.25f);
    run("blend e");
    apply(e);
    EXPECT_FLOAT_EQ(e->alphaValue.payload.number, 0.5f);
    // #r is cleared first, so the 1 can only come from is_visible.
    run("set #r none\n is_visible e #r");
    EXPECT_EQ(harness.text(harness.variable("#r")), "1");
}

TEST_F(ElementCommands, SetImageShowsAnotherPictureAndRestoresTheOwnOne) {
    ESceneElement* door = add("door");
    ESceneElement* open = add("open");
    ESceneElement* broken = add("broken");
    add("spot");
    VySceneImage own, openPicture, brokenPicture;
    door->picture = &own;
    open->picture = &openPicture;
    broken->picture = &brokenPicture;

    run("set_image door open");
    EXPECT_EQ(door->picture, &openPicture);
    EXPECT_EQ(door->imageElement, open);
    EXPECT_EQ(harness.content()->flightCount, 1);
    // Going from one borrowed picture to another must not turn the first into the one to return
    // to: the restore below has to give door its own picture, not that of open.
    run("set_image door broken");
    EXPECT_EQ(door->picture, &brokenPicture);
    run("set_image door 0");
    EXPECT_EQ(door->picture, &own);
    EXPECT_EQ(door->imageElement, nullptr);
    EXPECT_EQ(door->previousPicture, nullptr);
    // Restoring an element that shows its own picture keeps it.
    run("set_image door none");
    EXPECT_EQ(door->picture, &own);
    // A source without a picture shows none until restored.
    run("set_image door spot");
    EXPECT_EQ(door->picture, nullptr);
    // A word that names no element restores just as 0 and none do.
    run("set_image door x");
    EXPECT_EQ(door->picture, &own);
    // The pictures are locals, while the elements stay in the scene until the fixture's
    // destructor, so the pointers are cleared before the pictures go out of scope.
    door->picture = nullptr;
    open->picture = nullptr;
    broken->picture = nullptr;
}

using fixtures::CountedPicture;

TEST_F(ElementCommands, SetImageTakesAndDropsTexturesWhenTheSceneLoadsThemAtRunTime) {
    ESceneElement* door = add("door");
    ESceneElement* open = add("open");
    ESceneElement* broken = add("broken");
    CountedPicture own, openPicture, brokenPicture;
    door->picture = &own;
    open->picture = &openPicture;
    broken->picture = &brokenPicture;
    // The variable is set ahead of set_image in the same block, so the first switch already counts
    // references.
    run("set #runtime_loading 1\n set_image door open");
    EXPECT_EQ(openPicture.references, 1);
    // Door never took a reference on its own picture here, so switching away must give none back
    // and leave the count at 0.
    EXPECT_EQ(own.references, 0);
    // The switch gives back the reference on the picture shown so far and takes one on the new
    // picture, so door holds one borrowed picture at a time.
    run("set_image door broken");
    EXPECT_EQ(openPicture.references, 0);
    EXPECT_EQ(brokenPicture.references, 1);
    run("set_image door none");
    EXPECT_EQ(brokenPicture.references, 0);
    EXPECT_EQ(door->picture, &own);
    door->picture = nullptr;
    open->picture = nullptr;
    broken->picture = nullptr;
}

TEST_F(ElementCommands, TextsJoinWithoutSeparatorsAndLocalizedTextsComeByKey) {
    harness.mountFiles({{"data/texts/Localization.xml",
                         "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
                         " <Row><Cell><Data>harbour_sign</Data></Cell><Cell><Data>Quay \xC3\xA9</Data></Cell></Row>\n"
                         "</Table></Worksheet></Workbook>\n"}});
    // The file has to be mounted before this call and the call made before the script runs, since
    // get_local_text looks its key up in what was loaded. The first cell of a row is the key, the
    // second the text.
    harness.engine()->loadLocalization();
    run("set #n 4.5\n set_text #t 3 x #n\n get_local_text #l harbour_sign\n get_local_text #m no_such_key");
    EXPECT_EQ(harness.text(harness.variable("#t")), "3x4.50");
    // The joined text is interned, so equal texts share one pointer and can be compared by
    // address.
    EXPECT_EQ(harness.variable("#t")->payload.text, harness.intern("3x4.50"));
    EXPECT_EQ(harness.text(harness.variable("#l")), "Quay \xC3\xA9");
    // An unknown key still gives a value of text type, but with a null text pointer. Code reading
    // it must check the pointer, not just the type.
    EXPECT_EQ(harness.variable("#m")->type, vtText);
    EXPECT_EQ(harness.variable("#m")->payload.text, nullptr);
}

TEST_F(ElementCommands, FontsFallBackToOneAndTooltipsTakeTexts) {
    ESceneElement* sign = add("sign");
    VyFont first, second;
    EArray<VyFont*>& table = harness.engine()->fontTable();
    // Slot 0 is empty, so the usable font ids are 1 and 2. An id past the table, like 7, or a word
    // falls back to 1.
    table.append(nullptr);
    table.append(&first);
    table.append(&second);
    run("set_font $sign 2");
    EXPECT_EQ(sign->fontId, 2);
    EXPECT_TRUE(sign->fontRetained);
    run("set_font $sign 7");
    EXPECT_EQ(sign->fontId, 1);
    run("set_font $sign x");
    EXPECT_EQ(sign->fontId, 1);
    // The fraction is cut off, not rounded: rounding 2.9 would give 3, which is past the table and
    // would end at font 1.
    run("set_font $sign 2.9");
    EXPECT_EQ(sign->fontId, 2);
    run("set_tooltip sign quay");
    EXPECT_EQ(sign->tooltipText, harness.intern("quay"));
    run("set_tooltip sign 4");
    EXPECT_EQ(sign->tooltipText, harness.intern(""));
    // The table belongs to the engine and points at the two local fonts, so it is emptied before
    // they go out of scope.
    table.removeAll();
}

TEST_F(ElementCommands, SetParentKeepsTheAbsoluteDepthOfAnInheritingElement) {
    ESceneElement* boat = add("boat");
    ESceneElement* quay = add("quay");
    ESceneElement* flag = add("flag");
    boat->zValue.setNumber(10);
    quay->zValue.setNumber(4);
    flag->zValue.setNumber(3);
    flag->parent = boat;  // absolute depth 13
    // Depth 13 under quay at 4 needs an own value of 13 - 4 = 9. Detaching afterwards adds the 4
    // back and gives 13.
    run("set_parent flag quay");
    EXPECT_EQ(flag->parent, quay);
    EXPECT_FLOAT_EQ(flag->zValue.payload.number, 9);
    // The child stands behind its new parent in the update order.
    EXPECT_EQ(harness.scene()->updateOrder[harness.scene()->updateOrder.count() - 1], flag);
    run("set_parent flag none");
    EXPECT_EQ(flag->parent, nullptr);
    EXPECT_FLOAT_EQ(flag->zValue.payload.number, 13);
    // Without the inherit flag the value stays as it is.
    flag->placementFlags[PLACE_ADD_DEPTH] = 0;
    run("set_parent flag boat");
    EXPECT_EQ(flag->parent, boat);
    EXPECT_FLOAT_EQ(flag->zValue.payload.number, 13);
    // A parent inside the element's own subtree is refused.
    run("set_parent boat flag\n set_parent boat boat");
    EXPECT_EQ(boat->parent, nullptr);
    EXPECT_EQ(harness.messageText(), "");
}

// An element of another scene, reached through a variable, is no parent: that scene can close
// and free it while this one still places the child from it.
TEST_F(ElementCommands, SetParentRefusesAnElementOfAnotherScene) {
    ESceneElement* flag = add("flag");
    flag->zValue.setNumber(3);
    // With depth inherited, an accepted parent would show in the value too: 3 - 5 = -2 instead of
    // the 3 expected below.
    flag->placementFlags[PLACE_ADD_DEPTH] = 1;
    VyScene* harbour = harness.addScene("harbour");
    ESceneElement* mast = harness.addElement("mast", harbour);
    mast->zValue.setNumber(5);
    harness.context()->findOrCreateVariable("$far")->value->setPointer(vtElement, mast);
    run("set_parent flag $far");
    EXPECT_EQ(flag->parent, nullptr);
    EXPECT_FLOAT_EQ(flag->zValue.payload.number, 3);
}

}  // namespace
