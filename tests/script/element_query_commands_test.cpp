/*
 * Runs script commands that query or relink scene elements and checks both the script's answer and
 * the state left in the C++ objects. Elements are placed through the fixture, a statement is
 * wrapped in an init block and run by the harness, and the answer comes back as the text of #r.
 * Where that text is not enough, the tests read element fields, variable records and the harness's
 * message text directly. Some tests also plant pointers to their own objects in the scene, the
 * content or the font table, and take them out again before those objects die.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/KTrueText.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/services/VyFont.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/ElementTestSupport.h"

namespace {

// Elements of the harness scene placed by their centre, size and angle, and a script run over
// them.
class ElementQueryCommands : public ElementTest {
protected:
    // Runs before m_elements is destroyed, and the harness in the base class outlives both.
    // Emptying the scene's list here keeps it from holding pointers to freed elements.
    ~ElementQueryCommands() override { harness.scene()->elements.removeAll(); }

    // The fixture owns the element and the scene's list only points to it. Holding it by
    // unique_ptr keeps the returned address valid when later calls make the vector grow. The angle
    // is in degrees: 90 lays a tall bar flat.
    ESceneElement* place(const char* name, float x, float y, float w, float h, float angle = 0) {
        m_elements.push_back(std::make_unique<ESceneElement>());
        ESceneElement* element = m_elements.back().get();
        element->init(harness.scene(), name);
        setPlacement(element, x, y, w, h, angle);
        harness.scene()->elements.append(element);
        return element;
    }

    // #r starts as the word none, so a statement that runs neither of its branches returns "none"
    // instead of "yes" or "no". That word is text; a value of type none would read back as "?".
    std::string result(const char* statement) {
        harness.load(std::string("init {\n set #r none\n ") + statement + "\n}\n");
        return harness.text(harness.variable("#r"));
    }

private:
    std::vector<std::unique_ptr<ESceneElement>> m_elements;
};

// The big square spans 200 to 400 on both axes. The touching one spans 385 to 405 in x and so has
// corners inside it, while the one at 600 starts at 590, well clear.
TEST_F(ElementQueryCommands, CollisionsOfTurnedRectanglesAndOfBInsideA) {
    place("big", 300, 300, 200, 200);
    place("small", 300, 300, 20, 20);
    place("touching", 395, 300, 20, 20);
    place("apart", 600, 300, 20, 20);
    // A long thin bar beside the square, crossing its edge only when turned across.
    place("bar", 430, 300, 10, 200, 90);
    // Unturned, the bar spans x 425 to 435 and misses the square's edge at 400. Turned by 90
    // degrees it spans x 330 to 530 and y 295 to 305 and crosses that edge. With the bar as A, no
    // corner of the square lies in it, so only the edge crossing can report the hit.
    place("bar_flat", 430, 300, 10, 200, 0);
    struct Case {
        const char* a;
        const char* b;
        bool collide;
    };
    const Case cases[] = {
        {"big", "small", true},   // B inside A: corners of B in A
        {"small", "big", false},  // A inside B: no corner of B in A and no edges crossing
        {"big", "touching", true}, {"big", "apart", false}, {"bar", "big", true}, {"bar_flat", "big", false},
    };
    // The order of the two names matters: small and big are tried both ways round and give
    // different answers.
    for (const Case& c : cases) {
        std::string statement =
            std::string("is_collided ") + c.a + " " + c.b + " {\n set #r yes\n } else {\n set #r no\n }";
        EXPECT_EQ(result(statement.c_str()), c.collide ? "yes" : "no") << c.a << " / " << c.b;
    }
}

TEST_F(ElementQueryCommands, PointsParentsAndLinks) {
    ESceneElement* door = place("door", 100, 100, 40, 80);
    ESceneElement* knob = place("knob", 110, 100, 4, 4);
    knob->parent = door;
    // The door is 80 high about y = 100, so it covers y 60 to 140: 130 falls inside and 141 just
    // outside.
    EXPECT_EQ(result("in_element door 100 130 {\n set #r in\n } else {\n set #r out\n }"), "in");
    EXPECT_EQ(result("in_element door 100 141 {\n set #r in\n } else {\n set #r out\n }"), "out");
    // An unset variable as a coordinate runs neither branch, so #r keeps its starting word.
    EXPECT_EQ(result("in_element door #nothing 130 {\n set #r in\n } else {\n set #r out\n }"), "none");
    EXPECT_EQ(result("if_parent #p knob {\n set #r yes\n } else {\n set #r no\n }"), "yes");
    EXPECT_EQ(harness.variable("#p")->payload.pointer, door);
    EXPECT_EQ(result("if_parent #p door {\n set #r yes\n } else {\n set #r no\n }"), "no");
    // A failed if_parent still writes its result variable: it leaves none there, not a stale
    // parent.
    EXPECT_EQ(harness.variable("#p")->type, vtNone);
    EXPECT_EQ(result("if_linked e'knob {\n set #r yes\n } else {\n set #r no\n }"), "yes");
    EXPECT_EQ(result("if_linked e'door {\n set #r yes\n } else {\n set #r no\n }"), "no");
    // A value that is no element counts as not linked and takes the else branch, unlike the unset
    // coordinate above.
    EXPECT_EQ(result("if_linked 5 {\n set #r yes\n } else {\n set #r no\n }"), "no");
    EXPECT_EQ(harness.messageText(), "");
}

// Where the element is in the scene: world position, angle, scales and depth.
struct WorldPlacement {
    float x, y, angle, sx, sy, depth;
};

// Refreshes the transform before reading it, since the absolute values are results of
// updateTransform and do not follow a changed xValue or angleValue by themselves.
WorldPlacement worldOf(ESceneElement* e) {
    e->updateTransform();
    const VyTransform& t = e->transform;
    return {t.absX.payload.number,   t.absY.payload.number,   t.angle.payload.number,
            t.scaleX.payload.number, t.scaleY.payload.number, e->depth};
}

void expectSamePlacement(const WorldPlacement& a, const WorldPlacement& b, const char* when) {
    EXPECT_NEAR(a.x, b.x, 0.05f) << when;
    EXPECT_NEAR(a.y, b.y, 0.05f) << when;
    EXPECT_NEAR(a.angle, b.angle, 0.001f) << when;
    EXPECT_NEAR(a.sx, b.sx, 0.0001f) << when;
    EXPECT_NEAR(a.sy, b.sy, 0.0001f) << when;
    EXPECT_NEAR(a.depth, b.depth, 0.0001f) << when;
}

// Linking must rewrite the flag's own values relative to the boat so that its world placement
// stays put; unlinking must turn them back into world values.
TEST_F(ElementQueryCommands, LinkAndUnlinkKeepTheWorldPlacement) {
    ESceneElement* boat = place("boat", 200, 150, 100, 40, 30);
    boat->sxValue.setNumber(2.0f);
    boat->syValue.setNumber(0.5f);
    boat->zValue.setNumber(2.0f);
    ESceneElement* flag = place("flag", 260, 100, 10, 20, 10);
    flag->sxValue.setNumber(1.5f);
    flag->zValue.setNumber(5.0f);
    WorldPlacement before = worldOf(flag);

    result("link_element flag boat");
    EXPECT_EQ(flag->parent, boat);
    expectSamePlacement(worldOf(flag), before, "linked");
    // Local values are the world values with the boat's taken out: angle 10 - 30 = -20, x scale
    // 1.5 / 2 = 0.75, and depth 5 - 2 = 3.
    EXPECT_NEAR(flag->angleValue.payload.number, -20.0f, 0.001f);
    EXPECT_NEAR(flag->sxValue.payload.number, 0.75f, 0.0001f);
    EXPECT_NEAR(flag->zValue.payload.number, 3.0f, 0.0001f);
    // Linked, the flag now moves with the boat.
    boat->xValue.setNumber(250.0f);
    // Called only to refresh the boat's transform; the flag's world position is worked out from
    // its parent's, so the parent has to be updated first.
    worldOf(boat);
    EXPECT_NEAR(worldOf(flag).x, before.x + 50.0f, 0.05f);
    WorldPlacement moved = worldOf(flag);

    // Linking again to the same parent, to itself, or under its own child changes nothing.
    float x = flag->xValue.payload.number;
    result("link_element flag boat");
    result("link_element flag flag");
    result("link_element boat flag");
    // Compared exactly, without a tolerance: a refused link must leave the value untouched, not
    // recompute it to something close.
    EXPECT_EQ(flag->xValue.payload.number, x);
    EXPECT_EQ(boat->parent, nullptr);

    result("unlink_element flag");
    EXPECT_EQ(flag->parent, nullptr);
    // The reference is the placement after the boat's move, not the first one, because unlinking
    // keeps the flag where it is now. The angle returns to -20 + 30 = 10.
    expectSamePlacement(worldOf(flag), moved, "unlinked");
    EXPECT_NEAR(flag->xValue.payload.number, moved.x, 0.05f);
    EXPECT_NEAR(flag->angleValue.payload.number, 10.0f, 0.001f);
    EXPECT_EQ(harness.messageText(), "");
}

// The group carries the same name as the element crop_frame. Adding photo to it makes that element
// photo's cropElement, and removing photo clears the link again.
TEST_F(ElementQueryCommands, GroupMembershipAndItsCropRule) {
    ESceneElement* photo = place("photo", 100, 100, 40, 40);
    ESceneElement* frame = place("crop_frame", 100, 100, 60, 60);
    ESceneGroup* group = harness.scene()->groupPool.produce();
    group->init(harness.scene(), harness.intern("crop_frame"));
    harness.scene()->groups.append(group);

    // Added twice on purpose: the second group_add must not create a duplicate member.
    result("get_group #g crop_frame\n group_add photo #g\n group_add photo #g");
    ASSERT_EQ(group->members.count(), 1);
    EXPECT_EQ(group->members[0], photo);
    EXPECT_TRUE(group->changed);
    EXPECT_EQ(photo->cropElement, frame);
    EXPECT_TRUE(photo->savedState);

    // Reset so that the next check sees only what group_remove does, not the mark left by
    // group_add.
    group->changed = false;
    result("get_group #g crop_frame\n group_remove photo #g");
    EXPECT_EQ(group->members.count(), 0);
    EXPECT_TRUE(group->changed);
    EXPECT_EQ(photo->cropElement, nullptr);
    // Removing a non-member still marks the group changed, and nothing else.
    group->changed = false;
    result("get_group #g crop_frame\n group_remove frame #g");
    EXPECT_TRUE(group->changed);
    EXPECT_EQ(harness.messageText(), "");
}

TEST_F(ElementQueryCommands, VisibilityPictureCarriedElementAndCamera) {
    ESceneElement* lamp = place("lamp", 612, 384, 20, 20);
    // The result variable need not exist before.
    EXPECT_EQ(result("is_visible lamp #seen\n set #r #seen"), "1");
    lamp->visible = false;
    EXPECT_EQ(result("is_visible lamp #hidden\n set #r #hidden"), "0");
    // A value that is no element is answered with 0, not with an error.
    EXPECT_EQ(result("is_visible 7 #other\n set #r #other"), "0");

    const char* textured = "if_textured e'lamp {\n set #r yes\n } else {\n set #r no\n }";
    EXPECT_EQ(result(textured), "no");
    VySceneImage image;
    // Aligned storage that only supplies a non-null texture address; no VyTexture is ever
    // constructed in it, so it must not be used as one.
    alignas(16) unsigned char fakeTexture[16] = {};
    image.texture = reinterpret_cast<VyTexture*>(fakeTexture);
    lamp->picture = &image;
    EXPECT_EQ(result(textured), "yes");
    // The image is local to this test while the lamp lives until the fixture is destroyed, so the
    // pointer has to go first.
    lamp->picture = nullptr;
    EXPECT_EQ(result("if_textured 3 {\n set #r yes\n } else {\n set #r no\n }"), "none");

    result("get_picked_element #r");
    // #r held the text none before the call, so type none here shows that the command wrote its
    // result even with nothing carried.
    EXPECT_EQ(harness.variable("#r")->type, vtNone);
    harness.content()->interaction.carriedElement = lamp;
    result("get_picked_element #p");
    EXPECT_EQ(harness.variable("#p")->payload.pointer, lamp);
    // The interaction state belongs to the harness and outlives the lamp.
    harness.content()->interaction.carriedElement = nullptr;

    // Zoom 2 about the screen centre, then a camera turned by 90 degrees, then a shake.
    VyScene* scene = harness.scene();
    if (!scene->camera)
        scene->camera = new VySceneCamera(scene);
    VySceneCamera* camera = scene->camera;
    camera->centreX = 512.0f;
    camera->centreY = 384.0f;
    camera->zoom = 2.0f;
    result("cam_transform #cx #cy e'lamp");
    // The lamp lies 100 right of the centre; zoom 2 doubles that to 200, giving 512 + 200 = 712,
    // while y stays on the centre line.
    EXPECT_NEAR(harness.variable("#cx")->payload.number, 712.0f, 0.01f);
    EXPECT_NEAR(harness.variable("#cy")->payload.number, 384.0f, 0.01f);
    ESceneElement* view = place("CAMERA", 512, 384, 1024, 768, 90);
    camera->cameraElement = view;
    camera->shakenX = 3.0f;
    result("cam_transform #cx #cy e'lamp");
    // The 90 degree camera turns the zoomed offset (200, 0) into (0, -200), giving (512, 184), and
    // the shake then adds 3 to x.
    EXPECT_NEAR(harness.variable("#cx")->payload.number, 515.0f, 0.01f);
    EXPECT_NEAR(harness.variable("#cy")->payload.number, 184.0f, 0.01f);
    camera->cameraElement = nullptr;
    EXPECT_EQ(harness.messageText(), "");
}

// A plain variable has a record even before its first use, so it receives the result. An array
// entry or custom property that was never made has none, and the command neither writes nor
// creates it.
TEST(ScriptReadModeResults, TextToNumberAndIsVisibleWriteOnlyWhereARecordExists) {
    struct Case {
        const char* statements;
        const char* variable;
        const char* expected;  // "?": none
    };
    const Case cases[] = {
        {"set #n 0\ntext_to_number #n +42", "#n", "42"},
        {"text_to_number #list[1] +42", "#list", "?"},
        {"text_to_number $lamp.amount +42\nset #probe $lamp.amount", "#probe", "?"},
        {"is_visible lamp #seen", "#seen", "1"},
        {"is_visible lamp #list[0]", "#list", "?"},
        {"is_visible lamp $lamp.seen\nset #probe $lamp.seen", "#probe", "?"},
    };
    // A fresh harness for each case, so that no variable, array or property made by one can serve
    // as the record for the next.
    for (const Case& c : cases) {
        ScriptHarness harness;
        harness.addElement("lamp");
        harness.load(std::string("init {\n") + c.statements + "\n}\n");
        EXPECT_EQ(harness.text(harness.variable(c.variable)), c.expected) << c.statements;
        EXPECT_EQ(harness.messageText(), "") << c.statements;
    }
    // A literal in the result's place reads as itself, and an object named directly as its
    // own value: the commands leave both alone.
    ScriptHarness harness;
    harness.addElement("lamp");
    harness.load("init {\n text_to_number 7 +42\n is_visible lamp 5\n text_to_number *box +42\n}\n");
    // The top-level command is init, and its first parameter holds the block with the three
    // commands. Their parameters are inspected after the run to see whether a literal was
    // overwritten.
    EValue& init = harness.context()->topLevelBlock.commands[0]->parameters[0];
    ASSERT_EQ(init.type, vtBlock);
    auto* block = static_cast<VyScriptBlock*>(init.payload.pointer);
    EXPECT_EQ(harness.text(&block->commands[0]->parameters[0]), "7");
    EXPECT_EQ(harness.text(&block->commands[1]->parameters[1]), "5");
    VyScriptObject* box = harness.context()->findOrCreateObject("box");
    // Had the result been written here, the object's reference to itself would have become the
    // number 42.
    EXPECT_EQ(box->selfValue.type, vtObject);
    EXPECT_EQ(box->selfValue.payload.pointer, box);
}

TEST_F(ElementQueryCommands, TextWidthNeedsATextOrALocalizedKey) {
    ESceneElement* sign = place("sign", 100, 100, 80, 20);
    // A font without glyph pages: every text measures 0, which is enough to see it written.
    VyFont font;
    font.textFace = new KTrueText();
    EArray<VyFont*>& table = harness.engine()->fontTable();
    table.append(nullptr);
    // The null entry takes index 0, so the font lands at index 1, the value given to fontId below.
    table.append(&font);
    sign->fontId = 1;
    const char* measure = "set #w none\n text_width sign #w\n set #r #w";
    // A key without a localized text: the error, and nothing measured.
    sign->textValue.setNumber(0.0f);
    sign->textKeyValue.setText(harness.intern("sign_missing_key"));
    EXPECT_EQ(result(measure), "none");
    EXPECT_EQ(harness.messageText(), "Error: Element doesn't have text key in localization\n");
    harness.clearMessages();
    // The element's own text comes first.
    sign->textValue.setText(harness.intern("OPEN"));
    // The missing key is still set, yet a text of the element's own is measured without looking it
    // up.
    EXPECT_EQ(result(measure), "0");
    // Neither a text nor a key: nothing is measured, silently.
    sign->textValue.setNumber(0.0f);
    sign->textKeyValue.setNumber(0.0f);
    EXPECT_EQ(result(measure), "none");
    EXPECT_EQ(harness.messageText(), "");
    // The font is a local object, so the engine's table must drop its pointer before the test
    // returns.
    table.removeAll();
}

}  // namespace
