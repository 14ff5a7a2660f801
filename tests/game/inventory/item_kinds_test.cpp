// The item kinds: plus items and their state pictures, frames and close-ups; apparatus items
// between their HUD groups; group items and their linking rules; the interactive
// hidden-object item put together from pieces and shrunk away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/game/inventory/VyAparatusInventoryItem.h"
#include "source/game/inventory/VyFigure.h"
#include "source/game/inventory/VyGroupInventoryItem.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/game/inventory/VyPlusInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "tests/game/inventory/InventoryTestSupport.h"
#include "tests/support/LogText.h"

namespace {

class ItemKinds : public InventoryTest {
protected:
    ItemKinds() { set("scenes.paths.inventory", "inventory/"); }
    // The close-up scene of a plus item and the shared frame scene with its root and groups.
    VyPlusInventoryItem* makeLantern(std::initializer_list<int> states) {
        closeUp = harness.addScene("lantern");
        VyScene* frame = harness.addScene("inventory_plus");
        ESceneElement* root = addElement(frame, "ROOT", 0, 0, 60, 60);
        root->updateTransform();
        ESceneElement* glow = addElement(frame, "glow", 0, 0, 60, 60);
        glow->updateTransform();
        ESceneGroup* back = frame->groupPool.produce();
        back->init(frame, harness.intern("back"));
        back->members.append(glow);
        frame->groups.append(back);
        auto* lantern = add(new VyPlusInventoryItem(inventory.get(), "lantern_s01"));
        for (int state : states)
            lantern->addState(state);
        return lantern;
    }
    static std::vector<std::string> names(const EArray<EInternedString>& list) {
        std::vector<std::string> out;
        for (EInternedString name : list)
            out.push_back(name);
        return out;
    }
    VyScene* closeUp = nullptr;
};

TEST_F(ItemKinds, PlusItemStatePicturesFollowTheStateWithinThePicturesFound) {
    files({{"data/main/inventory/lantern_s01.png", "x"}, {"data/main/inventory/lantern_s02.png", "x"}});
    VyPlusInventoryItem* lantern = makeLantern({1, 2});
    EXPECT_EQ(lantern->name, harness.intern("lantern"));
    EXPECT_EQ(value(lantern, "is_plus"), 1.0f);
    lantern->loadImages();
    lantern->update();
    ASSERT_TRUE(lantern->frameCreated);
    ASSERT_EQ(lantern->statePictures.count(), 2);
    struct Case {
        float state;
        int index;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{5, 1}, Case{-3, 0}, Case{1.9f, 1}}) {
        SCOPED_TRACE(c.state);
        lantern->stateValue.setNumber(c.state);
        lantern->update();
        EXPECT_EQ(lantern->currentStateIndex(), c.index);
        EXPECT_EQ(lantern->mainPicture, lantern->statePictures[c.index]);
    }
    // The close-up sees the item as "#this_item".
    VyScriptVariable* thisItem = closeUp->scriptContext->findOrCreateVariable("#this_item");
    EXPECT_EQ(thisItem->value->payload.pointer, static_cast<VyInventoryItemBase*>(lantern));
}

TEST_F(ItemKinds, PlusItemStateNumbersNameTheirPicturesAndMissingOnesAreSkipped) {
    // States 01 and 03: both the pictures loaded and the data files listed are "_s01" and
    // "_s03" (not the running numbers 1 and 2).
    files({{"data/main/inventory/lantern_s01.png", "x"}, {"data/main/inventory/lantern_s03.png", "x"}});
    VyPlusInventoryItem* lantern = makeLantern({1, 3});
    EArray<EInternedString> listed;
    lantern->collectDataFiles(&listed);
    EXPECT_EQ(names(listed),
              (std::vector<std::string>{"data/main/inventory/lantern_s01.png", "data/main/inventory/lantern_s03.png"}));
    lantern->loadImages();
    lantern->update();
    ASSERT_EQ(lantern->statePictures.count(), 2);
    EXPECT_STREQ(lantern->statePictures[1]->name, "data/main/inventory/lantern_s03.png");
    EXPECT_EQ(lantern->statePictures[1]->referenceCount, 1);

    // A state whose picture is missing: the state is limited to the pictures found.
    VyPlusInventoryItem* torch = add(new VyPlusInventoryItem(inventory.get(), "torch"));
    torch->closeUpScene = closeUp;
    torch->addState(1);
    torch->addState(2);
    files({{"data/main/inventory/torch_s01.png", "x"}});
    torch->loadImages();
    torch->stateValue.setNumber(1.0f);
    torch->update();
    ASSERT_EQ(torch->statePictures.count(), 1);
    EXPECT_EQ(torch->currentStateIndex(), 0);
    EXPECT_EQ(torch->mainPicture, torch->statePictures[0]);
}

TEST_F(ItemKinds, PlusItemChecksEveryTenthUpdateAndDrawsOnlyWithItsFrame) {
    VyPlusInventoryItem* lantern = makeLantern({});
    closeUp->scriptContext->parseText("fun always_check { add #checks 1 }\n", &closeUp->scriptContext->topLevelBlock,
                                      "lantern", false);
    closeUp->scriptContext->link();
    closeUp->scriptContext->runInitBlocks();
    closeUp->scriptContext->findOrCreateVariable("#checks")->value->setNumber(0.0f);
    auto checks = [&] { return number(closeUp->scriptContext->findOrCreateVariable("#checks")->value); };
    // No frame yet: nothing at all is drawn.
    lantern->draw(0.3f);
    EXPECT_TRUE(batch->events.empty());
    for (int i = 1; i <= 30; i++) {
        lantern->update();
        EXPECT_EQ(checks(), float(i / 10)) << i;
    }
    // Used up: no more updates.
    lantern->useUp();
    for (int i = 0; i < 10; i++)
        lantern->update();
    EXPECT_EQ(checks(), 3.0f);
}

// The close-up scene's script is rebuilt when its content goes and comes back (a lazy scene
// left and entered again, a restart): the check runs the function of the script it has now.
TEST_F(ItemKinds, PlusItemChecksThroughTheCloseUpsCurrentScript) {
    VyPlusInventoryItem* lantern = makeLantern({});
    closeUp->unloadContent();
    VyScriptContext* script = closeUp->scriptContext;
    script->parseText("fun always_check { add #checks 1 }\n", &script->topLevelBlock, "lantern", false);
    script->link();
    script->runInitBlocks();
    script->findOrCreateVariable("#checks")->value->setNumber(0.0f);
    for (int i = 0; i < 10; i++)
        lantern->update();
    EXPECT_EQ(number(script->findOrCreateVariable("#checks")->value), 1.0f);
}

// "disable_scene" at 1 shows the "not now" pointer over the item; a click opens the close-up,
// which first hears "on_click_item", and nothing stays carried.
TEST_F(ItemKinds, PlusItemPointerFollowsDisableSceneAndAClickOpensTheCloseUp) {
    VyPlusInventoryItem* lantern = makeLantern({});
    closeUp->scriptContext->parseText("fun on_click_item { add #clicks 1 }\n", &closeUp->scriptContext->topLevelBlock,
                                      "lantern", false);
    closeUp->scriptContext->link();
    closeUp->scriptContext->runInitBlocks();
    closeUp->scriptContext->findOrCreateVariable("#clicks")->value->setNumber(0.0f);
    for (const auto& [disabled, pointer] : {std::pair{1.0f, 4.0f}, {0.0f, 1.0f}, {2.0f, 1.0f}}) {
        SCOPED_TRACE(disabled);
        lantern->disableSceneValue.setNumber(disabled);
        lantern->update();
        EXPECT_EQ(value(lantern, "hover_pointer"), pointer);
    }
    lantern->disableSceneValue.setText(harness.intern("1"));
    lantern->update();
    EXPECT_EQ(value(lantern, "hover_pointer"), 1.0f);

    content()->interaction.carriedItem = lantern;
    lantern->openScene();
    EXPECT_EQ(content()->interaction.carriedItem, nullptr);
    EXPECT_EQ(number(closeUp->scriptContext->findOrCreateVariable("#clicks")->value), 1.0f);
}

// The shared frame scene stays active while another picked plus item shows its frame; the
// release of the only picked one lets it go.
TEST_F(ItemKinds, PlusItemFrameSceneGoesWithTheLastPickedItem) {
    VyPlusInventoryItem* lantern = makeLantern({});
    VyScene* frame = content()->findScene("inventory_plus");
    harness.addScene("torch");
    auto* torch = add(new VyPlusInventoryItem(inventory.get(), "torch"));
    for (VyPlusInventoryItem* item : {lantern, torch}) {
        item->picked(1, 0);
        item->loadImages();
        item->update();
        ASSERT_TRUE(item->frameCreated);
    }
    ASSERT_TRUE(frame->active);
    torch->release();
    EXPECT_FALSE(torch->frameCreated);
    EXPECT_TRUE(frame->active);
    torch->VyInventoryItemBase::picked.setNumber(0.0f);
    lantern->release();
    EXPECT_FALSE(frame->active);
}

TEST_F(ItemKinds, GroupItemLinkRulesReportTheBrokenGroup) {
    VyScene* scene = harness.addScene("inventory_scene");
    auto group = [&](const char* name, std::initializer_list<ESceneElement*> members) {
        ESceneGroup* g = scene->groupPool.produce();
        g->init(scene, harness.intern(name));
        for (ESceneElement* e : members)
            g->members.append(e);
        scene->groups.append(g);
        return g;
    };
    ESceneElement* root = addElement(scene, "rope_root");
    ESceneElement* knot = addElement(scene, "knot");
    ESceneElement* tip = addElement(scene, "tip");
    knot->parent = root;
    tip->parent = knot;
    ESceneElement* pieceRoot = addElement(scene, "rope_root_01");
    ESceneElement* pieceKnot = addElement(scene, "piece_knot");
    ESceneElement* pieceTip = addElement(scene, "piece_tip");
    pieceKnot->parent = pieceRoot;
    pieceTip->parent = pieceKnot;
    group("rope", {root, knot, tip});
    group("rope_01", {pieceRoot, pieceKnot});
    auto* rope = add(new VyGroupInventoryItem(inventory.get(), "rope"));
    rope->totalCount.setNumber(3.0f);
    rope->hasPieces = true;
    rope->loadImages();
    // Linked through a chain to the root in the main group; the piece group found stops at the
    // first missing one ("rope_02").
    EXPECT_EQ(rope->groups.count(), 2);
    EXPECT_EQ(rope->roots[1], pieceRoot);
    EXPECT_TRUE(rope->hasPieces);
    EXPECT_TRUE(harness.messages().empty());

    // A piece element must hang from its root directly.
    scene->findGroupByText("rope_01")->members.append(pieceTip);
    rope->loadImages();
    EXPECT_EQ(rope->groups.count(), 1);
    ASSERT_EQ(harness.messages().size(), 1u);
    EXPECT_EQ(harness.messages()[0],
              "ERROR: Inventory group item rope: Element piece_tip mora biti linkovan za root "
              "element u grupi ili neki drugi plen koji je linkovan za root");
    // A group without its root.
    harness.clearMessages();
    auto* net = add(new VyGroupInventoryItem(inventory.get(), "net"));
    group("net", {knot});
    net->loadImages();
    ASSERT_EQ(harness.messages().size(), 1u);
    EXPECT_EQ(harness.messages()[0], "ERROR: Inventory group item net: Missing element net_root in group net");

    // The roots follow the item's centre and size, grown by the hover at 0.3 of the factor.
    rope->drawnWidth = 10.0f;
    rope->drawnHeight = 20.0f;
    root->baseWidth = 40.0f;
    root->baseHeight = 40.0f;
    rope->hoverFactor = 1.0f;
    rope->update();
    EXPECT_EQ(number(&root->xValue), rope->centreX());
    ASSERT_GT(rope->hoverFactor, 0.0f);
    const float grown = 1.0f + rope->hoverFactor * 0.3f;
    EXPECT_FLOAT_EQ(number(&root->sxValue), rope->drawnWidth / 40.0f * grown);
    EXPECT_FLOAT_EQ(number(&root->syValue), rope->drawnHeight / 40.0f * grown);
}

TEST_F(ItemKinds, InteractiveItemGathersPiecesAndShrinksAway) {
    VyScene* scene = harness.addScene("iho_attic");
    files({{"data/pics/key.png", "x"}});
    ESceneElement* silhouette = addElement(scene, "sil_key", 0, 0, 40, 20);
    ESceneElement* p1 = addElement(scene, "iho_key_01", 0, 0, 10, 10);
    ESceneElement* p2 = addElement(scene, "iho_key_02", 0, 0, 10, 10);
    ESceneElement* p3 = addElement(scene, "iho_key_03", 0, 0, 10, 10);
    ESceneElement* twin = addElement(scene, "picked_key_01", 0, 0, 10, 10);
    // Pictures only matter by being there: any element's own picture object will do.
    VySceneImage image;
    for (ESceneElement* e : {silhouette, p1, p2, p3, twin})
        e->picture = &image;
    inventory->ihoSlotWidth = 80.0f;
    inventory->ihoSlotHeight = 80.0f;
    inventory->ihoPadding = 10.0f;
    inventory->ihoVisibleSlots = 4;
    auto* key = add(new VyInventoryIhoItem(inventory.get(), scene, silhouette));
    EXPECT_EQ(key->name, harness.intern("key"));
    EXPECT_EQ(key->kind, ITEM_PIECES_COLLECTED);
    EXPECT_EQ(value(key, "index"), 1000.0f);
    for (ESceneElement* e : {p1, p2, p3})
        key->addPiece(e);
    EXPECT_EQ(value(key, "total_count"), 3.0f);
    ASSERT_EQ(key->pieceCount(), 3);
    EXPECT_EQ(key->pieces[0]->picture, twin);
    EXPECT_EQ(key->pieces[1]->picture, p2);
    // A piece element without a picture is no piece to draw, but it still counts into the total.
    auto* cog = add(new VyInventoryIhoItem(inventory.get(), scene, silhouette));
    cog->addPiece(addElement(scene, "iho_cog_01", 0, 0, 10, 10));
    EXPECT_EQ(value(cog, "total_count"), 1.0f);
    EXPECT_EQ(cog->pieceCount(), 0);
    key->loadImages();
    // 40 x 20 into 60 x 60: scale 1.5.
    EXPECT_FLOAT_EQ(key->drawnWidth, 60.0f);
    EXPECT_FLOAT_EQ(key->largestHoverScale, 80.0f / 60.0f);

    key->collectPiece(p1);
    key->collectPiece(p1);
    EXPECT_EQ(value(key, "count"), 1.0f);
    EXPECT_EQ(value(key, "picked"), 0.0f);
    key->collectPiece(p2);
    key->collectPiece(p3);
    EXPECT_EQ(value(key, "picked"), 1.0f);
    // The bar's picking leaves it alone; it is placed by its scene.
    key->update(100.0f, 20.0f, false);
    EXPECT_EQ(value(key, "x"), 140.0f);
    EXPECT_EQ(value(key, "y"), 60.0f);

    // Used: it shrinks over 20 ticks and then is used; the pointer lets go of it at once.
    content()->interaction.carriedItem = key;
    key->useUp();
    EXPECT_TRUE(key->isShrinking());
    EXPECT_EQ(content()->interaction.carriedItem, nullptr);
    for (int i = 0; i < 20; i++)
        key->update(100.0f, 20.0f, false);
    EXPECT_EQ(value(key, "used"), 0.0f);
    key->update(100.0f, 20.0f, false);
    EXPECT_EQ(value(key, "used"), 1.0f);
}

// The shrink time comes from game.cfg, in ticks: one far beyond what a shrink needs would keep
// the item on the bar for ever (its timer, a float, stops counting at 2^24), so it is held to
// 1000 ticks and said once; one below zero lets the item go at once.
TEST_F(ItemKinds, InteractiveItemLeavesTheBarWithinTheLongestShrink) {
    VyScene* scene = harness.addScene("iho_attic");
    ESceneElement* silhouette = addElement(scene, "sil_key", 0, 0, 40, 20);
    VySceneImage image;
    silhouette->picture = &image;
    struct Case {
        std::string time;
        int updatesToUse;
        bool said;
    };
    const Case cases[] = {{"50", 51, false}, {"1" + std::string(30, '0'), 1001, true}, {"-5", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        if (VyConfigurationValue* held = configuration->findValue("hud.inventory_iho.shrink_time"))
            held->setText(c.time.c_str());
        else
            set("hud.inventory_iho.shrink_time", c.time.c_str());
        clearLogBuffer();
        auto* key = add(new VyInventoryIhoItem(inventory.get(), scene, silhouette));
        key->loadImages();
        key->useUp();
        key->useUp();  // the second read of the same setting says nothing more
        int updates = 0;
        while (value(key, "used") == 0.0f && updates < 5000) {
            key->update(0.0f, 0.0f, false);
            updates++;
        }
        EXPECT_EQ(updates, c.updatesToUse);
        const std::string log = logText();
        const size_t first = log.find("\"hud.inventory_iho.shrink_time\"");
        EXPECT_EQ(first != std::string::npos, c.said) << log;
        if (first != std::string::npos) {
            EXPECT_EQ(log.find("\"hud.inventory_iho.shrink_time\"", first + 1), std::string::npos) << log;
        }
    }
}

// The hover speed comes from game.cfg: one below zero (or not a number) makes the hover stand
// still, so the item keeps a size between its own and the largest its slot allows.
TEST_F(ItemKinds, InteractiveItemHoverStaysWithinItsSlotWhateverItsSpeed) {
    VyScene* scene = harness.addScene("iho_attic");
    ESceneElement* silhouette = addElement(scene, "sil_key", 0, 0, 40, 20);
    VySceneImage image;
    silhouette->picture = &image;
    inventory->ihoSlotWidth = 80.0f;
    inventory->ihoSlotHeight = 80.0f;
    inventory->ihoPadding = 10.0f;
    for (const char* speed : {"-3", "nan", "1e30"}) {
        SCOPED_TRACE(speed);
        if (VyConfigurationValue* held = configuration->findValue("hud.inventory_iho.upscale_speed"))
            held->setText(speed);
        else
            set("hud.inventory_iho.upscale_speed", speed);
        auto* key = add(new VyInventoryIhoItem(inventory.get(), scene, silhouette));
        key->loadImages();
        for (int i = 0; i < 50; i++)
            key->update(0.0f, 0.0f, false);
        EXPECT_GE(key->hoverFactor, 1.0f);
        EXPECT_LE(key->hoverFactor, key->largestHoverScale);
        EXPECT_LE(value(key, "x"), 80.0f);
    }
}

TEST_F(ItemKinds, InteractiveItemShowsItsCount) {
    VyScene* scene = harness.addScene("iho_attic");
    ESceneElement* silhouette = addElement(scene, "sil_key", 0, 0, 40, 20);
    VySceneImage image;
    silhouette->picture = &image;
    auto* key = add(new VyInventoryIhoItem(inventory.get(), scene, silhouette));
    for (const char* name : {"iho_key_01", "iho_key_02", "iho_key_03"}) {
        ESceneElement* piece = addElement(scene, name, 0, 0, 10, 10);
        piece->picture = &image;
        key->addPiece(piece);
    }
    RecordingTextFace* face = useRecordingFont();
    key->shown = true;
    key->collectPiece(scene->findElementByText("iho_key_02"));
    key->draw(0.3f);
    // Outline and text, every line the count, centred.
    ASSERT_FALSE(face->lines.empty());
    for (const RecordingTextFace::Line& line : face->lines) {
        EXPECT_EQ(line.text, "1/3");
        EXPECT_TRUE(line.centred);
    }
    // Once used up, nothing is drawn.
    face->lines.clear();
    key->used.setNumber(1.0f);
    key->draw(0.3f);
    EXPECT_TRUE(face->lines.empty());

    // The count shows from two pieces on; a single piece shows none.
    struct Case {
        int pieces;
        const char* text;
    };
    for (const Case& c : {Case{1, nullptr}, Case{2, "0/2"}}) {
        SCOPED_TRACE(c.pieces);
        auto* item = add(new VyInventoryIhoItem(inventory.get(), scene, silhouette));
        for (int i = 1; i <= c.pieces; i++) {
            ESceneElement* piece =
                addElement(scene, ("iho_cup_0" + std::to_string(c.pieces) + std::to_string(i)).c_str());
            piece->picture = &image;
            item->addPiece(piece);
        }
        item->shown = true;
        face->lines.clear();
        item->draw(0.3f);
        if (!c.text) {
            EXPECT_TRUE(face->lines.empty());
            continue;
        }
        ASSERT_FALSE(face->lines.empty());
        EXPECT_EQ(face->lines[0].text, c.text);
    }
}

TEST_F(ItemKinds, ApparatusItemTakesItsOwnPointer) {
    set("hud.inventory.item_aparatus.hover_pointer", "7");
    auto* lens = add(new VyAparatusInventoryItem(inventory.get(), "lens"));
    EXPECT_EQ(lens->kind, ITEM_APARATUS);
    EXPECT_EQ(value(lens, "hover_pointer"), 7.0f);
}

// The groups an apparatus item is drawn between: a particle element (with a picture of its own
// or only its description's) sends its particles out of the item's centre for the draw and is
// put back after it; a picture element is a quad of its own size on the centre.
TEST_F(ItemKinds, ApparatusGroupsDrawTheirParticlesOutOfTheItemsCentre) {
    files({{"data/pics/ring.png", "x"}, {"data/pics/dot.png", "x"}, {"data/pics/frame.png", "x"}});
    auto image = [](const char* path) {
        auto made = std::make_unique<VySceneImage>();
        made->setTexture(path);
        made->acquireTextures();
        return made;
    };
    auto ring = image("data/pics/ring.png");
    auto dot = image("data/pics/dot.png");
    auto frame = image("data/pics/frame.png");
    VyParticleSystem system;
    system.readText("Q 0 0 1\nE 0\nC 2\nL 0.1\nX 4\nS 0 0 0 0\nT 0 0 0 0\n", "data/particles/", nullptr);
    system.image = dot.get();
    VyScene* hud = harness.addScene("hud");
    content()->hudScene = hud;
    ESceneGroup* back = hud->groupPool.produce();
    back->init(hud, harness.intern("inventory_aparatus_back"));
    hud->groups.append(back);
    auto emitter = [&](const char* name, VySceneImage* picture) {
        ESceneElement* element = addElement(hud, name, 500, 200, 64, 64);
        element->updateTransform();
        element->picture = picture;
        element->particleSystem = &system;
        element->isParticleElement = true;
        element->particleInstance = content()->particles.takeInstance();
        element->runValue.setNumber(1.0f);
        for (int i = 0; i < 3; i++)
            element->tick();
        back->members.append(element);
        return element;
    };
    ESceneElement* glow = emitter("glow", ring.get());
    ESceneElement* sparks = emitter("sparks", nullptr);
    ESceneElement* plate = addElement(hud, "plate", 900, 900, 30, 30);
    plate->updateTransform();
    plate->picture = frame.get();
    back->members.append(plate);
    const int particles = glow->particleInstance->particles.count() + sparks->particleInstance->particles.count();
    ASSERT_GT(particles, 0);

    auto* lens = add(new VyAparatusInventoryItem(inventory.get(), "lens"));
    lens->left = 100.0f;
    lens->top = 650.0f;
    lens->fadeAlpha = 1.0f;
    lens->visibility = 1.0f;
    batch->quads.clear();
    lens->draw(0.3f);
    ASSERT_EQ(batch->quads.size(), std::size_t(particles + 1));
    // Every quad lies on the item's centre; the emitters are no quads of their own 64 x 64,
    // the plate is one of its own 30 x 30.
    for (const auto& quad : batch->quads) {
        EXPECT_NEAR((quad[8] + quad[12]) / 2.0f, lens->centreX(), 0.5f);
        EXPECT_NEAR((quad[9] + quad[13]) / 2.0f, lens->centreY(), 0.5f);
        EXPECT_LT(quad[10] - quad[8], 60.0f);
    }
    EXPECT_FLOAT_EQ(batch->quads.back()[10] - batch->quads.back()[8], 30.0f);
    for (ESceneElement* element : {glow, sparks}) {
        EXPECT_FLOAT_EQ(element->transform.absX.payload.number, 500.0f);
        EXPECT_FLOAT_EQ(element->transform.absY.payload.number, 200.0f);
    }
    content()->releaseRunningParticles();
    for (ESceneElement* element : {glow, sparks, plate})
        element->picture = nullptr;
    content()->hudScene = nullptr;
}

}  // namespace
