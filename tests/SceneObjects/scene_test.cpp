// The scene object: kinds by name, names and properties, set-up after loading, the
// lifecycle's closures, the parent-first order, tree loads, unloads and activation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/SceneTypeResolver.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/LogText.h"

namespace {

std::string orderNames(const EArray<ESceneElement*>& list) {
    std::string out;
    for (const ESceneElement* element : list)
        out += std::string(out.empty() ? "" : " ") + element->name;
    return out;
}

float variableNumber(VyScene* scene, const char* name) {
    EInternedString interned = findInternedString(name);
    VyScriptVariable* variable = interned ? scene->scriptContext->findVariable(interned) : nullptr;
    return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number : -999.0f;
}

void setVariable(VyScene* scene, const char* name, float number) {
    scene->scriptContext->findOrCreateVariable(name)->value->setNumber(number);
}

}  // namespace

// ---- Kinds -----------------------------------------------------------------------------------

TEST_F(SceneTest, KindsFromTemplatesThenNameRules) {
    harness.mountFiles(
        {{"data/templates.cfg",
          "credits_roll=ESceneCredits\nguide=VySceneStrategyGuide\nmatch3_x=SomethingElse\n"
          "tiles=VySceneMahjong\nlevels=NSMatch3::EMatch3\nGuide=ESceneCredits\nmatch3_bonus=ESceneCredits\n"}});
    VyResourceManager manager;
    harness.engine()->resourceManager = &manager;
    SceneTypeResolver resolver;
    struct Case {
        const char* name;
        VySceneKind kind;
    } cases[] = {
        {"credits_roll", VySceneKind::Credits},
        {"guide", VySceneKind::StrategyGuide},
        {"tiles", VySceneKind::Mahjong},
        {"levels", VySceneKind::Match3Levels},
        // An unknown class in the table falls through to the name rules.
        {"match3_x", VySceneKind::Match3Classic},
        // The table comes before the name rules.
        {"match3_bonus", VySceneKind::Credits},
        {"match3_1", VySceneKind::Match3Classic},
        {"match3", VySceneKind::Plain},
        {"alt_ho_match3", VySceneKind::Match3Classic},
        {"zuma", VySceneKind::Zuma},
        {"zuma_2", VySceneKind::Plain},
        {"bubbleshooter", VySceneKind::BubbleShooter},
        {"mg_untangle", VySceneKind::Untangle},
        {"zz_untangle", VySceneKind::Untangle},
        {"ho", VySceneKind::HiddenObject},
        {"ho_kitchen", VySceneKind::HiddenObject},
        {"hot_spring", VySceneKind::Plain},
        {"mho", VySceneKind::HiddenObject},
        {"mho_attic", VySceneKind::HiddenObject},
        {"iho", VySceneKind::InteractiveHiddenObject},
        {"iho_desk", VySceneKind::InteractiveHiddenObject},
        {"ihop", VySceneKind::Plain},
        {"harbour", VySceneKind::Plain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(resolver.resolveKind(c.name)), static_cast<int>(c.kind)) << c.name;
    // Key comparison is exact: "Guide" is not "guide".
    EXPECT_EQ(static_cast<int>(resolver.resolveKind("GUIDE")), static_cast<int>(VySceneKind::Plain));
    VyScene* scene = resolver.createScene("ho_kitchen", content());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->content, content());
    delete scene;
    harness.engine()->resourceManager = nullptr;
}

// ---- Names, properties, set-up ---------------------------------------------------------------

TEST_F(SceneTest, ChildNamesAndProperties) {
    VyScene* hall = registerScene("hall");
    VyScene* box = registerScene("box", hall, SCENE_FLAG_ZOOM_ZONE);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->fullName, "hall_box");
    EXPECT_EQ(content()->findScene("hall_box"), box);
    EXPECT_TRUE(box->isZoomZone);
    EXPECT_EQ(box->getRootScene(), hall);
    EValue* name = box->getProperty(harness.intern("name"));
    EValue* local = box->getProperty(harness.intern("local_name"));
    EValue* parent = box->getProperty(harness.intern("parent_scene"));
    ASSERT_TRUE(name && local && parent);
    EXPECT_STREQ(name->payload.text, "hall_box");
    EXPECT_STREQ(local->payload.text, "box");
    EXPECT_EQ(parent->payload.pointer, hall);
    EXPECT_EQ(box->getProperty(harness.intern("no_such_key")), nullptr);
    // No camera before the scene is set up: "x" has no record yet.
    EXPECT_EQ(box->getProperty(harness.intern("x")), nullptr);

    // "scale", "x" and "y" read the camera's zoom and centre; writing them moves nothing.
    box->setUpAfterLoad();
    VySceneCamera* camera = box->camera;
    camera->zoom = 2.0f;
    camera->centreX = 300.0f;
    camera->centreY = 200.0f;
    auto read = [&](const char* key) {
        EValue* value = box->getProperty(harness.intern(key));
        return value && value->type == vtNumber ? value->payload.number : -999.0f;
    };
    EXPECT_FLOAT_EQ(read("scale"), 2.0f);
    EXPECT_FLOAT_EQ(read("x"), 300.0f);
    EXPECT_FLOAT_EQ(read("y"), 200.0f);
    box->getProperty(harness.intern("x"))->setNumber(5.0f);
    EXPECT_FLOAT_EQ(camera->centreX, 300.0f);
    EXPECT_FLOAT_EQ(read("x"), 300.0f);
    // "z_index" is the scene's own record, kept as scripts leave it.
    EValue* zIndex = box->getProperty(harness.intern("z_index"));
    ASSERT_NE(zIndex, nullptr);
    zIndex->setNumber(4.0f);
    EXPECT_FLOAT_EQ(read("z_index"), 4.0f);
    // The pointer in scene coordinates: through a view panned 200 to the right.
    camera->reset();
    camera->cameraX->setNumber(200.0f);
    box->refreshAll();
    content()->interaction.pointerX = 100.0f;
    content()->interaction.pointerY = 50.0f;
    EXPECT_NEAR(read("pointer_x"), 300.0f, 1e-3);
    EXPECT_NEAR(read("pointer_y"), 50.0f, 1e-3);
}

TEST_F(SceneTest, FindElementNeverAddsAName) {
    VyScene* scene = registerScene("hall");
    addElement(scene, "door");
    EXPECT_EQ(scene->findElementByText("never_seen_text_xyz"), nullptr);
    EXPECT_EQ(findInternedString("never_seen_text_xyz"), nullptr);
    ASSERT_NE(scene->findElementByText("door"), nullptr);
    // The main group "*" is not a named group.
    EXPECT_EQ(scene->findGroupByText("*"), nullptr);
}

TEST_F(SceneTest, SetUpSetsItsVariablesEveryLoad) {
    VyScene* scene = registerScene("hall");
    // Before the set-up binds "#no_inventory" the scene takes no inventory.
    EXPECT_FALSE(scene->allowsInventory());
    // What a script of an earlier load left in them is overwritten.
    struct Variable {
        const char* name;
        float value;
    } variables[] = {{"#open_time", 0.5f},      {"#close_time", 0.5f},      {"#layer", 0.0f},
                     {"#no_inventory", 0.0f},   {"#no_pointer", 0.0f},      {"#no_hud", 0.0f},
                     {"#non_blocking", 0.0f},   {"#e_background_r", 0.0f},  {"#e_background_g", 0.0f},
                     {"#e_background_b", 0.0f}, {"#e_background_a", 0.75f}, {"#background_fade", 1.0f}};
    for (const Variable& variable : variables)
        setVariable(scene, variable.name, 3.0f);
    ESceneElement* cloud = addElement(scene, "cloud");
    scene->setUpAfterLoad();
    for (const Variable& variable : variables)
        EXPECT_FLOAT_EQ(variableNumber(scene, variable.name), variable.value) << variable.name;
    EXPECT_EQ(scene->getLayer(), 0);
    EXPECT_TRUE(scene->allowsInventory());
    // The set-up ran one tick; no element has a parallax factor.
    EXPECT_EQ(scene->tickCount, 1u);
    EXPECT_FALSE(scene->parallax);
    cloud->parallaxFactor = 0.5f;
    scene->setUpAfterLoad();
    EXPECT_TRUE(scene->parallax);
    EXPECT_TRUE(scene->setUpDone);
    EXPECT_EQ(scene->getProperty(harness.intern("main_group"))->payload.pointer, &scene->mainGroup);

    struct Case {
        float layer;
        int expected;
    } cases[] = {{1.5f, 2},
                 {-1.5f, -2},
                 {2.4f, 2},
                 {-0.4f, 0},
                 // What a script can put there stays a layer: no number out of range.
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {1e30f, std::numeric_limits<int>::max()},
                 {-1e30f, std::numeric_limits<int>::min()}};
    for (const Case& c : cases) {
        scene->layer->setNumber(c.layer);
        EXPECT_EQ(scene->getLayer(), c.expected) << c.layer;
    }
    scene->noInventory->setNumber(1.0f);
    EXPECT_FALSE(scene->allowsInventory());
    EXPECT_EQ(scene->getForcedPointer(), -1);
    setVariable(scene, "#e_forced_pointer", -2.7f);
    EXPECT_EQ(scene->getForcedPointer(), -2);
    setVariable(scene, "#e_forced_pointer", 1e30f);
    EXPECT_EQ(scene->getForcedPointer(), std::numeric_limits<int>::max());
}

TEST_F(SceneTest, SetUpReadsGameConfiguration) {
    harness.mountFiles({{"data/game.cfg", "mini.scenes.background_a=0.25\nscenes.background_fade=0.5\n"}});
    VyResourceManager manager;
    harness.engine()->resourceManager = &manager;
    VyScene* scene = registerScene("hall");
    scene->setUpAfterLoad();
    EXPECT_FLOAT_EQ(variableNumber(scene, "#e_background_a"), 0.25f);
    EXPECT_FLOAT_EQ(variableNumber(scene, "#background_fade"), 0.5f);
    EXPECT_FALSE(scene->camera->oldLogic);
    scene->unloadContent();
    harness.engine()->resourceManager = nullptr;
}

// The backdrop under a mini-scene takes its alpha and its fade factor from game.cfg: each is held
// to 0..1 where the set-up reads it, with one log line per setting however many scenes read it,
// so the backdrop's alpha never leaves what the drawing takes (the Direct3D side wraps an alpha
// above 1 round to a faint one).
TEST_F(SceneTest, TheBackdropsAlphaAndFadeFromTheGameStayWithinZeroToOne) {
    const std::string huge = "1" + std::string(30, '0');
    struct Case {
        std::string alpha, fade;
        float heldAlpha, heldFade;
        int said;
    };
    const Case cases[] = {
        {"0.25", "0.5", 0.25f, 0.5f, 0},
        {"2", huge, 1.0f, 1.0f, 2},
        {"-1", "-0.5", 0.0f, 0.0f, 2},
    };
    VyScene* hall = registerScene("hall");
    VyScene* cellar = registerScene("cellar");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha + " / " + c.fade);
        VyConfiguration game(nullptr);
        game.addValue("mini.scenes.background_a")->setText(c.alpha.c_str());
        game.addValue("scenes.background_fade")->setText(c.fade.c_str());
        harness.engine()->gameConfiguration = &game;
        clearLogBuffer();
        for (VyScene* scene : {hall, cellar}) {
            scene->setUpAfterLoad();
            EXPECT_FLOAT_EQ(variableNumber(scene, "#e_background_a"), c.heldAlpha);
            EXPECT_FLOAT_EQ(variableNumber(scene, "#background_fade"), c.heldFade);
        }
        EXPECT_EQ(logCount("\"mini.scenes.background_a\"") + logCount("\"scenes.background_fade\""), c.said)
            << logText();
        harness.engine()->gameConfiguration = nullptr;
    }
}

TEST_F(SceneTest, MainMenuRecordAndEvents) {
    VyScene* menu = registerScene("main_menu");
    menu->setUpAfterLoad();
    ASSERT_NE(menu->mainMenu, nullptr);
    menu->leaving();
    EXPECT_TRUE(menu->mainMenu->leaving);
    menu->enter();
    EXPECT_FALSE(menu->mainMenu->leaving);
    for (const char* event : {"enter", "leaving"}) {
        VyScriptSignal* signal = menu->scriptContext->findOrCreateSignal(harness.intern(event));
        EXPECT_TRUE(signal->firePending) << event;
    }
    EXPECT_FALSE(menu->scriptContext->findOrCreateSignal(harness.intern("leave"))->firePending);
}

TEST_F(SceneTest, LeaveDeletesPendingClosuresAndFinishCloseRunsThem) {
    VyScene* scene = registerScene("hall");
    ESceneElement* door = addElement(scene, "door");
    auto pend = [&]() {
        auto* closure = new VyScriptClosure(scene->scriptContext, scene, nullptr);
        closure->block = probeBlock(scene);
        door->fadeClosure = closure;
    };
    pend();
    // A drag of the door is under way when the player leaves.
    VyInteractionState& input = content()->interaction;
    input.pressedMove = input.dragSeen = door;
    input.dragStartedFlag = input.dragMoved = true;
    scene->leave();
    EXPECT_EQ(probeRuns, 0);
    EXPECT_EQ(door->fadeClosure, nullptr);
    EXPECT_TRUE(scene->closures.isEmpty());
    EXPECT_EQ(input.pressedMove, nullptr);
    EXPECT_EQ(input.dragSeen, nullptr);
    EXPECT_FALSE(input.dragStartedFlag || input.dragMoved);

    pend();
    content()->miniSceneOpen = true;
    scene->finishClose();
    EXPECT_EQ(probeRuns, 1);
    EXPECT_EQ(door->fadeClosure, nullptr);
    EXPECT_TRUE(scene->closures.isEmpty());
    EXPECT_FALSE(content()->miniSceneOpen);
}

// Entering shows the scene from its start: the camera back at the screen centre, frame clocks
// that ran back at 0, no hover highlight on a picture; opening clears the highlight only. Each
// lifecycle step fires its own event and no other.
TEST_F(SceneTest, LifecycleStepsResetTheSceneAndFireTheirEvents) {
    VyScene* scene = registerScene("hall");
    ESceneElement* lamp = addElement(scene, "lamp");
    ESceneElement* mark = addElement(scene, "mark");
    lamp->picture = scene->imagePool.produce();
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    VySceneCamera* camera = scene->camera;
    auto fired = [&]() {
        std::string names;
        for (VyScriptSignal* signal : scene->scriptContext->signals) {
            if (signal->firePending)
                names += std::string(names.empty() ? "" : " ") + signal->name;
            signal->firePending = false;
        }
        return names;
    };
    fired();
    struct Step {
        void (VyScene::*run)();
        const char* event;
    } steps[] = {{&VyScene::enter, "enter"}, {&VyScene::entered, "entered"},   {&VyScene::leaving, "leaving"},
                 {&VyScene::leave, "leave"}, {&VyScene::open, "open"},         {&VyScene::opened, "opened"},
                 {&VyScene::close, "close"}, {&VyScene::finishClose, "closed"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.event);
        lamp->frameTime = 12.0f;
        mark->frameTime = -3.0f;
        lamp->hoverLevel = mark->hoverLevel = 0.5f;
        camera->zoom = 2.0f;
        camera->centreX = 100.0f;
        camera->centreY = 90.0f;
        camera->shakenX = camera->shakenY = 4.0f;
        (scene->*step.run)();
        EXPECT_EQ(fired(), step.event);
        const bool entering = step.run == &VyScene::enter;
        const bool opening = step.run == &VyScene::open;
        EXPECT_FLOAT_EQ(lamp->frameTime, entering ? 0.0f : 12.0f);
        EXPECT_FLOAT_EQ(mark->frameTime, -3.0f);
        EXPECT_FLOAT_EQ(lamp->hoverLevel, entering || opening ? 0.0f : 0.5f);
        EXPECT_FLOAT_EQ(mark->hoverLevel, 0.5f);  // no picture
        EXPECT_FLOAT_EQ(camera->zoom, entering ? 1.0f : 2.0f);
        EXPECT_FLOAT_EQ(camera->centreX, entering ? 512.0f : 100.0f);
        EXPECT_FLOAT_EQ(camera->centreY, entering ? 384.0f : 90.0f);
        EXPECT_FLOAT_EQ(camera->shakenX + camera->shakenY, entering ? 0.0f : 8.0f);
    }
    // "#e_is_panning" above 0 makes entering and opening scenes panning ones.
    setVariable(scene, "#e_is_panning", 1.0f);
    scene->enter();
    EXPECT_TRUE(scene->panning);
    setVariable(scene, "#e_is_panning", 0.0f);
    scene->open();
    EXPECT_FALSE(scene->panning);
}

// The closures finishClose runs may add elements to the scene (clones, effect copies): every
// element's closures still run, and the walk survives the element list growing.
TEST_F(SceneTest, FinishCloseRunsClosuresThatAddElements) {
    VyScene* scene = registerScene("hall");
    ESceneElement* door = addElement(scene, "door");
    ESceneElement* lamp = addElement(scene, "lamp");
    for (ESceneElement* element : {door, lamp}) {
        auto* closure = new VyScriptClosure(scene->scriptContext, scene, nullptr);
        closure->block = probeBlock(scene);
        element->fadeClosure = closure;
    }
    // Each run adds more elements than the list has room for.
    probeAction = [&]() {
        for (int i = 0; i < 60; i++)
            scene->cloneElement(door, harness.intern(("door_copy_" + std::to_string(i)).c_str()));
    };
    scene->finishClose();
    EXPECT_EQ(probeRuns, 2);
    EXPECT_EQ(door->fadeClosure, nullptr);
    EXPECT_EQ(lamp->fadeClosure, nullptr);
    EXPECT_EQ(scene->elementList().count(), 2 + 2 * 60);
}

// ---- Parent-first order ----------------------------------------------------------------------

TEST_F(SceneTest, ParentFirstOrder) {
    VyScene* scene = registerScene("hall");
    // A chain listed child first, a self-parent, a two-element loop, a missing parent.
    const char* list[][2] = {{"c", "b"},     {"b", "a"},         {"self", "self"},    {"loop1", "loop2"},
                             {"a", nullptr}, {"loop2", "loop1"}, {"orphan", "nobody"}};
    for (auto& entry : list) {
        ESceneElement* element = addElement(scene, entry[0]);
        element->parentName = entry[1] ? harness.intern(entry[1]) : nullptr;
    }
    scene->buildUpdateOrder();
    EXPECT_EQ(orderNames(scene->updateOrder), "self a orphan b c loop1 loop2");
    EXPECT_EQ(scene->findElementByText("self")->parent, nullptr);
    EXPECT_EQ(scene->findElementByText("orphan")->parent, nullptr);
    EXPECT_EQ(scene->findElementByText("c")->parent, scene->findElementByText("b"));

    // Re-parenting: a subtree moves to the end, parents still first.
    scene->findElementByText("a")->parent = scene->findElementByText("self");
    scene->moveSubtreeToOrderEnd(scene->findElementByText("a"));
    EXPECT_EQ(orderNames(scene->updateOrder), "self orphan loop1 loop2 a b c");
    // A loop of parents moves each element once.
    scene->moveSubtreeToOrderEnd(scene->findElementByText("loop1"));
    EXPECT_EQ(orderNames(scene->updateOrder), "self orphan a b c loop1 loop2");
}

// The order of passes over the list, element by element as the rule reads: roots in list
// order; then passes, each appending in list order every element whose parent is ordered by
// the time the pass reaches it; then the rest in list order. Parents named by the first element
// of that name; a parent given without a name stays.
std::vector<ESceneElement*> passOrder(std::vector<ESceneElement*> list) {
    auto firstNamed = [&list](EInternedString name) -> ESceneElement* {
        for (ESceneElement* element : list)
            if (element->name == name)
                return element;
        return nullptr;
    };
    std::vector<ESceneElement*> order;
    std::vector<ESceneElement*> ordered;
    auto isOrdered = [&ordered](ESceneElement* e) {
        return std::find(ordered.begin(), ordered.end(), e) != ordered.end();
    };
    for (ESceneElement* element : list) {
        ESceneElement* parent = element->parent;
        if (element->parentName) {
            parent = firstNamed(element->parentName);
            parent = parent == element ? nullptr : parent;
        }
        if (!parent) {
            order.push_back(element);
            ordered.push_back(element);
        }
    }
    for (bool appended = true; appended;) {
        appended = false;
        for (ESceneElement* element : list) {
            ESceneElement* parent = element->parent;
            if (element->parentName) {
                parent = firstNamed(element->parentName);
                parent = parent == element ? nullptr : parent;
            }
            if (!isOrdered(element) && parent && isOrdered(parent)) {
                order.push_back(element);
                ordered.push_back(element);
                appended = true;
            }
        }
    }
    for (ESceneElement* element : list)
        if (!isOrdered(element))
            order.push_back(element);
    return order;
}

TEST_F(SceneTest, ParentFirstOrderIsThatOfPassesOverTheList) {
    // Within a pass a child listed after its newly ordered parent follows it at once, one
    // listed before it waits a pass: "d" (after "b") joins "b"'s pass, "x" (before "z") waits.
    VyScene* scene = registerScene("hall");
    const char* list[][2] = {{"a", nullptr}, {"x", "z"}, {"b", "a"}, {"d", "b"}, {"z", "a"}};
    for (auto& entry : list)
        addElement(scene, entry[0])->parentName = entry[1] ? harness.intern(entry[1]) : nullptr;
    scene->buildUpdateOrder();
    EXPECT_EQ(orderNames(scene->updateOrder), "a b d z x");
    scene->unloadContent();

    // Random lists: parents before and after their children, long chains either way, repeated
    // names (the first is the parent), missing and own names, loops, parents given without a
    // name, against the passes themselves.
    std::uint32_t seed = 2024;
    auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(below));
    };
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(round);
        const int count = 1 + next(40);
        const int names = 1 + next(count + 5);
        std::vector<ESceneElement*> made;
        for (int i = 0; i < count; i++) {
            const std::string name = "n" + std::to_string(next(names));
            ESceneElement* element = addElement(scene, name.c_str());
            const int kind = next(10);
            if (kind < 6)
                element->parentName = harness.intern(("n" + std::to_string(next(names + 2))).c_str());
            else if (kind == 6 && !made.empty())
                element->parent = made[static_cast<std::size_t>(next(static_cast<int>(made.size())))];
            made.push_back(element);
        }
        const std::vector<ESceneElement*> expected = passOrder(made);
        scene->buildUpdateOrder();
        ASSERT_EQ(scene->updateOrder.count(), count);
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(scene->updateOrder[i], expected[static_cast<std::size_t>(i)]) << "place " << i;
            ESceneElement* element = made[static_cast<std::size_t>(i)];
            EXPECT_TRUE(element->ordered);
            if (element->parentName) {
                auto first = std::find_if(made.begin(), made.end(),
                                          [element](ESceneElement* e) { return e->name == element->parentName; });
                ESceneElement* parent = first == made.end() || *first == element ? nullptr : *first;
                EXPECT_EQ(element->parent, parent) << "element " << i;
            }
        }
        scene->unloadContent();
    }
}

TEST_F(SceneTest, ClonesJoinTheListsAndGoWithTheContent) {
    VyScene* scene = registerScene("hall");
    ESceneElement* coin = addElement(scene, "coin", 10, 20, 5, 5);
    coin->file = harness.intern("coin_gold");
    // A script touched the coin: it is saved. Its copy starts unmodified and with
    // "no_serialize" 0, so a save holds it only once a script touches the copy itself.
    coin->savedState = true;
    coin->noSerializeValue.setNumber(1.0f);
    scene->buildUpdateOrder();
    ESceneElement* copy = scene->cloneElement(coin, harness.intern("coin_copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->savedState);
    EXPECT_FLOAT_EQ(copy->noSerializeValue.payload.number, 0.0f);
    EXPECT_STREQ(copy->name, "coin_copy");
    // A copy is named, not read from a file: it keeps no file of its own.
    EXPECT_EQ(copy->file, nullptr);
    EXPECT_STREQ(coin->file, "coin_gold");
    EXPECT_EQ(copy->selfValue.payload.pointer, copy);
    EXPECT_FLOAT_EQ(copy->xValue.payload.number, 10.0f);
    EXPECT_EQ(scene->findElementByText("coin_copy"), copy);
    EXPECT_EQ(scene->updateOrder[scene->updateOrder.count() - 1], copy);
    EXPECT_TRUE(copy->ordered);
    // The unload frees the pools and the clones (the sanitizers catch a leak or a second free).
    scene->unloadContent();
    EXPECT_EQ(scene->clonedElements.count(), 0);
    EXPECT_EQ(scene->elementPool.blockCount(), 0);
    EXPECT_EQ(scene->elementList().count(), 0);
    scene->cloneElement(addElement(scene, "again"), harness.intern("again_copy"));
}

// An element's pending closure may be listed on another scene (a lazy load keeps it with its
// task's scene): the unload deletes it once, before the context that would also delete it.
// A closure of another context listed on a scene forgets that scene when the scene goes.
TEST_F(SceneTest, ClosuresAreDeletedOnceAndOutliveNoScene) {
    VyScene* hall = registerScene("hall");
    VyScene* room = registerScene("room");
    ESceneElement* door = addElement(hall, "door");
    door->framesDoneClosure = new VyScriptClosure(hall->scriptContext, room, nullptr);
    door->fadeClosure = new VyScriptClosure(hall->scriptContext, hall, nullptr);
    ASSERT_EQ(room->closures.count(), 1);
    hall->unloadContent();
    EXPECT_TRUE(room->closures.isEmpty());
    EXPECT_TRUE(hall->closures.isEmpty());

    auto* shed = new VyScene(content());
    content()->scenes.append(shed);
    auto* kept = new VyScriptClosure(room->scriptContext, shed, nullptr);
    room->scriptContext->waitingClosures.append(kept);
    ESceneElement* lamp = addElement(shed, "lamp");
    lamp->afterAnimateClosure = new VyScriptClosure(shed->scriptContext, room, nullptr);
    content()->scenes.remove(shed);
    delete shed;
    EXPECT_EQ(kept->scene, nullptr);
    EXPECT_TRUE(room->closures.isEmpty());
    // The closure's own context deletes it later without touching the deleted scene.
    room->unloadContent();
}

// ---- Tree loads ------------------------------------------------------------------------------

namespace {

std::vector<std::string> phaseLog;

// A scene that writes each load phase to the log, with whether every scene of its content had
// its scripts read by then.
class PhaseScene : public VyScene {
public:
    using VyScene::VyScene;
    void loadContent() override {
        bool allRead = true;
        for (VyScene* scene : content->scenes)
            allRead = allRead && (!scene->loaded || !scene->scriptContext->topLevelBlock.commands.isEmpty());
        phaseLog.push_back(std::string("content:") + localName + (allRead ? "" : ":early"));
        VyScene::loadContent();
    }
    void afterContentLoaded() override { phaseLog.push_back(std::string("after:") + localName); }
    void setUpAfterLoad() override {
        phaseLog.push_back(std::string("setup:") + localName);
        VyScene::setUpAfterLoad();
    }
};

}  // namespace

TEST_F(SceneTest, TreeLoadRunsPhaseByPhaseFromTheTop) {
    // The init block runs after the set-up, so what it sets is what the scene starts with.
    harness.mountFiles({{"data/scenes/hall.script", "init {\n set #no_hud 1\n}\n"},
                        {"data/scenes/box.script", "init {\n}\n"},
                        {"data/scenes/lid.script", "init {\n}\n"},
                        {"data/scenes/shed.script", "init {\n}\n"}});
    content()->lazyLoad = true;
    auto* hall = adoptScene<PhaseScene>("hall");
    auto* box = adoptScene<PhaseScene>("box", hall);
    auto* lid = adoptScene<PhaseScene>("lid", box);
    // Not lazy: loaded with the content, so not gathered by the tree load.
    content()->lazyLoad = false;
    auto* shed = adoptScene<PhaseScene>("shed", hall);
    content()->lazyLoad = true;
    VyScene* other = registerScene("other");
    content()->activeScene = other;
    content()->mainScene = other;

    phaseLog.clear();
    // A lazy grandchild asked for an element loads its whole tree from the top.
    EXPECT_EQ(lid->findElementByText("nothing"), nullptr);
    EXPECT_EQ(phaseLog, (std::vector<std::string>{"content:hall", "content:box", "content:lid", "after:hall",
                                                  "after:box", "after:lid", "setup:hall", "setup:box", "setup:lid"}));
    EXPECT_TRUE(hall->loaded && box->loaded && lid->loaded);
    EXPECT_FALSE(shed->loaded);
    EXPECT_TRUE(hall->contentLoaded && lid->setUpDone);
    EXPECT_FLOAT_EQ(variableNumber(hall, "#no_hud"), 1.0f);
    // Loading does not change the content's current scenes.
    EXPECT_EQ(content()->activeScene, other);
    EXPECT_EQ(content()->mainScene, other);

    phaseLog.clear();
    hall->loadTree();
    EXPECT_TRUE(phaseLog.empty());

    // The unload runs the tree's pending closures, then empties it.
    auto* closure = new VyScriptClosure(box->scriptContext, box, nullptr);
    closure->block = probeBlock(box);
    hall->unloadTree();
    EXPECT_EQ(probeRuns, 1);
    EXPECT_FALSE(hall->loaded || box->loaded || lid->loaded);
    EXPECT_TRUE(box->closures.isEmpty());
    EXPECT_EQ(box->camera, nullptr);
}

TEST_F(SceneTest, TreeLoadWaitsForTheContent) {
    content()->lazyLoad = true;
    VyScene* hall = registerScene("hall");
    content()->contentReady = false;
    hall->loadTree();
    EXPECT_FALSE(hall->loaded);
    content()->contentReady = true;
    hall->activate();
    EXPECT_TRUE(hall->loaded);
    EXPECT_TRUE(hall->active);
}

TEST_F(SceneTest, ActivationCascadeAndRelease) {
    VyScene* hall = registerScene("hall", nullptr, SCENE_FLAG_GAMEPLAY);
    VyScene* zoom = registerScene("zz_box", hall, SCENE_FLAG_GAMEPLAY | SCENE_FLAG_ZOOM_ZONE);
    VyScene* room = registerScene("room", hall, SCENE_FLAG_GAMEPLAY);
    VyScene* panel = registerScene("panel", hall);
    ESceneElement* lamp = addElement(hall, "lamp");
    ESceneElement* key = addElement(zoom, "key");
    ESceneElement* chair = addElement(room, "chair");

    hall->activate();
    EXPECT_TRUE(hall->active && zoom->active && panel->active);
    EXPECT_FALSE(room->active);
    EXPECT_TRUE(lamp->resourcesAcquired && key->resourcesAcquired);
    EXPECT_FALSE(chair->resourcesAcquired);

    // A plain scene stays active after it is left.
    hall->releaseScene();
    EXPECT_TRUE(hall->active);
    // Locked on open: deactivated when released.
    setVariable(hall, "#lock_on_open", 1.0f);
    hall->releaseScene();
    EXPECT_FALSE(hall->active || zoom->active);
    EXPECT_FALSE(lamp->resourcesAcquired || key->resourcesAcquired);
    hall->prepare();
    EXPECT_TRUE(hall->active);

    // Run-time loading: no resources on activation, released on leaving.
    setVariable(room, "#runtime_loading", 1.0f);
    room->activate();
    EXPECT_TRUE(room->active);
    EXPECT_FALSE(chair->resourcesAcquired);
    chair->resourcesAcquired = true;
    room->releaseScene();
    EXPECT_FALSE(room->active || chair->resourcesAcquired);

    // Activate-while-shown scenes are activated by prepare and released once.
    panel->activateWhileShown = true;
    panel->deactivate();
    panel->prepare();
    EXPECT_TRUE(panel->active && panel->prepared);
    panel->releaseScene();
    EXPECT_FALSE(panel->active || panel->prepared);
}

// "#e_fade_to_scene" naming a fade target activates it with the scene and lets it go with the
// scene (unless the content is going there); scenes that name each other activate once.
TEST_F(SceneTest, FadeToScenesComeAndGoWithTheSceneAndNeverLoop) {
    VyScene* dusk = registerScene("dusk");
    VyScene* dawn = registerScene("dawn");
    VyScene* night = registerScene("night");
    for (VyScene* scene : {dusk, dawn, night})
        scene->isFadeTarget = true;
    auto fadeTo = [](VyScene* scene, VyScene* target) {
        scene->scriptContext->findOrCreateVariable("#e_fade_to_scene")->value->setPointer(vtScene, target);
    };
    fadeTo(dusk, night);
    dusk->activate();
    EXPECT_TRUE(dusk->active && night->active);
    EXPECT_EQ(dusk->fadeToScene, night);
    dusk->deactivate();
    EXPECT_FALSE(dusk->active || night->active);
    EXPECT_EQ(dusk->fadeToScene, nullptr);
    // The content's goto target stays active.
    dusk->activate();
    content()->gotoTarget = night;
    dusk->deactivate();
    EXPECT_TRUE(night->active);
    content()->gotoTarget = nullptr;
    night->deactivate();

    // Two fade targets naming each other: each is activated once and the activation ends.
    fadeTo(dusk, dawn);
    fadeTo(dawn, dusk);
    dusk->activate();
    EXPECT_TRUE(dusk->active && dawn->active);
    EXPECT_EQ(dusk->fadeToScene, dawn);
    EXPECT_EQ(dawn->fadeToScene, nullptr);
    EXPECT_FALSE(dusk->activating || dawn->activating);
    dusk->deactivate();
    EXPECT_FALSE(dusk->active || dawn->active);

    // A scene that goes is forgotten by the scene that activated it as its fade-to scene; the
    // content deletes its scenes one by one, and releasing the other scene later touches
    // nothing that went.
    VyScene* eve = content()->registerScene("data/scenes", nullptr, "eve", 0);
    eve->isFadeTarget = true;
    fadeTo(dusk, eve);
    setVariable(dusk, "#lock_on_open", 1.0f);
    dusk->activate();
    ASSERT_EQ(dusk->fadeToScene, eve);
    content()->scenes.remove(eve);
    delete eve;
    EXPECT_EQ(dusk->fadeToScene, nullptr);
    dusk->releaseScene();
    EXPECT_FALSE(dusk->active);

    // A zoom zone naming its parent, which cascades into it.
    VyScene* hall = registerScene("hall", nullptr, SCENE_FLAG_GAMEPLAY);
    VyScene* zoom = registerScene("zz_box", hall, SCENE_FLAG_GAMEPLAY | SCENE_FLAG_ZOOM_ZONE);
    hall->isFadeTarget = true;
    fadeTo(zoom, hall);
    hall->activate();
    EXPECT_TRUE(hall->active && zoom->active);
    EXPECT_EQ(zoom->fadeToScene, nullptr);
}
