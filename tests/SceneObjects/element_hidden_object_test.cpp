// Hidden-object items under the pointer: picking up (collect at once, or carry to a use
// target), collecting (use target reached, found numbering, the found animation's twin brought
// to the front and revealed), the events the hidden-object scene gets, and the bound ranges.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"
#include "tests/SceneObjects/PictureFixture.h"

namespace {

std::vector<std::pair<ESceneElement*, EHiddenObjectEvent>> events;
// A hidden-object scene kind that notes what its elements tell it.
class RecordingScene : public VyScene {
public:
    using VyScene::VyScene;
    void hiddenObjectEvent(ESceneElement* element, EHiddenObjectEvent event) override {
        events.emplace_back(element, event);
    }
};
std::vector<ESceneElement*> droppedItems;
void recordItemDrop(ESceneElement* element) {
    droppedItems.push_back(element);
}

class HiddenObjectItems : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        savedWidth = screenWidth;
        savedHeight = screenHeight;
        screenWidth = 1024.0f;
        screenHeight = 768.0f;
        content = std::make_unique<VyContent>();
        scene = std::make_unique<RecordingScene>(content.get());
        scene->isHiddenObject = true;
        events.clear();
        droppedItems.clear();
        content->interaction.dropFunction = recordItemDrop;
    }
    void TearDown() override {
        // The elements belong to the test, not to the scene's pools.
        scene->elements.removeAll();
        elements.clear();
        images.clear();
        scene.reset();
        content.reset();
        screenWidth = savedWidth;
        screenHeight = savedHeight;
        PictureTest::TearDown();
    }
    // A visible element of the scene with its own picture (resources taken) and, when asked,
    // a hidden-object record from the scene's pool listing it under the object.
    ESceneElement* element(const std::string& file, VySceneHOItem* object, bool withRecord = true) {
        auto image = std::make_unique<VySceneImage>();
        image->setTexture(picture(file).c_str());
        auto made = std::make_unique<ESceneElement>();
        ESceneElement* e = made.get();
        e->scene = scene.get();
        e->picture = image.get();
        e->visible = true;
        e->zValue.setNumber(0.0f);
        e->acquireResources();
        if (withRecord) {
            e->hoInfo = scene->hoInfoPool.produce();
            e->hoInfo->reset(e);
            e->hoInfo->object = object;
        }
        scene->elements.append(e);
        images.push_back(std::move(image));
        elements.push_back(std::move(made));
        return e;
    }
    VySceneHOItem* object(bool shown = true) {
        auto made = std::make_unique<VySceneHOItem>();
        made->scene = scene.get();
        made->shown = shown;
        objects.push_back(std::move(made));
        return objects.back().get();
    }
    static int references(ESceneElement* e) { return static_cast<VySceneImage*>(e->picture)->texture->referenceCount; }

    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    std::vector<std::unique_ptr<VySceneImage>> images;
    std::vector<std::unique_ptr<ESceneElement>> elements;
    std::vector<std::unique_ptr<VySceneHOItem>> objects;
    float savedWidth = 0.0f;
    float savedHeight = 0.0f;
};

TEST_F(HiddenObjectItems, PickingUpCollectsOrCarries) {
    struct Case {
        const char* what;
        bool shown;
        bool target;
        bool found;    // collected at once
        bool carried;  // on the pointer afterwards
        bool clickReset;
    };
    const Case cases[] = {
        {"listed item without a use target", true, false, true, false, true},
        {"listed item with a use target", true, true, false, true, true},
        {"item not shown in the list", false, false, false, false, false},
        {"carried item not shown in the list", false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        // Pictures of their own, so each case counts its own references.
        const std::string name = std::to_string(&c - cases);
        ESceneElement* item = element("pics/cup" + name + ".png", object(c.shown));
        ESceneElement* place = element("pics/shelf" + name + ".png", nullptr, false);
        place->visible = false;
        if (c.target)
            item->hoInfo->target = place;
        content->interaction.carriedElement = nullptr;
        content->interaction.overClickCount = 4;
        item->pickUp();
        EXPECT_EQ(content->interaction.overClickCount, c.clickReset ? 0 : 4);
        EXPECT_EQ(item->hoInfo->found != 0, c.found);
        EXPECT_EQ(content->interaction.carriedElement == item, c.carried);
        EXPECT_EQ(references(item), c.carried ? 2 : 1);
        if (c.found) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0], std::make_pair(item, HO_EVENT_COLLECT));
        } else if (c.carried) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0], std::make_pair(item, HO_EVENT_PICK));
            // The same non-blocking five-tick fade-out as any carried element.
            EXPECT_EQ(item->fadeTotal, 5);
            EXPECT_FALSE(item->fadeIn);
            EXPECT_TRUE(item->fadeNonBlocking);
            item->releaseFromPointer();
        } else {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(item->hoInfo->foundTriggered, 0);
        }
    }
}

TEST_F(HiddenObjectItems, PickingUpPutsBackTheItemCarriedBefore) {
    ESceneElement* shelf = element("pics/shelf.png", nullptr, false);
    ESceneElement* first = element("pics/key.png", object());
    ESceneElement* second = element("pics/lamp.png", object());
    first->hoInfo->target = shelf;
    second->hoInfo->target = shelf;
    shelf->visible = false;
    first->pickUp();
    second->pickUp();
    EXPECT_EQ(content->interaction.carriedElement, second);
    // The first comes back with a five-tick fade-in and the scene's drop event, not the
    // content's drop function (that is for elements outside a hidden-object game).
    EXPECT_TRUE(first->fadeIn);
    EXPECT_EQ(first->fadeTotal, 5);
    EXPECT_TRUE(droppedItems.empty());
    const std::vector<std::pair<ESceneElement*, EHiddenObjectEvent>> expected = {
        {first, HO_EVENT_PICK}, {first, HO_EVENT_DROP}, {second, HO_EVENT_PICK}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(references(first), 1);
    EXPECT_EQ(references(second), 2);

    // Outside a hidden-object scene the scene hears nothing.
    scene->isHiddenObject = false;
    events.clear();
    second->releaseFromPointer();
    EXPECT_EQ(content->interaction.carriedElement, nullptr);
    EXPECT_EQ(references(second), 1);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(droppedItems.empty());
}

TEST_F(HiddenObjectItems, CollectingOnAVisibleUseTargetEndsTheCarrying) {
    ESceneElement* lock = element("pics/lock.png", nullptr, false);
    ESceneElement* key = element("pics/key.png", object());
    key->hoInfo->target = lock;
    key->pickUp();
    ASSERT_EQ(content->interaction.carriedElement, key);
    ASSERT_EQ(references(key), 2);
    events.clear();

    // The target still hidden: the key is found like any item.
    lock->visible = false;
    ESceneElement* spare = element("pics/spare.png", object());
    spare->hoInfo->target = lock;
    spare->collect();
    EXPECT_EQ(spare->hoInfo->found, 1);

    lock->visible = true;
    events.clear();
    key->collect();
    EXPECT_TRUE(content->interaction.useFlag);
    EXPECT_EQ(content->interaction.carriedElement, nullptr);
    EXPECT_EQ(references(key), 1);
    EXPECT_FALSE(key->visible);
    // Not found yet: the scene's script finishes the placement.
    EXPECT_EQ(key->hoInfo->found, 0);
    EXPECT_EQ(key->hoInfo->foundTriggered, 1);
    EXPECT_EQ(key->hoInfo->object->lastFoundIndex, 0);
    EXPECT_FALSE(key->savedState);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(key, HO_EVENT_USE));
}

TEST_F(HiddenObjectItems, FoundInstancesTakeTheNextNumberOnce) {
    VySceneHOItem* shells = object();
    ESceneElement* a = element("pics/shell_a.png", shells);
    ESceneElement* b = element("pics/shell_b.png", shells);
    ESceneElement* c = element("pics/shell_c.png", shells);
    ESceneElement* unlisted = element("pics/crab.png", nullptr);
    // An instance that already has its number (a pick that came back from a save) keeps it.
    c->hoInfo->foundIndex = 7;

    b->collect();
    a->collect();
    c->collect();
    EXPECT_EQ(b->hoInfo->foundIndex, 1);
    EXPECT_EQ(a->hoInfo->foundIndex, 2);
    EXPECT_EQ(c->hoInfo->foundIndex, 7);
    EXPECT_EQ(shells->lastFoundIndex, 2);
    EXPECT_TRUE(a->savedState && b->savedState && c->savedState);
    // Found items and items without an object are left alone.
    events.clear();
    a->collect();
    unlisted->collect();
    EXPECT_EQ(shells->lastFoundIndex, 2);
    EXPECT_EQ(a->hoInfo->foundIndex, 2);
    EXPECT_EQ(unlisted->hoInfo->foundTriggered, 0);
    EXPECT_FALSE(unlisted->savedState);
    EXPECT_TRUE(events.empty());
}

TEST_F(HiddenObjectItems, TheFoundAnimationsTwinComesToTheFrontRevealed) {
    ESceneElement* front = element("pics/front.png", nullptr, false);
    front->depth = -3.0f;
    ESceneElement* vase = element("pics/vase.png", object());
    ESceneElement* twin = element("pics/picked_vase.png", nullptr);
    twin->visible = false;
    twin->zValue.setNumber(12.0f);
    vase->hoInfo->picked = twin;
    // Values the twin's record held from an earlier animation.
    twin->hoInfo->disappearHeight = 33.0f;
    twin->hoInfo->minX = 5.0f;
    twin->hoInfo->maxX = 6.0f;

    vase->collect();
    EXPECT_TRUE(twin->visible);
    EXPECT_TRUE(twin->fadeIn);
    EXPECT_EQ(twin->fadeTotal, 20);
    EXPECT_TRUE(twin->fadeNonBlocking);
    const VySceneElementHoInfo& reveal = *twin->hoInfo;
    EXPECT_EQ(reveal.disappearing, 1);
    EXPECT_EQ(reveal.disappearTimer, -70);
    EXPECT_EQ(reveal.disappearHeight, 0.0f);
    EXPECT_EQ(reveal.minX, 0.0f);
    EXPECT_EQ(reveal.minY, 0.0f);
    EXPECT_EQ(reveal.maxX, 1024.0f);
    EXPECT_EQ(reveal.maxY, 768.0f);
    // The vase's own record is not the one that disappears.
    EXPECT_EQ(vase->hoInfo->disappearing, 0);
    EXPECT_EQ(vase->storedZ, 12.0f);
    EXPECT_TRUE(twin->forcedZ);
    EXPECT_EQ(twin->forcedZValue, -4.0f);
    twin->updateTransform();
    EXPECT_EQ(twin->zValue.payload.number, -4.0f);

    // An item that is its own twin does not fade; it is brought forward all the same.
    ESceneElement* bell = element("pics/bell.png", object());
    bell->zValue.setNumber(2.0f);
    bell->collect();
    EXPECT_EQ(bell->fadeTotal, 0);
    EXPECT_EQ(bell->hoInfo->disappearing, 1);
    EXPECT_EQ(bell->storedZ, 2.0f);
    EXPECT_EQ(bell->forcedZValue, -4.0f);
}

TEST_F(HiddenObjectItems, ResetKeepsOnlyInThisGame) {
    ESceneElement* jar = element("pics/jar.png", object());
    VySceneElementHoInfo& record = *jar->hoInfo;
    EXPECT_EQ(record.picked, jar);
    EXPECT_EQ(record.disappearType, 1);
    EXPECT_EQ(record.maxX, 1024.0f);
    EXPECT_EQ(record.maxY, 768.0f);
    record.found = 1;
    record.foundIndex = 3;
    record.strikingOut = 1;
    record.disappearTimer = 9;
    record.inThisGame = 1;
    record.picked = nullptr;
    record.reset(jar);
    EXPECT_EQ(record.found, 0);
    EXPECT_EQ(record.foundIndex, 0);
    EXPECT_EQ(record.strikingOut, 0);
    EXPECT_EQ(record.disappearTimer, 0);
    EXPECT_EQ(record.object, nullptr);
    EXPECT_EQ(record.picked, jar);
    EXPECT_EQ(record.inThisGame, 1);
}

TEST_F(HiddenObjectItems, BoundRangesGoBackToTheWholePicture) {
    struct Case {
        const char* what;
        bool record;
        int type;
        bool ranges;
        float x1, x2;  // expected afterwards
    };
    const Case cases[] = {
        {"type 1 with ranges", true, 1, true, 0.0f, 1.0f},
        {"another type", true, 2, true, 0.25f, 0.75f},
        {"no record", false, 1, true, 0.25f, 0.75f},
        {"type 1 without ranges", true, 1, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ESceneElement* e = element("pics/plate.png", object(), c.record);
        if (c.record)
            e->hoInfo->disappearType = static_cast<std::int16_t>(c.type);
        if (c.ranges) {
            EValue* x = e->cropXRange();
            EValue* y = e->cropYRange();
            x[0].setNumber(0.25f);
            x[1].setNumber(0.75f);
            y[0].setNumber(0.25f);
            y[1].setNumber(0.75f);
        }
        e->resetBoundRanges();
        if (!c.ranges) {
            // Ranges are not made for this.
            EXPECT_EQ(e->cropX, nullptr);
            EXPECT_EQ(e->cropY, nullptr);
            continue;
        }
        EXPECT_EQ(e->cropX[0].payload.number, c.x1);
        EXPECT_EQ(e->cropX[1].payload.number, c.x2);
        EXPECT_EQ(e->cropY[0].payload.number, c.x1);
        EXPECT_EQ(e->cropY[1].payload.number, c.x2);
    }
}

}  // namespace
