// Elements on the pointer and the end of a move: the carried slot, the fades, the texture
// reference held while carried, the drop function, the "on_end_move" handlers of task blocks,
// and the camera's flag raised by looking up "ignore_camera".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/PictureFixture.h"
#include "tests/support/ScriptHarness.h"

void storeArrayEntry(EArray<EValue*>* array, int index, EValue* value);

namespace {

class ElementCarrying : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        content = std::make_unique<VyContent>();
        scene = std::make_unique<VyScene>(content.get());
    }
    void TearDown() override {
        elements.clear();
        images.clear();
        scene.reset();
        content.reset();
        PictureTest::TearDown();
    }
    // A visible element showing its own picture file, resources taken.
    ESceneElement* element(const std::string& file) {
        auto image = std::make_unique<VySceneImage>();
        image->setTexture(picture(file).c_str());
        auto made = std::make_unique<ESceneElement>();
        ESceneElement* e = made.get();
        e->scene = scene.get();
        e->picture = image.get();
        e->visible = true;
        e->acquireResources();
        images.push_back(std::move(image));
        elements.push_back(std::move(made));
        return e;
    }
    static int references(ESceneElement* e) { return static_cast<VySceneImage*>(e->picture)->texture->referenceCount; }
    // Ticks the element's fade until it ends (at most 20 ticks).
    static void finishFade(ESceneElement* e) {
        for (int i = 0; i < 20 && e->fadeCurrent < e->fadeTotal; i++)
            e->tick();
    }

    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    std::vector<std::unique_ptr<VySceneImage>> images;
    std::vector<std::unique_ptr<ESceneElement>> elements;
};

std::vector<ESceneElement*> dropped;
void recordDrop(ESceneElement* element) {
    dropped.push_back(element);
}

TEST_F(ElementCarrying, TakingFadesOutAndHoldsThePictureUntilPutBack) {
    ESceneElement* key = element("pics/key.png");
    ESceneElement* coin = element("pics/coin.png");
    content->interaction.pickingTarget = coin;
    content->activityCount = 0;
    key->takeToPointer();
    EXPECT_EQ(content->interaction.carriedElement, key);
    EXPECT_EQ(content->interaction.pickingTarget, nullptr);
    EXPECT_EQ(references(key), 2);
    // A five-tick fade-out that holds nothing back.
    EXPECT_EQ(key->fadeTotal, 5);
    EXPECT_FALSE(key->fadeIn);
    for (int i = 0; i < 5; i++)
        key->tick();
    EXPECT_FALSE(key->visible);
    EXPECT_EQ(content->activityCount, 0);
    // The scene giving its resources back leaves the carried picture loaded.
    key->releaseResources();
    EXPECT_EQ(references(key), 1);
    EXPECT_NE(static_cast<VySceneImage*>(key->picture)->texture->picture, nullptr);
    key->acquireResources();

    // Taking another element puts the first back: its reference goes, it fades in (blocking)
    // and the drop function hears of it.
    dropped.clear();
    content->interaction.dropFunction = recordDrop;
    coin->takeToPointer();
    EXPECT_EQ(content->interaction.carriedElement, coin);
    EXPECT_EQ(references(key), 1);
    EXPECT_EQ(references(coin), 2);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], key);
    EXPECT_TRUE(key->visible);
    EXPECT_TRUE(key->fadeIn);
    content->activityCount = 0;
    key->tick();
    EXPECT_EQ(content->activityCount, 1);
    finishFade(key);

    // Taking the carried element again keeps it carried and its one reference.
    coin->takeToPointer();
    EXPECT_EQ(content->interaction.carriedElement, coin);
    EXPECT_EQ(references(coin), 2);
    EXPECT_EQ(dropped.size(), 1u);

    coin->releaseFromPointer();
    EXPECT_EQ(content->interaction.carriedElement, nullptr);
    EXPECT_EQ(content->interaction.draggedTexture, nullptr);
    EXPECT_EQ(references(coin), 1);
    // Putting back an element that is no longer carried drops no second reference.
    coin->releaseFromPointer();
    EXPECT_EQ(references(coin), 1);
    content->interaction.dropFunction = nullptr;
}

TEST_F(ElementCarrying, AnElementWithoutAPictureIsCarriedWithoutAReference) {
    auto plain = std::make_unique<ESceneElement>();
    plain->scene = scene.get();
    plain->visible = true;
    plain->takeToPointer();
    EXPECT_EQ(content->interaction.carriedElement, plain.get());
    EXPECT_EQ(content->interaction.draggedTexture, nullptr);
    plain->releaseFromPointer();
    EXPECT_EQ(content->interaction.carriedElement, nullptr);
}

TEST_F(ElementCarrying, AHiddenObjectItemOnThePointerHoldsItsPairedPicture) {
    ESceneElement* item = element("pics/key.png");
    ESceneElement* twin = element("pics/coin.png");
    VySceneElementHoInfo info;
    info.reset(item);
    info.picked = twin;
    item->hoInfo = &info;
    content->activeScene = scene.get();
    // Outside a hidden-object scene the item's own picture is held.
    item->takeToPointer();
    EXPECT_EQ(references(item), 2);
    EXPECT_EQ(references(twin), 1);
    item->releaseFromPointer();
    EXPECT_EQ(references(item), 1);
    // In one, the paired element's picture stands for it, and goes back with it.
    scene->isHiddenObject = true;
    item->takeToPointer();
    EXPECT_EQ(references(item), 1);
    EXPECT_EQ(references(twin), 2);
    content->releaseDraggedImage();
    EXPECT_EQ(references(twin), 1);
    content->interaction.carriedElement = nullptr;
    item->hoInfo = nullptr;
    content->activeScene = nullptr;
}

// A scene variable holding an array of the elements.
void setElementArray(ScriptHarness& harness, const char* name, const std::vector<ESceneElement*>& list) {
    VyScriptContext* context = harness.context();
    EValue* value = context->findOrCreateVariable(name)->value;
    value->setPointer(vtArray, context->newArray());
    for (size_t i = 0; i < list.size(); i++) {
        EValue* entry = harness.scene()->valuePool.produce();
        entry->setPointer(vtElement, list[i]);
        storeArrayEntry(EValue::asArray(value), static_cast<int>(i), entry);
    }
}

// Variables are made when the script links; a handler that ran gave them a number.
bool isNumber(const EValue* value) {
    return value && value->type == vtNumber;
}

std::string textOf(ScriptHarness& harness, const char* name) {
    return harness.text(harness.variable(name));
}

TEST(ElementEndMove, HandlersRunForTheTaskOrSubTaskOfTheMovedElement) {
    ScriptHarness harness;
    ESceneElement* box = harness.addElement("box");
    ESceneElement* a = harness.addElement("a");
    ESceneElement* b = harness.addElement("b");
    setElementArray(harness, "#lids", {a, b});
    harness.load(
        "task drag_box $box {\n on_end_move {\n  add #box_moves 1\n  set #box_task #@.name\n }\n"
        " on_click {\n  add #clicks 1\n }\n}\n"
        "action lids #lids {\n on_end_move {\n  add #lid_moves 1\n  set #lid_task #@.name\n  set #lid #$\n }\n}\n"
        "task other $box {\n}\n");
    ASSERT_TRUE(harness.messages().empty()) << harness.messageText();

    box->runEndMoveHandlers();
    EXPECT_EQ(textOf(harness, "#box_moves"), "1");
    EXPECT_EQ(textOf(harness, "#box_task"), "drag_box");
    // Only the handler block ran, not the task's other handlers.
    EXPECT_FALSE(isNumber(harness.variable("#clicks")));
    EXPECT_FALSE(isNumber(harness.variable("#lid_moves")));

    b->runEndMoveHandlers();
    EXPECT_EQ(textOf(harness, "#lid_moves"), "1");
    EXPECT_EQ(textOf(harness, "#lid_task"), "lids_b");
    ASSERT_NE(harness.variable("#lid"), nullptr);
    EXPECT_EQ(harness.variable("#lid")->payload.pointer, b);
    EXPECT_EQ(textOf(harness, "#box_moves"), "1");

    // The current task and the moved element are cleared afterwards.
    EXPECT_EQ(harness.content()->currentTask, nullptr);
    EXPECT_EQ(harness.content()->interaction.movedElement, nullptr);
    // An element no task names runs nothing.
    ESceneElement* loose = harness.addElement("loose");
    loose->runEndMoveHandlers();
    EXPECT_EQ(textOf(harness, "#box_moves"), "1");
    EXPECT_EQ(textOf(harness, "#lid_moves"), "1");
}

TEST(ElementEndMove, LookingUpIgnoreCameraRaisesTheCameraFlag) {
    ScriptHarness harness;
    ESceneElement* badge = harness.addElement("badge");
    VyScene* scene = harness.scene();
    std::unique_ptr<VySceneCamera> ownCamera;
    if (!scene->camera) {
        ownCamera = std::make_unique<VySceneCamera>(scene);
        scene->camera = ownCamera.get();
    }
    scene->camera->ignoreRequested = false;
    badge->getProperty(harness.intern("x"));
    EXPECT_FALSE(scene->camera->ignoreRequested);
    EValue* flag = badge->getProperty(harness.intern("ignore_camera"));
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(scene->camera->ignoreRequested);
    if (ownCamera)
        scene->camera = nullptr;
}

}  // namespace
