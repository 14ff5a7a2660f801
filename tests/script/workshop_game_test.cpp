// The fixture workshop: a scene whose scripts branch, loop, call, compute, sort, measure and
// query its elements, loaded from its script file and played for a few clicks.
#include <gtest/gtest.h>

#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/ElementTestSupport.h"

namespace {

class WorkshopGame : public ElementTest {
protected:
    ESceneElement* place(const char* name, float x, float y, float w, float h, float angle = 0.0f) {
        ESceneElement* element = harness.addElement(name);
        setPlacement(element, x, y, w, h, angle);
        return element;
    }

    std::string text(const char* name) {
        EValue* value = harness.variable(name);
        return value ? harness.text(value) : "<missing>";
    }
    float number(const char* name) {
        EValue* value = harness.variable(name);
        EXPECT_TRUE(value && value->type == vtNumber) << name;
        return value && value->type == vtNumber ? value->payload.number : -12345.0f;
    }
    std::string entries(const char* name) {
        EArray<EValue*>* array = EValue::asArray(harness.variable(name));
        if (!array)
            return "<no array>";
        std::string out;
        for (EValue* entry : *array)
            out += "[" + harness.text(entry) + "]";
        return out;
    }
};

TEST_F(WorkshopGame, ItsScriptsComputeQueryAndArrangeTheRoom) {
    harness.mountFixtureGame("games/script_workshop");
    ESceneElement* boat = place("boat", 200, 150, 100, 40, 30);
    ESceneElement* flag = place("flag", 260, 100, 10, 20, 10);
    ESceneElement* lamp = place("lamp", 612, 384, 20, 20);
    ESceneElement* crate = place("crate", 230, 150, 20, 20);
    VyScene* scene = harness.scene();
    ESceneGroup* deck = scene->groupPool.produce();
    deck->init(scene, harness.intern("deck"));
    scene->groups.append(deck);
    if (!scene->camera)
        scene->camera = new VySceneCamera(scene);
    scene->camera->centreX = 512.0f;
    scene->camera->centreY = 384.0f;
    scene->camera->zoom = 2.0f;
    const float flagX = flag->transform.absX.payload.number;
    const float flagY = flag->transform.absY.payload.number;

    harness.loadScripts();
    harness.link();
    // What the keeper typed into the notice board's field (texts with dots come from input).
    harness.context()->findOrCreateVariable("#typed_address")->value->setText(harness.intern("keeper@harbour.com"));
    harness.runInitBlocks();
    // The one message: "print" hands its joined text to the engine.
    EXPECT_EQ(harness.messageText(), "workshop 10 3\n");

    // Arithmetic and the math table.
    EXPECT_FLOAT_EQ(number("#a"), 4.8f);
    EXPECT_EQ(text("#zero"), "0");
    EXPECT_EQ(text("#m"), "2");
    EXPECT_EQ(text("#mz"), "0");  // modulo by a divisor whose integer part is 0
    EXPECT_EQ(number("#abs"), 3.5f);
    EXPECT_EQ(text("#root"), "7");
    EXPECT_EQ(text("#pow"), "1024");
    EXPECT_NEAR(number("#sin"), 0.5f, 1e-5f);
    EXPECT_NEAR(number("#cos"), 0.5f, 1e-5f);
    EXPECT_NEAR(number("#atan"), 45.0f, 1e-4f);
    EXPECT_EQ(text("#floor"), "-3");
    EXPECT_EQ(text("#trunc"), "-2");
    EXPECT_EQ(text("#int"), "3");
    EXPECT_GE(number("#dice"), 1.0f);
    EXPECT_LE(number("#dice"), 6.0f);
    EXPECT_EQ(text("#math"), "7");
    EXPECT_EQ(number("#math2"), 1.5f);
    EXPECT_EQ(text("#math3"), "1");
    EXPECT_EQ(text("#untouched"), "5");
    EXPECT_EQ(number("#weight"), 125.0f);
    ASSERT_EQ(harness.variable("#local")->type, vtText);
    EXPECT_NE(text("#local"), "");
    ASSERT_EQ(harness.variable("#h1")->type, vtFunction);
    EXPECT_NE(harness.variable("#h1")->payload.pointer, harness.variable("#h2")->payload.pointer);
    EXPECT_TRUE(scene->modified);

    // Loops restore their variable; the joined conditions read left to right.
    EXPECT_EQ(text("#sum"), "10");
    EXPECT_EQ(text("#i"), "99");
    EXPECT_EQ(text("#count"), "3");
    EXPECT_EQ(text("#if1"), "yes");
    EXPECT_EQ(text("#if2"), "yes");
    EXPECT_EQ(text("#if3"), "yes");
    EXPECT_EQ(text("#if4"), "no");

    // The crates sorted by a script comparator, the light ones mapped out.
    EXPECT_EQ(entries("#crates"), "[30][12][7][4]");
    EXPECT_EQ(entries("#light"), "[7][4]");
    EXPECT_EQ(text("#crate_count"), "4");
    EXPECT_EQ(text("#light_count"), "2");
    EXPECT_EQ(text("#total"), "53");
    EXPECT_EQ(text("#w"), "none");
    EArray<EValue*>* order = EValue::asArray(harness.variable("#order"));
    ASSERT_NE(order, nullptr);
    float orderSum = 0.0f;
    for (EValue* entry : *order)
        orderSum += entry->payload.number;
    EXPECT_EQ(order->count(), 5);
    EXPECT_EQ(orderSum, 10.0f);
    // A call with fewer arguments than formals leaves the rest none.
    EXPECT_EQ(text("#label"), "heavy");
    EXPECT_EQ(harness.variable("#note_was")->type, vtNone);

    // Texts and time.
    EXPECT_EQ(text("#tail"), "ef");
    EXPECT_EQ(text("#middle"), "bc");
    EXPECT_EQ(entries("#parts"), "[rope][][sail]");
    EXPECT_EQ(text("#part_count"), "3");
    EXPECT_EQ(text("#has"), "1");
    EXPECT_EQ(text("#lacks"), "0");
    EXPECT_EQ(text("#mail"), "1");
    EXPECT_EQ(text("#not_mail"), "0");
    EXPECT_EQ(text("#bytes"), "5");
    ASSERT_EQ(harness.variable("#stamp")->type, vtText);
    EXPECT_GT(std::stoll(text("#stamp")), 1600000000LL);
    EXPECT_GE(number("#age"), 0.0f);
    EXPECT_LE(number("#age"), 2.0f);
    EXPECT_GE(number("#age_local"), 0.0f);

    // Geometry.
    EXPECT_EQ(text("#dist"), "5");
    EXPECT_EQ(text("#near"), "1");
    EXPECT_EQ(text("#far"), "0");
    EXPECT_EQ(text("#up"), "90");
    EXPECT_EQ(text("#back"), "180");
    EXPECT_NEAR(number("#to_lamp"), 29.59f, 0.01f);  // from (200, 150) to (612, 384)
    EXPECT_EQ(text("#scaled"), "150");
    EXPECT_EQ(text("#cross_x"), "5");
    EXPECT_EQ(text("#cross_y"), "5");

    // Kinds and the scene's things.
    EXPECT_EQ(text("#kind"), "2");
    for (const char* name : {"#is_text", "#is_number", "#is_element", "#is_group", "#is_function", "#is_array",
                             "#is_task", "#is_signal", "#is_scene"})
        EXPECT_EQ(text(name), "yes") << name;
    EXPECT_EQ(text("#is_sound"), "no");
    EXPECT_EQ(harness.variable("#deck")->payload.pointer, deck);
    EXPECT_EQ(harness.variable("#deck_too")->payload.pointer, deck);
    EXPECT_EQ(harness.variable("#here")->payload.pointer, scene);
    EXPECT_EQ(text("#nowhere"), "-1");
    EXPECT_EQ(harness.variable("#found")->payload.pointer, lamp);
    EXPECT_EQ(harness.variable("#fn")->type, vtFunction);

    // Elements: the flag rides the boat where it stood; the lamp is hit, apart and seen.
    EXPECT_EQ(flag->parent, boat);
    flag->updateTransform();
    EXPECT_NEAR(flag->transform.absX.payload.number, flagX, 0.05f);
    EXPECT_NEAR(flag->transform.absY.payload.number, flagY, 0.05f);
    EXPECT_EQ(text("#flag_linked"), "yes");
    EXPECT_EQ(text("#has_parent"), "yes");
    EXPECT_EQ(harness.variable("#flag_parent")->payload.pointer, boat);
    EXPECT_EQ(text("#lamp_hit"), "yes");
    EXPECT_EQ(text("#boat_crate"), "yes");
    EXPECT_EQ(text("#lamp_boat"), "no");
    ASSERT_EQ(deck->members.count(), 1);
    EXPECT_EQ(deck->members[0], crate);
    EXPECT_TRUE(deck->changed);
    EXPECT_EQ(text("#lamp_visible"), "1");
    EXPECT_EQ(text("#lamp_textured"), "no");
    EXPECT_EQ(text("#lamp_x"), "712");
    EXPECT_EQ(text("#lamp_y"), "384");
    // No font is loaded here: the width is left as it was.
    EXPECT_EQ(text("#lamp_text_width"), "none");
    EXPECT_EQ(harness.variable("#picked")->type, vtNone);
    // No scene change runs.
    EXPECT_EQ(text("#scene_state"), "0");
    EXPECT_TRUE(lamp->savedState);

    // The boat casts off while the lamp is carried: the flag stays where it stands.
    harness.clearMessages();
    harness.content()->interaction.carriedElement = lamp;
    boat->xValue.setNumber(300.0f);
    boat->updateTransform();
    flag->updateTransform();
    const float ridingX = flag->transform.absX.payload.number;
    EXPECT_NEAR(ridingX, flagX + 100.0f, 0.05f);
    harness.click(boat);
    harness.tick();
    EXPECT_EQ(flag->parent, nullptr);
    EXPECT_EQ(text("#still_linked"), "no");
    EXPECT_EQ(harness.variable("#carried")->payload.pointer, lamp);
    flag->updateTransform();
    EXPECT_NEAR(flag->transform.absX.payload.number, ridingX, 0.05f);
    harness.content()->interaction.carriedElement = nullptr;

    // The crate asks for what a plain element does not hold: nothing changes and nothing is
    // reported.
    harness.content()->transitionState = 2;
    harness.click(crate);
    harness.tick();
    // A scene change is running now: its state is seen.
    EXPECT_EQ(text("#state_on_click"), "2");
    harness.content()->transitionState = 0;
    // The lamp has no particle description: "if_particle" passes it by, "emit_stop" finds no
    // emitter of it; it has no text field, so "clear_focus" has nothing to do.
    EXPECT_EQ(harness.messageText(), "");
    EXPECT_EQ(harness.variable("#particle")->type, vtNone);
    harness.tick();
    EXPECT_EQ(text("#is_signal"), "yes");
}

}  // namespace
