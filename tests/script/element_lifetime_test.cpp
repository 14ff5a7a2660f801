// Script values that name an element, function, task, signal or group of a scene that is then
// unloaded: every later read finds none instead of the freed object. Elements and effects of
// other scenes that show the unloaded scene's pictures let go of them.
#include <gtest/gtest.h>

#include <string>

#include "source/SceneObjects/effects/VyEffectKinds.h"
#include "source/SceneObjects/effects/VyEffectPictures.h"
#include "source/SceneObjects/elements/EAnimateTexture.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/CountedPicture.h"
#include "tests/support/ScriptHarness.h"

namespace {

// A lazily loaded scene "level" whose element door the scene's init hands to the root scene's
// holders; the root scene's functions read them back.
struct UnloadedLevel {
    ScriptHarness harness;
    VyScene* level = nullptr;

    // The level keeps its element door in ##keep and ##kept[2]; its group crew holds door.
    explicit UnloadedLevel(const std::string& levelScript = "init {\n set ##keep $door\n set ##kept[2] $door\n}\n") {
        level = harness.addLazyScene("level", {{"data/level/level.scene", "O door\nC crew\nc door\n"},
                                               {"data/level/level.script", levelScript}});
        harness.addElement("lamp");
        harness.load(
            "fun grab {\n set $lamp.holder ##keep\n set #near ##keep\n}\n"
            "fun read_keep {\n set #v ##keep.x\n}\n"
            "fun read_array {\n set #w ##kept[2].x\n}\n"
            "fun read_property {\n set #p $lamp.holder.x\n}\n"
            "fun read_near {\n set #n #near.y\n}\n"
            "fun show_keep {\n hide ##keep\n}\n"
            "fun use_held {\n set #r ##held.name\n call ##held\n enable ##held\n abort ##held\n"
            " clear_pan_target ##held\n}\n");
    }
    void call(const char* function) {
        harness.context()->findOrCreateFunction(harness.intern(function))->call(true, nullptr);
    }
};

TEST(ElementLifetime, HoldersOfAnUnloadedElementReadNoElement) {
    UnloadedLevel game;
    game.level->loadTree();
    ASSERT_TRUE(game.level->loaded);
    ASSERT_NE(game.harness.variable("##keep"), nullptr);
    ASSERT_EQ(game.harness.variable("##keep")->type, vtElement);
    // While the scene is loaded, each holder reads the element.
    game.call("grab");
    game.call("read_keep");
    ASSERT_NE(game.harness.variable("#v"), nullptr);
    EXPECT_EQ(game.harness.variable("#v")->type, vtNumber);

    game.level->unloadTree();
    ASSERT_FALSE(game.level->loaded);
    game.harness.variable("#v")->clear();
    for (const char* function : {"read_keep", "read_array", "read_property", "read_near", "show_keep"})
        game.call(function);
    for (const char* name : {"#v", "#w", "#p", "#n"}) {
        const EValue* value = game.harness.variable(name);
        EXPECT_TRUE(!value || value->isNone()) << name;
    }
    // The holders themselves name no element any more.
    EXPECT_TRUE(game.harness.variable("##keep")->isNone());
}

// A value of each other kind a scene owns, kept game-wide past the scene's unload: the holder
// reads none, and reading its member or passing it to a command of its kind touches nothing.
struct HeldKind {
    const char* name;
    const char* word;
    EValueType kind;
};

class HeldKindOfUnloadedScene : public testing::TestWithParam<HeldKind> {};

TEST_P(HeldKindOfUnloadedScene, ReadsNone) {
    UnloadedLevel game(std::string("fun greet {\n set ##greeted 1\n}\ninit {\n set ##held ") + GetParam().word +
                       "\n}\n");
    game.level->loadTree();
    ASSERT_TRUE(game.level->loaded);
    ASSERT_NE(game.harness.variable("##held"), nullptr);
    ASSERT_EQ(game.harness.variable("##held")->type, GetParam().kind);

    game.level->unloadTree();
    ASSERT_FALSE(game.level->loaded);
    game.call("use_held");
    const EValue* read = game.harness.variable("#r");
    EXPECT_TRUE(!read || read->isNone());
    EXPECT_TRUE(game.harness.variable("##held")->isNone());
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeldKindOfUnloadedScene,
                         testing::Values(HeldKind{"Function", "&greet", vtFunction}, HeldKind{"Task", "@chore", vtTask},
                                         HeldKind{"Signal", "!bell", vtSignal}, HeldKind{"Group", "$$crew", vtGroup}),
                         [](const testing::TestParamInfo<HeldKind>& info) { return std::string(info.param.name); });

}  // namespace

// A task of another scene declared over a game-wide array that holds the level's element: once
// the level is unloaded, the sub-task of that element runs nothing, and "#$" never names it.
TEST(ElementLifetime, ASubTaskWhoseElementWasUnloadedRunsNothing) {
    UnloadedLevel game;
    game.harness.mountFiles(
        {{"data/level/level.scene", "O door\nC crew\nc door\n"},
         {"data/level/level.script", "init {\n set ##kept[0] $door\n}\n"},
         {"data/hall/hall.scene", "O bell\n"},
         {"data/hall/hall.script", "task look ##kept {\n on !ring {\n  set #seen #$.x\n  add #rings 1\n }\n}\n"}});
    game.level->loadTree();
    ASSERT_TRUE(game.level->loaded);
    VyScene* hall = game.harness.addLazyScene("hall");
    hall->loadTree();
    ASSERT_TRUE(hall->loaded);
    VyScriptContext* context = hall->scriptContext;
    VyScriptTask* look = context->tasks.find(game.harness.intern("look"));
    ASSERT_NE(look, nullptr);
    ASSERT_EQ(look->subTasks.count(), 1);
    VyScriptSignal* ring = context->findOrCreateSignal(game.harness.intern("ring"));
    auto rings = [&] {
        VyScriptVariable* variable = context->findVariable(game.harness.intern("#rings"));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : 0.0f;
    };
    // While the level is loaded, the sub-task's block runs with its element.
    ring->fired = true;
    context->run();
    EXPECT_EQ(rings(), 1.0f);

    game.level->unloadTree();
    ring->fired = true;
    context->run();
    EXPECT_EQ(rings(), 1.0f);
    context->setCurrentTask(look->subTasks[0]);
    EXPECT_EQ(game.harness.variable("#$")->type, vtNone);
    context->setCurrentTask(nullptr);
}

// The root's "e_on_pick" restarts the scene of the element being picked: the pick goes no
// further with the freed element.
TEST(ElementLifetime, APickWhoseHandlerRestartsTheElementsSceneStopsThere) {
    ScriptHarness harness;
    VyScene* level = harness.addLazyScene("level", {{"data/level/level.scene", "O door\n"},
                                                    {"data/level/level.script", "init {\n set ##keep $door\n}\n"}});
    harness.load("fun e_on_pick %e {\n goto_clean level\n}\nfun take {\n pick ##keep\n}\n");
    level->loadTree();
    ASSERT_TRUE(level->loaded);
    ASSERT_EQ(harness.variable("##keep")->type, vtElement);
    VyScriptContext* before = level->scriptContext;
    harness.context()->findOrCreateFunction(harness.intern("take"))->call(true, nullptr);
    // The restart happened (a fresh script) and the pick touched nothing of the old element.
    EXPECT_NE(level->scriptContext, before);
    EXPECT_FALSE(harness.content()->scriptError) << harness.messageText();
}

// The root scene's lamp shows the picture of an element of the level ("set_image" with another
// scene's element, as a bar shows an inventory scene's picture). The level unloads and its
// pictures go with it: the lamp shows its own picture again and names no source, and a later
// restore (with textures loaded at run time, which drops the shown picture's textures) touches
// nothing of the level.
TEST(ElementLifetime, AnElementShowingAnUnloadedElementsPictureShowsItsOwnAgain) {
    ScriptHarness harness;
    VyScene* level = harness.addLazyScene("level", {{"data/level/level.scene", "O door\nI door.png\n"},
                                                    {"data/level/level.script", "init {\n set ##keep $door\n}\n"}});
    ESceneElement* lamp = harness.addElement("lamp");
    VySceneImage own;
    lamp->picture = &own;
    harness.load(
        "fun lend {\n set_image lamp ##keep\n}\nfun give_back {\n set #runtime_loading 1\n set_image lamp none\n}\n");
    auto call = [&](const char* function) {
        harness.context()->findOrCreateFunction(harness.intern(function))->call(true, nullptr);
    };
    level->loadTree();
    ASSERT_TRUE(level->loaded);
    call("lend");
    ASSERT_NE(static_cast<ESceneElement*>(lamp->imageElement), nullptr);
    EXPECT_EQ(lamp->imageElement->scene, level);
    ASSERT_NE(lamp->picture, &own);
    ASSERT_NE(lamp->picture, nullptr);

    level->unloadTree();
    EXPECT_EQ(lamp->picture, &own);
    EXPECT_EQ(static_cast<ESceneElement*>(lamp->imageElement), nullptr);
    EXPECT_EQ(lamp->previousPicture, nullptr);
    call("give_back");
    EXPECT_EQ(lamp->picture, &own);
    EXPECT_FALSE(harness.content()->scriptError) << harness.messageText();
    lamp->picture = nullptr;
}

// A page turn on the root scene's book shows pictures of two of the level's elements for its 270
// ticks. The hall, whose frame only shows one of them lent by the level ("set_image"), unloads
// first: the pictures stay and the turn goes on. Then the level unloads mid-turn (a script's
// "unload", or its restart) and its pictures go with it: the turn lets go of them and ends, and
// later steps and draws read nothing of the level.
TEST(ElementLifetime, APageTurnWhosePagesSceneUnloadsEnds) {
    ScriptHarness harness;
    VyScene* level =
        harness.addLazyScene("level", {{"data/level/level.scene", "O left\nI left.png\nO right\nI right.png\n"},
                                       {"data/hall/hall.scene", "O frame\nI frame.png\n"},
                                       {"data/hall/hall.script", "init {\n set_image frame level:left\n}\n"}});
    VyScene* hall = harness.addLazyScene("hall");
    ESceneElement* book = harness.addElement("book");
    level->loadTree();
    hall->loadTree();
    ASSERT_TRUE(level->loaded && hall->loaded);
    ESceneElement* left = level->elements.find(harness.intern("left"));
    ESceneElement* right = level->elements.find(harness.intern("right"));
    ASSERT_TRUE(left && right && left->picture && right->picture);
    ESceneElement* frame = hall->elements.find(harness.intern("frame"));
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->picture, left->picture);
    VyEffectChangePage turn(book, left->picture, right->picture, true);
    turn.step();
    ASSERT_FALSE(turn.finished);

    hall->unloadTree();
    EXPECT_FALSE(turn.finished);
    EXPECT_EQ(turn.firstPage, left->picture);
    turn.step();

    level->unloadTree();
    EXPECT_TRUE(turn.finished);
    EXPECT_EQ(turn.firstPage, nullptr);
    EXPECT_EQ(turn.secondPage, nullptr);
    turn.step();
    turn.draw(1.0f);
}

// The root scene clones an element of the level ("clone_element" with another scene's element).
// The clone lives in the root scene, but its picture, hit polygons and crop ranges were the
// level's. The level unloads: the clone keeps hitting where it did (its polygons and crop are its
// own), lets go of the level's picture and of its parent there, and releasing or acquiring its
// resources later touches nothing of the level.
TEST(ElementLifetime, ACloneOfAnUnloadedScenesElementKeepsNothingOfThatScene) {
    // The hit test turns the point through the sine tables.
    buildSinCosTables();
    ScriptHarness harness;
    VyScene* level = harness.addLazyScene(
        "level", {{"data/level/level.scene",
                   "O frame\nI frame.png\nO door\nI door.png\nP frame\nq 1\nQ 4\n"
                   "u 0\nv 0\nu 40\nv 0\nu 40\nv 30\nu 0\nv 30\n"},
                  {"data/level/level.script", "init {\n set ##keep $door\n set $door.x2 0.5\n}\n"}});
    harness.load("fun copy {\n clone_element ##keep door_copy\n}\n");
    auto call = [&](const char* function) {
        harness.context()->findOrCreateFunction(harness.intern(function))->call(true, nullptr);
    };
    level->loadTree();
    ASSERT_TRUE(level->loaded);
    ESceneElement* door = level->elements.find(harness.intern("door"));
    ASSERT_TRUE(door && door->picture && door->hotspots && door->cropX);
    call("copy");
    ESceneElement* copy = nullptr;
    for (ESceneElement* element : harness.scene()->updateOrder)
        copy = element->name == harness.intern("door_copy") ? element : copy;
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->scene, harness.scene());
    copy->updateTransform();
    // A point inside the polygon and one outside, as the clone's hit test reads them.
    float inside[2] = {0, 0};
    bool found = false;
    for (float y = -40; y <= 40 && !found; y += 5) {
        for (float x = -40; x <= 40 && !found; x += 5) {
            if (copy->containsPoint(x, y)) {
                inside[0] = x;
                inside[1] = y;
                found = true;
            }
        }
    }
    ASSERT_TRUE(found);
    ASSERT_FALSE(copy->containsPoint(500, 500));
    copy->acquireResources();
    // A copy of the copy in the same scene shares the level's picture as well.
    ESceneElement* again = harness.scene()->cloneElement(copy, harness.intern("door_copy_again"));
    ASSERT_EQ(again->picture, door->picture);

    level->unloadTree();
    ASSERT_FALSE(level->loaded);
    EXPECT_EQ(copy->picture, nullptr);
    EXPECT_EQ(copy->previousPicture, nullptr);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_TRUE(copy->containsPoint(inside[0], inside[1]));
    EXPECT_FALSE(copy->containsPoint(500, 500));
    EXPECT_EQ(again->picture, nullptr);
    EXPECT_EQ(again->parent, nullptr);
    EXPECT_TRUE(again->containsPoint(inside[0], inside[1]));
    ASSERT_NE(copy->cropXRange(), nullptr);
    EXPECT_EQ(copy->cropXRange()[1].type, vtNumber);
    EXPECT_FLOAT_EQ(copy->cropXRange()[1].payload.number, 0.5f);
    copy->updateTransform();
    copy->releaseResources();
    copy->acquireResources();
    copy->releaseResources();
    EXPECT_FALSE(harness.content()->scriptError) << harness.messageText();
}

// The root scene waits for a signal of the level and marks the lamp's frame 0 with it; the level
// is unloaded before the signal fires. The wait is dropped and the frame mark fires nothing.
TEST(ElementLifetime, AWaitAndAFrameMarkOnAnUnloadedScenesSignalTouchNothing) {
    ScriptHarness harness;
    VyScene* level = harness.addLazyScene("level", {{"data/level/level.scene", "O door\n"},
                                                    {"data/level/level.script", "init {\n set ##held !bell\n}\n"}});
    ESceneElement* lamp = harness.addElement("lamp");
    harness.load("fun arm {\n wait ##held {\n  set #woke 1\n }\n event ##held $lamp 0\n}\n");
    level->loadTree();
    ASSERT_TRUE(level->loaded);
    ASSERT_EQ(harness.variable("##held")->type, vtSignal);
    harness.context()->findOrCreateFunction(harness.intern("arm"))->call(true, nullptr);
    ASSERT_EQ(harness.context()->waitingClosures.count(), 1);
    ASSERT_EQ(lamp->scriptEvents.count(), 1);

    level->unloadTree();
    ASSERT_FALSE(level->loaded);
    harness.tick(2);
    harness.scene()->tick();
    const EValue* woke = harness.variable("#woke");
    EXPECT_TRUE(!woke || woke->isNone());
    EXPECT_TRUE(harness.context()->waitingClosures.isEmpty());
    EXPECT_FALSE(harness.content()->scriptError) << harness.messageText();
}

// "clone_element" of an element whose picture's textures are taken: the copy shares the picture
// but has taken no reference of its own, so it gives back only what it takes itself. With the
// scene's textures taken at activation, a copy made while the scene is active takes its share at
// once (the deactivation gives back one per element); with textures taken at run time, the copy
// takes its share when first drawn and a hidden copy gives back none. Either way the lamp's
// picture is held while the lamp draws it and is given back in full at the end.
class CloneOfAnAcquiredElement : public testing::TestWithParam<bool> {};

TEST_P(CloneOfAnAcquiredElement, TakesAndGivesBackItsOwnShare) {
    const bool runtime = GetParam();
    ScriptHarness harness;
    fixtures::CountedPicture counted;
    ESceneElement* lamp = harness.addElement("lamp");
    lamp->picture = &counted;
    harness.load(std::string(runtime ? "init {\n set #runtime_loading 1\n}\n" : "") +
                 "fun copy {\n clone_element lamp lamp_copy\n}\n");
    VyScene* scene = harness.scene();
    ASSERT_EQ(scene->isRuntimeLoadingOn(), runtime);
    scene->activate();
    if (runtime)
        lamp->draw(1.0f, true, true);
    ASSERT_EQ(counted.references, 1);
    ASSERT_TRUE(lamp->resourcesAcquired);

    harness.context()->findOrCreateFunction(harness.intern("copy"))->call(true, nullptr);
    ESceneElement* copy = nullptr;
    for (ESceneElement* element : scene->updateOrder)
        copy = element->name == harness.intern("lamp_copy") ? element : copy;
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->picture, &counted);
    // Hidden and drawn: a copy holding nothing gives back nothing; the lamp still holds its share.
    copy->visible = false;
    copy->draw(1.0f, runtime, true);
    EXPECT_GE(counted.references, 1);
    copy->visible = true;
    copy->draw(1.0f, runtime, true);
    EXPECT_EQ(counted.references, 2);

    scene->deactivate();
    EXPECT_EQ(counted.references, 0);
    EXPECT_FALSE(copy->resourcesAcquired);
    lamp->picture = nullptr;
    copy->picture = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Loading, CloneOfAnAcquiredElement, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AtRunTime" : "AtActivation");
                         });

// Elements of the root scene, a plain one (lamp) and a copy of the level's door, are tied by
// script to elements of a third scene, the hall: placed under its post ("link_element") and put
// in its "crop_" and "mask_" groups; the hall's post also joins a group of the level. The hall
// unloads: nothing outside it keeps any of its elements, so placing, cropping and masking the
// root's elements and hiding the level's group touch nothing of the hall. Links into the level
// (the copy's lender, still loaded) stay.
TEST(ElementLifetime, LinksIntoAnUnloadedThirdSceneAreLetGo) {
    ScriptHarness harness;
    VyScene* level = harness.addLazyScene(
        "level", {{"data/level/level.scene", "O door\nI door.png\nC band\n"},
                  {"data/level/level.script", "init {\n set ##keep $door\n set ##band $$band\n}\n"},
                  {"data/hall/hall.scene",
                   "O post\nO crop_post\nO mask_glass\nI glass.png\n"
                   "C crop_post\nC mask_glass\n"},
                  {"data/hall/hall.script",
                   "init {\n set ##post $post\n set ##crops $$crop_post\n set ##masks $$mask_glass\n}\n"}});
    VyScene* hall = harness.addLazyScene("hall");
    ESceneElement* lamp = harness.addElement("lamp");
    harness.load(
        "fun tie %e {\n link_element %e ##post\n group_add %e ##crops\n group_add %e ##masks\n}\n"
        "fun tie_all {\n call tie $lamp\n call tie $door_copy\n group_add ##post ##band\n}\n"
        "fun hide_band {\n hide ##band\n}\n");
    level->loadTree();
    hall->loadTree();
    ASSERT_TRUE(level->loaded && hall->loaded);
    ESceneElement* door = level->elements.find(harness.intern("door"));
    ESceneElement* post = hall->elements.find(harness.intern("post"));
    ASSERT_TRUE(door && post);
    ESceneElement* copy = harness.scene()->cloneElement(door, harness.intern("door_copy"));
    ASSERT_EQ(copy->lenderScene, level);
    harness.context()->findOrCreateVariable("$door_copy")->value->setPointer(vtElement, copy);
    auto call = [&](const char* function) {
        harness.context()->findOrCreateFunction(harness.intern(function))->call(true, nullptr);
    };
    call("tie_all");
    for (ESceneElement* tied : {lamp, copy}) {
        ASSERT_EQ(tied->parent, post);
        ASSERT_NE(tied->cropElement, nullptr);
        ASSERT_EQ(tied->cropElement->scene, hall);
        ASSERT_NE(tied->maskElement, nullptr);
        ASSERT_EQ(tied->maskElement->scene, hall);
    }
    ESceneGroup* band = level->groups.find(harness.intern("band"));
    ASSERT_NE(band, nullptr);
    ASSERT_EQ(band->members.indexOf(post), 0);

    hall->unloadTree();
    ASSERT_FALSE(hall->loaded);
    for (ESceneElement* tied : {lamp, copy}) {
        EXPECT_EQ(tied->parent, nullptr);
        EXPECT_EQ(tied->cropElement, nullptr);
        EXPECT_EQ(tied->maskElement, nullptr);
        tied->updateTransform();
    }
    EXPECT_EQ(band->members.count(), 0);
    call("hide_band");
    // The copy still shows its lender's picture.
    EXPECT_EQ(copy->picture, door->picture);
    EXPECT_FALSE(harness.content()->scriptError) << harness.messageText();
}

// The root scene waits on a signal of the level ("wait" with the level's signal, kept in a
// game-wide variable), and the level makes that signal fire at a frame of the root's lamp
// ("event"). The level unloads, or restarts, and its signals go with its script: the waiting
// block is dropped, since what it waits on can never fire, and the lamp's frames fire nothing of
// the old signal. After the restart, a wait on the level's new signal runs when the lamp's frame
// fires it, and the lamp holds that one event only.
TEST(ElementLifetime, HoldersOfAnUnloadedScenesSignalLetItGo) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart" : "unload");
        ScriptHarness harness;
        VyScene* level = harness.addLazyScene(
            "level", {{"data/level/level.scene", "O door\n"},
                      {"data/level/level.script", "init {\n set ##bell !bell\n event !bell ##lamp 0.05\n}\n"}});
        ESceneElement* lamp = harness.addElement("lamp");
        harness.load("init {\n set ##lamp $lamp\n}\nfun hold {\n wait ##bell {\n  add #rang 1\n }\n}\n");
        level->loadTree();
        ASSERT_TRUE(level->loaded);
        ASSERT_EQ(harness.variable("##bell")->type, vtSignal);
        ASSERT_EQ(lamp->scriptEvents.count(), 1);
        harness.context()->findOrCreateFunction(harness.intern("hold"))->call(true, nullptr);
        ASSERT_EQ(harness.context()->waitingClosures.count(), 1);

        level->unloadTree();
        if (restart)
            level->loadTree();
        lamp->frameTime = 4.0f;
        lamp->stepFrames();  // frame 5
        harness.tick(2);
        const EValue* rang = harness.variable("#rang");
        EXPECT_TRUE(!rang || rang->isNone());
        EXPECT_EQ(harness.context()->waitingClosures.count(), 0);
        if (!restart)
            continue;
        ASSERT_EQ(harness.variable("##bell")->type, vtSignal);
        EXPECT_EQ(lamp->scriptEvents.count(), 1);
        harness.context()->findOrCreateFunction(harness.intern("hold"))->call(true, nullptr);
        lamp->frameTime = 4.0f;
        lamp->stepFrames();  // frame 5
        harness.tick(2);
        ASSERT_NE(harness.variable("#rang"), nullptr);
        EXPECT_EQ(harness.variable("#rang")->payload.number, 1.0f);
    }
}

// A look effect's copy of a copy of the level's door (a shine on "clone_element"'s copy in the
// root scene): the look copy has its own picture, and its animated texture plays that picture;
// the hidden-object record it shares is the level's. The level unloads while the effect runs:
// the look copy keeps its own picture and lets go of the level's record.
TEST(ElementLifetime, ALookCopyOfACopyKeepsNothingOfTheLendersScene) {
    ScriptHarness harness;
    VyScene* level = harness.addLazyScene("level", {{"data/level/level.scene", "O door\nI door.png\n"}});
    level->loadTree();
    ASSERT_TRUE(level->loaded);
    ESceneElement* door = level->elements.find(harness.intern("door"));
    ASSERT_TRUE(door && door->picture);
    door->hoInfo = level->hoInfoPool.produce();
    door->animateTexture = new EAnimateTexture(door);
    ASSERT_EQ(door->animateTexture->picture, door->picture);
    ESceneElement* copy = harness.scene()->cloneElement(door, harness.intern("door_copy"));
    ESceneElement* look = makeEffectCopy(copy);
    ASSERT_NE(look, nullptr);
    ASSERT_EQ(look->scene, harness.scene());
    ASSERT_NE(look->picture, door->picture);
    ASSERT_NE(look->animateTexture, nullptr);
    EXPECT_EQ(look->animateTexture->picture, look->picture);
    ASSERT_EQ(look->hoInfo, door->hoInfo);

    level->unloadTree();
    EXPECT_EQ(look->hoInfo, nullptr);
    EXPECT_EQ(copy->hoInfo, nullptr);
    ASSERT_NE(look->picture, nullptr);
    ASSERT_NE(look->animateTexture, nullptr);
    EXPECT_EQ(look->animateTexture->picture, look->picture);
    retireEffectCopy(look);
    harness.scene()->purgeRetiredCopies();
}
