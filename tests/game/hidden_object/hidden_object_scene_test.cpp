// The hidden-object scene: collecting and dealing objects, finding them through the disappear
// animation and the strikeout, rounds, the riddle and the end of the game; the list's pure rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "platform/game/KRandom.h"
#include "source/SceneObjects/scenes/SceneTypeResolver.h"
#include "source/core/services/VyResourceManager.h"
#include "source/game/VyMinigameSceneKinds.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/LogText.h"

namespace {

class HiddenObjectTest : public SceneTest {
protected:
    HiddenObjectTest() {
        seedRandom(7);
        win32::srand(1);
        scene = adoptScene<VySceneHo>("ho_attic");
        run("set #finished 0\nset #iterations 0\nset #riddles 0\n");
        define("fun ho_finished {\nadd #finished 1\n}\n");
        define("fun ho_init_iteration {\nadd #iterations 1\n}\n");
        define("fun ho_riddle_activated {\nadd #riddles 1\n}\n");
    }

    // An "ho_" element (with its record, as the loader gives it), visible.
    ESceneElement* item(const char* name) {
        ESceneElement* element = addElement(scene, name, 100, 100, 40, 40, 1);
        element->hoInfo = scene->hoInfoPool.produce();
        element->hoInfo->reset(element);
        return element;
    }

    // The attic: 17 objects; "ho_rope" has two instances, three objects have a
    // drop target, one is concealed.
    void attic() {
        const char* plain[] = {"ho_cup", "ho_fan",  "ho_key",   "ho_map",  "ho_owl",  "ho_pen",    "ho_saw",
                               "ho_hat", "ho_bell", "ho_broom", "ho_comb", "ho_drum", "ho_rope|a", "ho_rope|b"};
        for (const char* name : plain)
            item(name);
        for (const char* name : {"ho_lamp", "ho_vase", "ho_clock"}) {
            item(name);
            std::string target = std::string("target_") + name;
            item(target.c_str());
        }
        ESceneElement* mask = item("ho_mask");
        mask->findCustomProperty("concealed", true)->value.setNumber(1.0f);
    }

    void define(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, "ho_test", false);
        context->link();
        context->runInitBlocks();
        context->run();
    }
    void run(const std::string& text) {
        const std::string name = "ho_step_" + std::to_string(runs++);
        define("fun " + name + " {\n" + text + "}\n");
        scene->scriptContext->findOrCreateFunction(harness.intern(name.c_str()))->call(true, nullptr);
    }
    float var(const char* name) {
        EValue* value = scene->scriptContext->findOrCreateVariable(name)->value;
        return value && value->type == vtNumber ? value->payload.number : -12345.0f;
    }
    std::set<std::string> listed() {
        std::set<std::string> names;
        for (VySceneHOItem* object : scene->objects)
            names.insert(object->name);
        return names;
    }
    // The attic's objects in three rounds of two: the groups "ho_iteration_1" to "_3".
    static constexpr const char* ROUNDS[3][2] = {{"ho_cup", "ho_fan"}, {"ho_key", "ho_map"}, {"ho_owl", "ho_pen"}};
    void addRoundGroups() {
        for (int r = 0; r < 3; r++) {
            ESceneGroup* group = scene->groupPool.produce();
            group->init(scene, harness.intern(("ho_iteration_" + std::to_string(r + 1)).c_str()));
            for (const char* name : ROUNDS[r])
                group->members.append(scene->findElementByText(name));
            scene->groups.append(group);
        }
    }
    int interactive() {
        int count = 0;
        for (VySceneHOItem* object : scene->objects) {
            bool concealed = false;
            for (ESceneElement* e : object->instances)
                concealed |= e->findCustomProperty("concealed", false) != nullptr;
            count += (object->hasTarget || concealed) ? 1 : 0;
        }
        return count;
    }
    void ticks(int n) {
        for (int i = 0; i < n; i++)
            scene->tick();
    }
    // Finds every listed instance by a click and plays the effects out.
    void findAll() {
        for (VySceneHOItem* object : std::vector<VySceneHOItem*>(scene->objects.begin(), scene->objects.end()))
            for (ESceneElement* instance : object->instances)
                if (!instance->hoInfo->target)
                    instance->pickUp();
                else
                    instance->collect();
    }

    VySceneHo* scene = nullptr;
    int runs = 0;
};

TEST(HiddenObjectKinds, HoAndMhoNamesMakeTheHiddenObjectScene) {
    registerMinigameSceneKinds();
    for (const char* name : {"ho", "ho_attic", "mho", "mho_desk"})
        EXPECT_EQ(SceneTypeResolver::instance()->resolveKind(name), VySceneKind::HiddenObject) << name;
    EXPECT_NE(SceneTypeResolver::instance()->resolveKind("hold"), VySceneKind::HiddenObject);
}

TEST_F(HiddenObjectTest, DefaultsListTwelveWithTheInteractiveQuotaAndDebugKeepsAll) {
    attic();
    scene->initGame(0, 12, 0, 0);
    EXPECT_EQ(scene->objects.count(), 12);
    EXPECT_EQ(interactive(), 2);
    EXPECT_EQ(scene->listSlots, 12);
    EXPECT_TRUE(scene->started);
    for (int i = 0; i < scene->objects.count(); i++)
        EXPECT_EQ(scene->objects[i]->Index, i);
    EXPECT_EQ(var("#NUM_OBJECTS"), 12.0f);

    // A second game lists others: what was in the last game is skipped.
    const std::set<std::string> first = listed();
    scene->initGame(0, 12, 0, 0);
    for (const std::string& name : listed())
        EXPECT_EQ(first.count(name), 0u) << name;

    scene->clearObjects();
    for (ESceneElement* element : scene->elements)
        if (element->hoInfo)
            element->hoInfo->inThisGame = 0;
    scene->initGame(1, 12, 0, 0);
    EXPECT_EQ(scene->objects.count(), 17);
    // The two-instance object, listed whatever the draw in a debug game, is one object with
    // both instances.
    VySceneHOItem* rope = scene->findObject("ho_rope");
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->instances.count(), 2);
    EXPECT_EQ(scene->listText(rope), "rope (2)");
}

// An "ho_" element the loader gave no record ends the collection where it stands: what came
// before it is listed in element order, unshuffled, and nothing after it is.
TEST_F(HiddenObjectTest, AnElementWithoutARecordEndsTheCollectionUnshuffled) {
    const char* before[] = {"ho_cup", "ho_fan", "ho_key", "ho_map", "ho_owl", "ho_pen"};
    for (const char* name : before)
        item(name);
    addElement(scene, "ho_stray", 100, 100, 40, 40, 1);
    item("ho_saw");
    for (int debug : {0, 1}) {
        SCOPED_TRACE(debug);
        scene->clearObjects();
        scene->initGame(debug, 12, 0, 0);
        ASSERT_EQ(scene->objects.count(), 6);
        for (int i = 0; i < 6; i++)
            EXPECT_STREQ(scene->objects[i]->name, before[i]) << i;
    }
}

TEST_F(HiddenObjectTest, ForcedSlotsOrderTheListAndTheShuffleIsSeeded) {
    attic();
    run("set #ho_forced_object_01 pen\nset #ho_forced_object_02 owl\n");
    scene->initGame(0, 6, 0, 0);
    ASSERT_EQ(scene->objects.count(), 6);
    EXPECT_STREQ(scene->objects[0]->name, "ho_pen");
    EXPECT_STREQ(scene->objects[1]->name, "ho_owl");
}

TEST_F(HiddenObjectTest, SlotsFollowTheColumnRule) {
    struct Case {
        int n, index;
        float x, y;
    } cases[] = {
        {1, 0, 512, 711},
        {4, 3, 512 + 84, 711 - 11.5f},
        {9, 4, 512, 711},
        {12, 11, 512 + 252, 711 - 23},
        // At each column count's edge: 2 in two columns, 5 in three, 10 in four.
        {2, 1, 512 + 84, 711},
        {5, 0, 512 - 168, 711 + 11.5f},
        {10, 0, 512 - 252, 711 + 23},
        // More than twelve still take three rows at most.
        {16, 0, 512 - 252, 711 + 23},
        {30, 0, 512 - 252, 711 + 23},
    };
    VySceneHOItem object;
    for (const Case& c : cases) {
        scene->assignSlot(&object, c.index, c.n);
        EXPECT_FLOAT_EQ(object.x, c.x) << c.n;
        EXPECT_FLOAT_EQ(object.y, c.y) << c.n;
        EXPECT_TRUE(object.shown);
    }
}

// Names come from the localization (the text as written, UTF-8), else the object name without
// its "ho_"; several instances carry the count still to find.
TEST_F(HiddenObjectTest, ListedNamesAreLocalizedWithTheirCount) {
    harness.mountFiles({{"data/texts/Localization.xml",
                         "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
                         " <Row><Cell><Data>ho_shell</Data></Cell><Cell><Data>Sea shell \xC3\xA9</Data></Cell></Row>\n"
                         "</Table></Worksheet></Workbook>\n"}});
    harness.engine()->loadLocalization();
    item("ho_shell|1");
    item("ho_shell|2");
    item("ho_cup");
    scene->initGame(1, 12, 0, 0);
    VySceneHOItem* shell = scene->findObject("ho_shell");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(scene->listText(shell), "Sea shell \xC3\xA9 (2)");
    EXPECT_EQ(scene->listText(scene->findObject("ho_cup")), "cup");
}

// With more than eleven localized names the list font orders them by width so that the six
// longest stand in the outer columns (slots 0, 3, 4, 7, 8 and 11); objects without a localized
// name follow in their dealt order. With eleven the dealt order stands.
TEST_F(HiddenObjectTest, LocalizedNamesByWidthFillTheOuterColumns) {
    // "ho_kNN" is localized to a run of x's of a length of its own; "ho_u1" has no text.
    const int lengths[12] = {5, 12, 3, 9, 1, 7, 11, 2, 10, 4, 8, 6};
    std::string rows;
    for (int i = 0; i < 12; i++) {
        char key[16];
        std::snprintf(key, sizeof(key), "ho_k%02d", i + 1);
        rows += std::string(" <Row><Cell><Data>") + key + "</Data></Cell><Cell><Data>" + std::string(lengths[i], 'x') +
                "</Data></Cell></Row>\n";
        item(key);
    }
    item("ho_u1");
    // Font 1: every "x" 10 pixels wide.
    harness.mountFiles({{"data/texts/Localization.xml", "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n" +
                                                            rows + "</Table></Worksheet></Workbook>\n"},
                        {"data/texts/fonts.cfg", "Sans=12"},
                        {"data/texts/font_1.ktext", "%ktext 2 0 1\n120 0 0 10 12 10 12 0 0 0\n"}});
    harness.engine()->loadLocalization();
    VyResourceManager fonts;
    harness.engine()->resourceManager = &fonts;
    harness.engine()->buildFonts();

    // Each deal starts from the same random state; "ignored" leaves one object out.
    auto deal = [&](const char* ignored) {
        scene->clearObjects();
        seedRandom(7);
        run(std::string("set #ho_ignore_object_01 ") + ignored + "\n");
        scene->initGame(0, 13, 0, 0);
        std::vector<std::string> names;
        for (VySceneHOItem* object : scene->objects)
            names.push_back(object->name);
        return names;
    };
    // Without the font loaded no width is known: the dealt order.
    ASSERT_EQ(getFontTable()->getTextFace(0), nullptr);
    const std::vector<std::string> dealtEleven = deal("k12");
    ASSERT_EQ(dealtEleven.size(), 12u);

    harness.engine()->retainFont(0, true);
    ASSERT_NE(getFontTable()->getTextFace(0), nullptr);
    EXPECT_EQ(scene->listTextWidth("xxx"), 30.0f);
    EXPECT_EQ(deal("k12"), dealtEleven) << "eleven localized names keep the dealt order";
    EXPECT_EQ(deal("none"),
              (std::vector<std::string>{"ho_k02", "ho_k08", "ho_k03", "ho_k07", "ho_k09", "ho_k12", "ho_k05", "ho_k04",
                                        "ho_k11", "ho_k01", "ho_k10", "ho_k06", "ho_u1"}));
    harness.engine()->retainFont(0, false);
    harness.engine()->resourceManager = nullptr;
}

// A found object with a "picked_" twin: the twin fades in, and once it shows in full the clicked
// picture leaves, faded out over 20 ticks by the sweep, at once by the pop.
TEST_F(HiddenObjectTest, TheClickedPictureLeavesOnceItsTwinShows) {
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        scene->clearObjects();
        ESceneElement* cup = item(type == 1 ? "ho_cup" : "ho_jug");
        ESceneElement* twin = item(type == 1 ? "picked_ho_cup" : "picked_ho_jug");
        // Both tick as loaded elements do (their fades run in their own tick).
        scene->updateOrder.append(cup);
        scene->updateOrder.append(twin);
        for (ESceneElement* element : scene->elements)
            if (element->hoInfo)
                element->hoInfo->inThisGame = 0;
        run("set #e_override_ho_pick " + std::to_string(type) + "\n");
        scene->initGame(1, 12, 0, 0);
        ticks(3);
        ASSERT_EQ(cup->hoInfo->picked, twin);
        cup->pickUp();
        int ticked = 0;
        while (twin->alphaValue.payload.number < 1.0f && ticked++ < 40)
            scene->tick();
        ASSERT_LT(ticked, 40);
        scene->tick();
        if (type == 2) {
            EXPECT_FALSE(cup->visible);
            continue;
        }
        EXPECT_TRUE(cup->visible);
        ticks(10);
        EXPECT_TRUE(cup->visible);
        EXPECT_EQ(cup->fadeTotal, 20);
        EXPECT_FALSE(cup->fadeIn);
        ticks(12);
        EXPECT_FALSE(cup->visible);
    }
}

// An mho scene's list lives on its "inventory_mho_background": the element takes the list as its
// draw hook when the game is dealt, and the names stand over its centre. Without it each tick
// says so, once, and the names get no place.
TEST_F(HiddenObjectTest, AnMhoSceneBindsItsListElementOrSaysItIsMissing) {
    scene = adoptScene<VySceneHo>("mho_desk");
    scene->setUpAfterLoad();
    item("ho_cup");
    item("ho_pen");
    const std::string missing = "Missing element \"inventory_mho_background\" in scene mho_desk";
    auto reports = [&] {
        int n = 0;
        for (const std::string& message : harness.messages())
            n += message.find(missing) != std::string::npos ? 1 : 0;
        return n;
    };
    scene->initGame(0, 12, 0, 0);
    EXPECT_EQ(reports(), 1);
    ticks(3);
    const int before = reports();
    ticks(4);
    EXPECT_EQ(reports(), before + 4);
    for (VySceneHOItem* object : scene->objects)
        EXPECT_EQ(object->x, 0.0f) << object->name;

    ESceneElement* list = addElement(scene, "inventory_mho_background", 300, 500, 400, 50);
    list->updateTransform();
    scene->clearObjects();
    scene->initGame(0, 12, 0, 0);
    EXPECT_NE(list->customDraw, nullptr);
    // Something else takes the hook over: the next tick gives it back.
    list->customDraw = nullptr;
    harness.clearMessages();
    ticks(1);
    EXPECT_NE(list->customDraw, nullptr);
    EXPECT_EQ(reports(), 0);
    // Two names in two columns 168 wide about the element's centre.
    const float cx = list->cxValue.payload.number;
    std::set<float> columns;
    for (VySceneHOItem* object : scene->objects) {
        columns.insert(object->x);
        EXPECT_FLOAT_EQ(object->y, list->cyValue.payload.number);
    }
    EXPECT_EQ(columns, (std::set<float>{cx - 84.0f, cx + 84.0f}));

    // The scene's own slot width takes over; the engine reads it and keeps it out of saves.
    run("set #e_inventory_ho_dw 100\nset #e_inventory_ho_dh 30\n");
    VyScriptVariable* width = scene->scriptContext->findOrCreateVariable("#e_inventory_ho_dw");
    VyScriptVariable* height = scene->scriptContext->findOrCreateVariable("#e_inventory_ho_dh");
    ticks(1);
    columns.clear();
    for (VySceneHOItem* object : scene->objects)
        columns.insert(object->x);
    EXPECT_EQ(columns, (std::set<float>{cx - 50.0f, cx + 50.0f}));
    EXPECT_EQ(width->saved, 0);
    EXPECT_EQ(height->saved, 0);
}

// A game that lays its lists out in the HUD puts them in two rows of six over "_ho_hud_list";
// without that flag, or without the element, the slots stay where they were dealt.
TEST_F(HiddenObjectTest, TheHudListAreaHoldsTwoRowsOfSix) {
    attic();
    scene->initGame(0, 12, 0, 0);
    ASSERT_EQ(scene->objects.count(), 12);
    const float dealtX = scene->objects[7]->x;
    const float dealtY = scene->objects[7]->y;
    VyScene* hud = adoptScene<VyScene>("hud");
    ESceneElement* area = addElement(hud, "_ho_hud_list", 500, 700, 600, 80);
    area->updateTransform();
    content()->hudScene = hud;
    scene->layOutListSlots();
    EXPECT_FLOAT_EQ(scene->objects[7]->x, dealtX);
    EXPECT_FLOAT_EQ(scene->objects[7]->y, dealtY);

    content()->hoListInHud = true;
    scene->layOutListSlots();
    // Slots 100 wide and 40 high; the first row's centre 20 below the area's centre.
    const float cx = area->cxValue.payload.number;
    const float cy = area->cyValue.payload.number;
    EXPECT_FLOAT_EQ(scene->objects[0]->x, cx - 250.0f);
    EXPECT_FLOAT_EQ(scene->objects[0]->y, cy + 20.0f);
    EXPECT_FLOAT_EQ(scene->objects[7]->x, cx - 150.0f);
    EXPECT_FLOAT_EQ(scene->objects[7]->y, cy - 20.0f);
    EXPECT_FLOAT_EQ(scene->objects[11]->x, cx + 250.0f);
    EXPECT_FLOAT_EQ(scene->objects[7]->width, 100.0f);
    content()->hoListInHud = false;
    content()->hudScene = nullptr;
}

TEST_F(HiddenObjectTest, AFindDisappearsStrikesOutAndCompletesWithTheCount) {
    item("ho_shell|1");
    item("ho_shell|2");
    item("ho_shell|3");
    run("set #e_override_ho_pick 3\nset #found 0\n");
    define("fun ho_found {\nadd #found 1\n}\n");
    scene->initGame(0, 12, 0, 0);
    ticks(3);
    VySceneHOItem* shell = scene->findObject("ho_shell");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(scene->listText(shell), "shell (3)");
    ESceneElement* first = shell->instances[0];
    first->pickUp();
    EXPECT_EQ(var("#found"), 1.0f);
    EXPECT_EQ(first->hoInfo->foundIndex, 1);
    // Type 3 stays 70 ticks, then the line grows 2 pixels a tick up to the name's width + 20
    // (no font here: 0 + 20), then the next tick ends it.
    ticks(69);
    EXPECT_FALSE(first->hoInfo->strikingOut);
    ticks(1);
    EXPECT_TRUE(first->hoInfo->strikingOut);
    EXPECT_EQ(first->hoInfo->strikeoutWidth, 2.0f);
    ticks(9);
    EXPECT_EQ(shell->foundCount, 0);
    ticks(1);
    EXPECT_EQ(shell->foundCount, 1);
    EXPECT_EQ(scene->listText(shell), "shell (2)");
    // The stay kind leaves the found picture where it stands.
    EXPECT_TRUE(first->visible);

    // The rest picked: while their strikeouts run, the busy count rises every tick.
    shell->instances[1]->pickUp();
    shell->instances[2]->pickUp();
    const int before = content()->activityCount;
    ticks(5);
    EXPECT_EQ(content()->activityCount, before + 5);
    EXPECT_EQ(var("#finished"), 0.0f);
    ticks(80);
    EXPECT_EQ(shell->foundCount, 3);
    EXPECT_EQ(scene->listText(shell), "shell");
    // Its name is no longer written (the struck grey copy stays); saves keep this alpha.
    EXPECT_EQ(shell->alpha, 0.0f);
    EXPECT_EQ(var("#finished"), 1.0f);
    EXPECT_TRUE(scene->finished);
    ticks(5);
    EXPECT_EQ(var("#finished"), 1.0f);
}

// A strikeout speed a script sets that would never reach the end of the name (0, a speck) is
// held to half a pixel a tick, NaN to the default: the object is still counted found, where the
// game once waited for ever. Reported once per value.
TEST_F(HiddenObjectTest, AStrikeoutOfNoSpeedStillEnds) {
    item("ho_shell|1");
    item("ho_shell|2");
    item("ho_shell|3");
    run("set #e_override_ho_pick 3\n");
    scene->initGame(0, 12, 0, 0);
    ticks(3);
    VySceneHOItem* shell = scene->findObject("ho_shell");
    ASSERT_NE(shell, nullptr);
    const float speeds[] = {0.0f, 1.0e-30f, std::nanf("")};
    for (int i = 0; i < 3; i++) {
        scene->scriptContext->findOrCreateVariable("#e_ho_strikeout_speed")->value->setNumber(speeds[i]);
        shell->instances[i]->pickUp();
        // 70 ticks of the pick, then 20 pixels at half a pixel a tick at the least.
        ticks(70 + 41);
        EXPECT_EQ(shell->foundCount, i + 1) << speeds[i];
    }
    const std::string log = logText();
    const std::string line = "Game: hidden-object setting \"#e_ho_strikeout_speed\" of 0 ";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

// A sweep speed that would never wipe the picture away (0, a speck, negative) is held to a
// quarter of the default, NaN to the default: the found object is still struck and counted,
// where the game once waited for ever. Reported once per value.
TEST_F(HiddenObjectTest, ASweepOfNoSpeedStillEnds) {
    item("ho_shell|1");
    item("ho_shell|2");
    item("ho_shell|3");
    item("ho_shell|4");
    // Pictures 40 pixels wide, for the sweep to cross.
    for (ESceneElement* element : scene->elements)
        element->transform.width.setNumber(40.0f);
    scene->initGame(0, 12, 0, 0);
    ticks(3);
    VySceneHOItem* shell = scene->findObject("ho_shell");
    ASSERT_NE(shell, nullptr);
    const float speeds[] = {0.0f, 1.0e-30f, -1.0f, std::nanf("")};
    for (int i = 0; i < 4; i++) {
        scene->scriptContext->findOrCreateVariable("#e_ho_disappear_speed")->value->setNumber(speeds[i]);
        shell->instances[i]->pickUp();
        // 70 ticks of the pick, the sweep over the picture at a quarter pixel-width a hundred
        // ticks at the least, then the line (no font here: 20 pixels).
        ticks(70 + 400 + 2 + 11);
        EXPECT_EQ(shell->foundCount, i + 1) << speeds[i];
        EXPECT_FALSE(shell->instances[i]->visible) << speeds[i];
    }
    const std::string log = logText();
    const std::string line = "Game: hidden-object setting \"#e_ho_disappear_speed\" of 0 ";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

TEST_F(HiddenObjectTest, ThreeRoundsEachListTheirGroupAndFinishOnce) {
    attic();
    addRoundGroups();
    run("set #e_override_ho_pick 3\nset #ho_iterations_delay 5\n");
    scene->initGame(0, 6, 3, 0);
    EXPECT_EQ(scene->totalIterations, 3);
    EXPECT_EQ(scene->totalItems.payload.number, 6.0f);
    for (int r = 0; r < 3; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(scene->currentIteration, r + 1);
        EXPECT_EQ(var("#iterations"), float(r + 1));
        EXPECT_EQ(listed(), (std::set<std::string>{ROUNDS[r][0], ROUNDS[r][1]}));
        ticks(3);
        findAll();
        ticks(70 + 12 + 8);
    }
    EXPECT_EQ(var("#finished"), 1.0f);
    EXPECT_EQ(var("#iterations"), 3.0f);
}

// A round's handler that restarts the game starts it once: the restart waits for the round's
// set-up, as one asked by an object's handler does, and is not asked again by itself.
TEST_F(HiddenObjectTest, ARestartAskedByTheRoundHandlerRunsOnce) {
    attic();
    addRoundGroups();
    scene->setUpAfterLoad();
    define("fun ho_init_iteration {\nadd #iterations 1\ncall ho_reset 0 6 3\n}\n");
    run("call ho_do_init 0 6 3\n");
    EXPECT_LE(var("#iterations"), 3.0f);
    EXPECT_TRUE(scene->started);
    EXPECT_EQ(listed().size(), 2u);
}

// "ho_do_init" with a third argument below the fourth resumes: the third counts the rounds
// played, so the game goes on with the next one. "e_ho_get_item" hands a listed object's first
// picture to the script, and nothing for a place beyond the list.
TEST_F(HiddenObjectTest, AResumedGameGoesOnWithTheNextRoundAndHandsOutItsObjects) {
    attic();
    addRoundGroups();
    scene->setUpAfterLoad();
    run("call ho_do_init 0 6 1 3\n");
    EXPECT_EQ(scene->totalIterations, 3);
    EXPECT_EQ(var("#iterations"), 1.0f);
    EXPECT_EQ(scene->getProperty(harness.intern("current_iteration"))->payload.number, 2.0f);
    EXPECT_EQ(listed(), (std::set<std::string>{"ho_key", "ho_map"}));
    EXPECT_EQ(var("#TOTAL_ITERATIONS"), 3.0f);
    EXPECT_EQ(var("#NUM_OBJECTS"), 6.0f);

    run("call e_ho_get_item #first 0\ncall e_ho_get_item #beyond 2\n");
    EValue* first = scene->scriptContext->findOrCreateVariable("#first")->value;
    ASSERT_EQ(first->type, vtElement);
    EXPECT_EQ(first->payload.pointer, scene->objects[0]->instances[0]);
    EXPECT_EQ(scene->scriptContext->findOrCreateVariable("#beyond")->value->type, vtNone);
}

TEST_F(HiddenObjectTest, TheRiddleRewardComesLastAndEndsTheGame) {
    item("ho_net");
    item("ho_oar");
    item("ho_key");
    run("set #e_override_ho_pick 3\nset #ho_is_riddle 1\nset #reward ho_key\n");
    scene->initGame(0, 12, 0, 0);
    EXPECT_EQ(listed(), (std::set<std::string>{"ho_net", "ho_oar"}));
    ticks(3);
    findAll();
    ticks(90);
    EXPECT_EQ(var("#riddles"), 1.0f);
    EXPECT_EQ(var("#finished"), 0.0f);
    EXPECT_EQ(listed(), (std::set<std::string>{"ho_key"}));
    EXPECT_TRUE(scene->riddleDisplay());
    VyScriptSignal* finish = scene->scriptContext->findOrCreateSignal(harness.intern("ho_finish"));
    EXPECT_FALSE(finish->firePending);
    findAll();
    // In the riddle the name is not struck: the find completes as soon as the effect ends.
    ticks(72);
    EXPECT_EQ(var("#finished"), 1.0f);
    // Scripts waiting on the end hear it through the signal too.
    EXPECT_TRUE(finish->firePending);
}

// The ways an object is found: a plain one by its click; one with a target is carried ("ho_take"),
// put back ("ho_untake"), or let go over its visible target, which is a placement ("ho_placed")
// that the script completes by hiding the target and collecting the element again.
TEST_F(HiddenObjectTest, ATargetedObjectIsCarriedPutBackAndPlacedBeforeItIsFound) {
    ESceneElement* net = item("ho_net");
    ESceneElement* lamp = item("ho_lamp");
    ESceneElement* target = item("target_ho_lamp");
    run("set #taken 0\nset #untaken 0\nset #placed 0\nset #found 0\n");
    define(
        "fun ho_take {\nadd #taken 1\n}\nfun ho_untake {\nadd #untaken 1\n}\n"
        "fun ho_placed {\nadd #placed 1\n}\nfun ho_found {\nadd #found 1\n}\n");
    scene->initGame(1, 12, 0, 0);
    auto foundObject = [&] {
        return static_cast<ESceneElement*>(
            scene->scriptContext->findOrCreateVariable("#ho_found_object")->value->payload.pointer);
    };
    auto& hand = content()->interaction;

    hand.overClickCount = 4;
    lamp->pickUp();
    EXPECT_EQ(hand.overClickCount, 0);
    EXPECT_EQ(hand.carriedElement, lamp);
    EXPECT_EQ(foundObject(), lamp);
    EXPECT_EQ(var("#taken"), 1.0f);
    EXPECT_FALSE(lamp->hoInfo->found);
    // Taking the net, which has no target, finds it at once and leaves the lamp carried.
    scene->sortByDepth();
    const float nearest = scene->elements[0]->getDepth();
    net->pickUp();
    EXPECT_TRUE(net->hoInfo->found);
    // It comes in front of everything while it disappears.
    EXPECT_TRUE(net->forcedZ);
    EXPECT_EQ(net->forcedZValue, nearest - 1.0f);
    EXPECT_EQ(net->hoInfo->disappearTimer, -70);
    EXPECT_EQ(foundObject(), net);
    EXPECT_EQ(var("#found"), 1.0f);
    EXPECT_EQ(hand.carriedElement, lamp);

    lamp->releaseFromPointer();
    EXPECT_EQ(hand.carriedElement, nullptr);
    EXPECT_EQ(foundObject(), lamp);
    EXPECT_EQ(var("#untaken"), 1.0f);

    lamp->pickUp();
    lamp->collect();
    EXPECT_EQ(hand.carriedElement, nullptr);
    EXPECT_FALSE(lamp->visible);
    EXPECT_FALSE(lamp->hoInfo->found);
    EXPECT_TRUE(lamp->hoInfo->foundTriggered);
    EXPECT_EQ(var("#placed"), 1.0f);
    EXPECT_EQ(var("#found"), 1.0f);
    target->visible = false;
    lamp->collect();
    EXPECT_TRUE(lamp->hoInfo->found);
    EXPECT_EQ(scene->findObject("ho_lamp")->lastFoundIndex, 1);
    EXPECT_EQ(var("#found"), 2.0f);
    // A found element is not found twice.
    lamp->collect();
    EXPECT_EQ(var("#found"), 2.0f);
}

// "ho_pick_next_item" finds the first instance still to be found, in list order, each call the
// next one (also while the last one's strikeout runs); with nothing left it does nothing.
TEST_F(HiddenObjectTest, PickNextFindsTheNextInstanceEachCall) {
    item("ho_net");
    item("ho_oar|a");
    item("ho_oar|b");
    run("set #hinted 0\n");
    define("fun ho_on_find_random_item {\nadd #hinted 1\n}\n");
    scene->initGame(1, 12, 0, 0);
    std::vector<ESceneElement*> order;
    for (VySceneHOItem* object : scene->objects)
        for (ESceneElement* instance : object->instances)
            order.push_back(instance);
    ASSERT_EQ(order.size(), 3u);
    for (size_t i = 0; i < order.size(); i++) {
        content()->interaction.overClickCount = 3;
        scene->pickNextItem();
        EXPECT_TRUE(order[i]->hoInfo->found) << i;
        EXPECT_EQ(scene->scriptContext->findOrCreateVariable("#ho_found_object")->value->payload.pointer, order[i]);
        EXPECT_EQ(content()->interaction.overClickCount, 0);
        EXPECT_EQ(var("#hinted"), float(i + 1));
    }
    scene->pickNextItem();
    EXPECT_EQ(var("#hinted"), 3.0f);
}

// "#e_ho_disable_items" at 1 takes every listed object out of reach; anything else brings back
// the ones it took, and only those.
TEST_F(HiddenObjectTest, DisabledItemsCannotBeClickedUntilTheSwitchGoesOff) {
    ESceneElement* net = item("ho_net");
    item("ho_oar");
    scene->initGame(1, 12, 0, 0);
    VySceneHOItem* oar = scene->findObject("ho_oar");
    oar->shown = false;
    run("set #e_ho_disable_items 1\n");
    ticks(4);
    for (VySceneHOItem* object : scene->objects)
        EXPECT_FALSE(object->shown) << object->name;
    net->pickUp();
    EXPECT_FALSE(net->hoInfo->found);
    run("set #e_ho_disable_items 2\n");
    ticks(1);
    EXPECT_TRUE(scene->findObject("ho_net")->shown);
    EXPECT_FALSE(oar->shown);
    net->pickUp();
    EXPECT_TRUE(net->hoInfo->found);
}

// Objects past the list's slots wait; each completed listed object gives its slot to the first
// waiting one.
TEST_F(HiddenObjectTest, AWaitingObjectTakesTheSlotOfACompletedOne) {
    item("ho_net");
    item("ho_oar");
    item("ho_cap");
    run("set #e_override_ho_pick 3\n");
    scene->initGame(1, 2, 0, 0);
    ASSERT_EQ(scene->objects.count(), 3);
    EXPECT_EQ(scene->listSlots, 2);
    VySceneHOItem* first = scene->objects[0];
    VySceneHOItem* second = scene->objects[1];
    VySceneHOItem* waiting = scene->objects[2];
    const float x = first->x;
    const float y = first->y;
    ticks(3);
    first->instances[0]->pickUp();
    ticks(90);
    ASSERT_EQ(first->foundCount, 1);
    EXPECT_EQ(scene->objects[0], waiting);
    EXPECT_EQ(scene->objects[1], second);
    EXPECT_EQ(scene->objects[2], first);
    EXPECT_EQ(waiting->Index, 0);
    EXPECT_EQ(waiting->x, x);
    EXPECT_EQ(waiting->y, y);
    EXPECT_EQ(first->Index, 2);
    EXPECT_FALSE(scene->finished);
}

TEST_F(HiddenObjectTest, ARandomFindSkipsObjectsWhoseInstancesAreAllTriggered) {
    item("ho_net");
    item("ho_oar");
    item("ho_cap");
    scene->initGame(1, 12, 0, 0);
    scene->findObject("ho_net")->instances[0]->hoInfo->foundTriggered = 1;
    scene->findObject("ho_cap")->instances[0]->hoInfo->foundTriggered = 1;
    for (int i = 0; i < 3; i++)
        scene->scriptFindRandomItem();
    EXPECT_EQ(scene->findObject("ho_oar")->lastFoundIndex, 1);
    EXPECT_EQ(scene->findObject("ho_net")->lastFoundIndex, 0);
    EXPECT_EQ(scene->findObject("ho_cap")->lastFoundIndex, 0);
}

// A random find whose object has no instance in sight (hidden, no target) finds nothing: the
// script hears "ho_on_find_random_item" with the object's first instance to show it itself.
TEST_F(HiddenObjectTest, ARandomFindOfAnObjectOutOfSightLeavesItToTheScript) {
    ESceneElement* net = item("ho_net");
    run("set #hinted 0\n");
    define("fun ho_on_find_random_item {\nadd #hinted 1\n}\n");
    scene->initGame(1, 12, 0, 0);
    net->visible = false;
    scene->scriptFindRandomItem();
    EXPECT_EQ(var("#hinted"), 1.0f);
    EXPECT_EQ(scene->scriptContext->findOrCreateVariable("#ho_found_object")->value->payload.pointer, net);
    EXPECT_FALSE(net->hoInfo->foundTriggered);
    EXPECT_EQ(scene->findObject("ho_net")->lastFoundIndex, 0);
}

TEST_F(HiddenObjectTest, PickFindsAPairedElementInTheHiddenObjectsPlace) {
    ESceneElement* net = item("ho_net");
    item("ho_oar");
    ESceneElement* inHand = addElement(scene, "net_in_hand", 10, 10, 20, 20, 1);
    scene->initGame(1, 12, 0, 0);
    for (ESceneElement* element : {net, inHand})
        scene->scriptContext->findOrCreateVariable((std::string("$") + element->name).c_str())
            ->value->setPointer(vtElement, element);
    run("pick $net_in_hand $ho_net\n");
    VySceneHOItem* object = scene->findObject("ho_net");
    ASSERT_NE(inHand->hoInfo, nullptr);
    EXPECT_EQ(inHand->hoInfo->object, object);
    ASSERT_EQ(object->instances.count(), 1);
    EXPECT_EQ(object->instances[0], inHand);
    EXPECT_TRUE(inHand->hoInfo->found);
    EXPECT_EQ(object->lastFoundIndex, 1);
    EXPECT_TRUE(net->savedState);
}

TEST_F(HiddenObjectTest, UnloadingForgetsTheGame) {
    item("ho_net");
    scene->initGame(0, 12, 2, 0);
    EXPECT_TRUE(scene->started);
    scene->unloadContent();
    EXPECT_FALSE(scene->started);
    EXPECT_EQ(scene->objects.count(), 0);
    EXPECT_EQ(scene->totalIterations, 0);
    EXPECT_EQ(scene->currentIteration, 0);
    EXPECT_TRUE(scene->totalPending);
}

TEST(HiddenObjectRules, ZeroWidthsAndZeroPhasesDivideByNothing) {
    EXPECT_EQ(VySceneHo::struckCharacters(50.0f, 0, 0.0f), 0);
    EXPECT_EQ(VySceneHo::struckCharacters(50.0f, 5, 0.0f), 0);
    EXPECT_EQ(VySceneHo::struckCharacters(60.0f, 10, 100.0f), 5);
    EXPECT_EQ(VySceneHo::struckCharacters(500.0f, 10, 100.0f), 10);
    const float atZero = VySceneHo::sweepFactor(0.0f, 0.2f, 23.0f, 2.0f);
    EXPECT_FALSE(std::isnan(atZero));
    EXPECT_FLOAT_EQ(atZero, (1.0f + 0.22f) * 0.2f + 1.0f);
    // Past the clamp the wobble settles on the clamp's value.
    EXPECT_FLOAT_EQ(VySceneHo::sweepFactor(30.0f, 0.2f, 23.0f, 2.0f), VySceneHo::sweepFactor(23.0f, 0.2f, 23.0f, 2.0f));
    EXPECT_FLOAT_EQ(VySceneHo::popFactor(-60), 1.0f);
    EXPECT_FLOAT_EQ(VySceneHo::popFactor(-30), 1.3f);
    EXPECT_FLOAT_EQ(VySceneHo::popFactor(0), 0.3f);
    EXPECT_EQ(VySceneHo::listColumns(1), 1);
    EXPECT_EQ(VySceneHo::listColumns(4), 2);
    EXPECT_EQ(VySceneHo::listColumns(9), 3);
    EXPECT_EQ(VySceneHo::listColumns(12), 4);
}

TEST(HiddenObjectRules, LongNamesAreCutAtACharacterBoundary) {
    char name[VySceneHOItem::NAME_SIZE];
    EXPECT_TRUE(VySceneHo::copyObjectName(name, "ho_rope|left"));
    EXPECT_STREQ(name, "ho_rope");
    // 62 ASCII bytes then a two-byte character that would straddle the end.
    std::string long_name = "ho_" + std::string(59, 'a') + "\xc3\xa9" + "tail";
    EXPECT_FALSE(VySceneHo::copyObjectName(name, long_name.c_str()));
    EXPECT_EQ(std::strlen(name), 62u);
    EXPECT_EQ(std::string(name), long_name.substr(0, 62));
}

}  // namespace

// The interactive quota keeps the last interactive objects of the collection (here unshuffled, as
// an element without a record ends it), and the round counts are read as 16-bit numbers.
TEST_F(HiddenObjectTest, TheQuotaKeepsTheLastInteractiveObjectsAndRoundCountsAreSixteenBit) {
    for (const char* name : {"ho_cup", "ho_lamp", "ho_fan", "ho_vase", "ho_clock", "ho_key"})
        item(name);
    for (const char* name : {"ho_lamp", "ho_vase", "ho_clock"}) {
        std::string target = std::string("target_") + name;
        item(target.c_str());
    }
    addElement(scene, "ho_stray", 100, 100, 40, 40, 1);
    run("set #ho_num_forced_interactive_items 1\n");
    scene->initGame(0, 12, 0, 0);
    EXPECT_EQ(listed(), (std::set<std::string>{"ho_cup", "ho_fan", "ho_clock", "ho_key"}));

    scene->clearObjects();
    scene->initGame(1, 12, 0, 65536 + 3);
    EXPECT_EQ(scene->totalIterations, 3);
    scene->clearObjects();
    scene->initGame(1, 12, 65536 + 2, 0);
    EXPECT_EQ(scene->totalIterations, 2);
}

TEST_F(HiddenObjectTest, TheFindsOfTheFirstTwoTicksWaitForTheThird) {
    item("ho_shell");
    run("set #e_override_ho_pick 3\n");
    scene->initGame(0, 12, 0, 0);
    ESceneElement* shell = scene->findObject("ho_shell")->instances[0];
    shell->pickUp();
    // Type 3 stays 70 of the scene's working ticks, which begin at its third.
    ticks(71);
    EXPECT_FALSE(shell->hoInfo->strikingOut);
    ticks(1);
    EXPECT_TRUE(shell->hoInfo->strikingOut);
}

// An object's "init_<name>" handler runs while the list is being set up; a restart it asks for
// ("ho_reset" or "ho_do_init") comes once that walk is over, on a list made afresh.
TEST_F(HiddenObjectTest, ARestartAskedByAnObjectsInitHandlerComesAfterTheListIsSetUp) {
    attic();
    scene->setUpAfterLoad();
    run("set #inits 0\n");
    define("fun init_ho_key {\nadd #inits 1\nif #inits == 1 {\ncall ho_reset 1 20\n}\n}\n");
    // Debug mode lists every object, the key included.
    run("call ho_do_init 1 20\n");
    EXPECT_EQ(var("#inits"), 2.0f);
    EXPECT_TRUE(scene->started);
    ASSERT_GT(scene->objects.count(), 0);
    for (VySceneHOItem* object : scene->objects)
        for (ESceneElement* instance : object->instances)
            EXPECT_EQ(instance->hoInfo->object, object);
}
