// The silhouette bar of a hidden-object game: pages, refills, the delay before a following
// page, the fitting and sliding of silhouettes, their sand, and the fall-back to the list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "compat/win32/Win32.h"
#include "platform/game/KRandom.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/effects/VyEffect.h"
#include "source/core/services/VyResourceManager.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/LogText.h"
#include "tests/support/RecordingGraphic.h"

namespace {

class SilhouetteTest : public SceneTest {
protected:
    SilhouetteTest() {
        seedRandom(5);
        win32::srand(1);
        scene = adoptScene<VySceneHo>("ho_cellar");
        define("fun e_on_enable_ho_item {\nadd #entered 1\n}\nfun e_on_remove_sil_ho_item {\nadd #crumbled 1\n}\n");
    }

    // n objects "ho_o01".., each with its silhouette "sil_o01".. of 100 x 50 (one left out when
    // asked).
    void cellar(int n, int withoutSilhouette = 0) {
        for (int i = 1; i <= n; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "ho_o%.2d", i);
            ESceneElement* element = addElement(scene, name, 100.0f * float(i), 100, 40, 40, 1);
            element->hoInfo = scene->hoInfoPool.produce();
            element->hoInfo->reset(element);
            if (i == withoutSilhouette)
                continue;
            std::snprintf(name, sizeof name, "sil_o%.2d", i);
            addElement(scene, name, 0, 0, 100, 50)->visible = false;
        }
        scene->buildUpdateOrder();
    }
    void define(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, "sil_test", false);
        context->link();
        context->runInitBlocks();
    }
    void set(const char* name, float value) {
        scene->scriptContext->findOrCreateVariable(name)->value->setNumber(value);
    }
    float var(const char* name) {
        EValue* value = scene->scriptContext->findOrCreateVariable(name)->value;
        return value && value->type == vtNumber ? value->payload.number : 0.0f;
    }
    void start() {
        set("#ho_is_siluete", 1.0f);
        scene->initGame(1, 12, 0, 0);
    }
    void tick() {
        scene->refreshAll();
        scene->tick();
    }
    // The list positions of the objects in the bar, in bar order.
    std::vector<int> bar() {
        std::vector<int> positions;
        for (VySceneHOItem* object : scene->visibleSilhouettes)
            positions.push_back(scene->objects.indexOf(object));
        return positions;
    }
    void complete(VySceneHOItem* object) { object->foundCount = object->instances.count(); }
    // Completes the whole bar and ticks until it has emptied and refilled (at most n ticks).
    void crumbleBar(int n = 400) {
        for (VySceneHOItem* object : scene->visibleSilhouettes)
            complete(object);
        const std::vector<int> before = bar();
        for (int i = 0; i < n && bar() == before; i++)
            tick();
        for (int i = 0; i < n && bar().empty() && scene->silhouettesOn; i++)
            tick();
    }

    VySceneHo* scene = nullptr;
};

TEST_F(SilhouetteTest, TwelveObjectsComeInPagesOfFive) {
    cellar(12);
    start();
    for (int i = 0; i < 4; i++)
        tick();
    ASSERT_TRUE(scene->silhouettesOn);
    EXPECT_EQ(bar(), (std::vector<int>{0, 1, 2, 3, 4}));
    // Only what is in the bar can be clicked; each entered the bar once.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(scene->objects[i]->shown, i < 5) << i;
    EXPECT_EQ(var("#entered"), 5.0f);

    // One found: it crumbles, but the page stays until all five are gone.
    complete(scene->objects[2]);
    tick();
    ESceneElement* crumbling = scene->objects[2]->silhouette;
    EXPECT_EQ(var("#crumbled"), 1.0f);
    EXPECT_FALSE(crumbling->visible);
    bool sand = false;
    for (VyEffect* effect : crumbling->effects)
        sand = sand || effect->kind == EFFECT_SAND;
    EXPECT_TRUE(sand);
    for (int i = 0; i < 200; i++)
        tick();
    EXPECT_EQ(bar(), (std::vector<int>{0, 1, 3, 4}));

    crumbleBar();
    EXPECT_EQ(bar(), (std::vector<int>{5, 6, 7, 8, 9}));
    crumbleBar();
    EXPECT_EQ(bar(), (std::vector<int>{10, 11}));
    EXPECT_EQ(var("#crumbled"), 10.0f);
}

TEST_F(SilhouetteTest, ARefillWaitsForTwoFreePlaces) {
    cellar(12);
    set("#sil_refresh_after", 2.0f);
    start();
    for (int i = 0; i < 4; i++)
        tick();
    EXPECT_EQ(bar(), (std::vector<int>{0, 1, 2, 3, 4}));
    complete(scene->objects[1]);
    for (int i = 0; i < 200; i++)
        tick();
    EXPECT_EQ(bar(), (std::vector<int>{0, 2, 3, 4}));
    complete(scene->objects[3]);
    for (int i = 0; i < 200; i++)
        tick();
    EXPECT_EQ(bar(), (std::vector<int>{0, 2, 4, 5, 6}));
    // A count a script makes smaller than any bar, or larger: no place is free, or every one.
    set("#e_ho_siluete_visible_items_count", -2147483648.0f);
    complete(scene->objects[0]);
    for (int i = 0; i < 200; i++)
        tick();
    EXPECT_EQ(bar(), (std::vector<int>{2, 4, 5, 6}));
    set("#e_ho_siluete_visible_items_count", 2147483648.0f);
    tick();
    EXPECT_EQ(bar(), (std::vector<int>{2, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(SilhouetteTest, AFollowingPageWaitsForTheDelay) {
    cellar(8);
    set("#ho_next_slot_delay", 100.0f);
    start();
    for (int i = 0; i < 4; i++)
        tick();
    // The first page comes at once.
    EXPECT_EQ(bar(), (std::vector<int>{0, 1, 2, 3, 4}));
    for (VySceneHOItem* object : scene->visibleSilhouettes)
        complete(object);
    int emptied = -1;
    int shown = -1;
    for (int i = 0; i < 600 && shown < 0; i++) {
        tick();
        if (emptied < 0 && bar().empty())
            emptied = int(scene->tickCount);
        if (emptied >= 0 && !bar().empty())
            shown = int(scene->tickCount);
    }
    ASSERT_GE(emptied, 0);
    EXPECT_EQ(shown - emptied, 101);
    EXPECT_EQ(bar(), (std::vector<int>{5, 6, 7}));
}

TEST_F(SilhouetteTest, SilhouettesFitTheirSlotAndSlideTogether) {
    cellar(3);
    start();
    for (int i = 0; i < 4; i++)
        tick();
    ASSERT_EQ(bar().size(), 3u);
    // 100 x 50 into the 300 x 300 slot: 300 x 150.
    ESceneElement* first = scene->objects[0]->silhouette;
    EXPECT_FLOAT_EQ(first->transform.width.payload.number, 300.0f);
    EXPECT_FLOAT_EQ(first->transform.height.payload.number, 150.0f);
    // Three slots centred on 650: targets 350, 650, 950, reached at one pixel a tick.
    for (int i = 0; i < 1200; i++)
        tick();
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(scene->objects[i]->x, 350.0f + 300.0f * float(i)) << i;
        EXPECT_FLOAT_EQ(scene->objects[i]->y, 512.0f);
    }
    // The middle one goes: the outer two close up toward 500 and 800, a pixel a tick.
    complete(scene->objects[1]);
    for (int i = 0; i < 400 && bar().size() == 3; i++)
        tick();
    ASSERT_EQ(bar(), (std::vector<int>{0, 2}));
    // It left as its sand ended, and the others started to close up in the same tick.
    EXPECT_FLOAT_EQ(scene->objects[0]->x, 351.0f);
    const float left = scene->objects[0]->x;
    tick();
    EXPECT_FLOAT_EQ(scene->objects[0]->x, left + 1.0f);
    for (int i = 0; i < 400; i++)
        tick();
    EXPECT_FLOAT_EQ(scene->objects[0]->x, 500.0f);
    EXPECT_FLOAT_EQ(scene->objects[2]->x, 800.0f);
}

// The gap between the bar's slots may come from the script: one that is no number, or beyond any
// screen, is held (with a log line), so that the silhouettes still come to rest in their slots
// instead of drifting for ever.
TEST_F(SilhouetteTest, AGapBetweenSlotsBeyondAnyScreenIsHeld) {
    const struct {
        float gap;
        float wantFirst;  // where the first of three slots rests (the centre 650, slots 300 wide)
    } cases[] = {{10.0f, 340.0f}, {std::nanf(""), 350.0f}, {1.0e30f, 350.0f - 4096.0f}, {-INFINITY, 350.0f + 4096.0f}};
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        scene = adoptScene<VySceneHo>(("ho_gap_" + std::to_string(made++)).c_str());
        cellar(3);
        set("#e_ho_siluete_distance", c.gap);
        clearLogBuffer();
        start();
        for (int i = 0; i < 6000; i++)
            tick();
        EXPECT_FLOAT_EQ(scene->objects[0]->x, c.wantFirst);
        EXPECT_EQ(logHas("\"#e_ho_siluete_distance\""), c.gap != 10.0f);
    }
}

// An mho scene's bar is its "inventory_mho_background": centred on its place, its picture's
// width (less a tenth) shared by five slots and the gaps, its height less a fifth, sliding ten
// pixels a tick.
TEST_F(SilhouetteTest, AnMhoBarSharesItsBackgroundBetweenItsSlots) {
    scene = adoptScene<VySceneHo>("mho_cellar");
    define("fun e_on_enable_ho_item {\nadd #entered 1\n}\n");
    addElement(scene, "inventory_mho_background", 400, 600, 500, 100);
    cellar(3);
    set("#e_ho_siluete_distance", 10.0f);
    start();
    for (int i = 0; i < 4; i++)
        tick();
    ASSERT_EQ(bar(), (std::vector<int>{0, 1, 2}));
    // (500 x 0.9 - 4 x 10) / 5 = 82 wide, 100 - 20 = 80 high: 100 x 50 fits as 82 x 41.
    EXPECT_FLOAT_EQ(scene->silhouetteSlotWidth, 82.0f);
    EXPECT_FLOAT_EQ(scene->silhouetteSlotHeight, 80.0f);
    ESceneElement* first = scene->objects[0]->silhouette;
    EXPECT_FLOAT_EQ(first->transform.width.payload.number, 82.0f);
    EXPECT_FLOAT_EQ(first->transform.height.payload.number, 41.0f);
    const float before = scene->objects[0]->x;
    tick();
    EXPECT_FLOAT_EQ(std::fabs(scene->objects[0]->x - before), 10.0f);
    for (int i = 0; i < 100; i++)
        tick();
    // Three slots and two gaps about x 400: 308, 400, 492, on the bar's y.
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(scene->objects[i]->x, 308.0f + 92.0f * float(i)) << i;
        EXPECT_FLOAT_EQ(scene->objects[i]->y, 600.0f) << i;
    }
}

// A silhouette that is a skeleton (the bird fixture) stands where the bar holds its object and
// is drawn there whole.
TEST_F(SilhouetteTest, ASkeletalSilhouetteIsDrawnAtItsPlaceInTheBar) {
    struct Page : fixtures::RecordingGraphic {
        void blitArbitraryQuad(float, float, float, float, float, float, float, float, float dx1, float, float, float,
                               float dx3, float, float, float) override {
            centres.push_back((dx1 + dx3) / 2.0f);
        }
        std::vector<float> centres;
    };
    setTexturePictureFactory([]() -> KGraphic* {
        auto* page = new Page;
        page->pictureWidth = 64;
        page->pictureHeight = 64;
        return page;
    });
    VyResourceSettings settings;
    settings.useGameWindow = false;
    auto manager = std::make_unique<VyResourceManager>(settings);
    harness.engine()->resourceManager = manager.get();
    ESceneElement* bird = nullptr;
    // Whatever the checks say, the skeleton goes before its pictures, and those before the test.
    struct Cleanup {
        std::function<void()> run;
        ~Cleanup() { run(); }
    } cleanup{[&] {
        if (bird)
            bird->deleteSkeleton();
        harness.engine()->resourceManager = nullptr;
        manager.reset();
        setTexturePictureFactory(nullptr);
    }};
    auto fixture = [](const char* name) {
        std::ifstream in(std::string(VY_FIXTURES_DIR) + "/skeleton/bird/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    harness.mountFiles({{"data/spine/bird/bird.atlas", fixture("bird.atlas")},
                        {"data/spine/bird/bird.json", fixture("bird.json")},
                        {"data/spine/bird/bird.png", "x"}});
    cellar(2);
    bird = scene->findElementByText("sil_o02");
    bird->skeleton = new SpineAnimation("data/spine/bird/bird.atlas", "data/spine/bird/bird.json", "test");
    ASSERT_TRUE(bird->skeleton->load());
    bird->skeletonLoaded = true;
    bird->skeleton->acquireTextures();
    start();
    for (int i = 0; i < 30; i++)
        tick();
    ASSERT_EQ(bar(), (std::vector<int>{0, 1}));
    VySceneHOItem* object = scene->objects[1];
    ASSERT_EQ(object->silhouette, bird);
    scene->drawSilhouettes();
    EXPECT_FLOAT_EQ(bird->skeleton->x, object->x);
    EXPECT_FLOAT_EQ(bird->skeleton->y, object->y);
    auto* page = static_cast<Page*>(manager->getTexture("data/spine/bird/bird.png")->picture);
    ASSERT_FALSE(page->centres.empty());
    for (float centre : page->centres)
        EXPECT_NEAR(centre, object->x, 150.0f);
}

// A handler of the bar that restarts the game (when a silhouette enters the bar, or when one
// starts to crumble) ends the bar's step with the game it walked: the restarted game's bar fills
// again, each object entering it once more.
TEST_F(SilhouetteTest, AGameRestartedByABarHandlerFillsItsBarAgain) {
    for (const char* handler : {"e_on_enable_ho_item", "e_on_remove_sil_ho_item"}) {
        SCOPED_TRACE(handler);
        const bool entering = std::string(handler) == "e_on_enable_ho_item";
        scene = adoptScene<VySceneHo>("ho_cellar");
        define(std::string("fun ") + handler + " {\nadd #calls 1\nif #calls == 1 {\ncall ho_reset 1 7 0 0\n}\n}\n");
        cellar(3);
        scene->setUpAfterLoad();
        start();
        for (int i = 0; i < 4; i++)
            tick();
        if (!entering) {
            EXPECT_EQ(var("#calls"), 0.0f);
            complete(scene->objects[1]);
            tick();
            tick();
        }
        // The first call restarted the game (seven wanted); the restarted game's three objects
        // entered its bar, each calling its handler once.
        EXPECT_EQ(var("#calls"), entering ? 4.0f : 1.0f);
        EXPECT_EQ(var("#NUM_OBJECTS"), 7.0f);
        EXPECT_EQ(bar(), (std::vector<int>{0, 1, 2}));
        for (VySceneHOItem* object : scene->objects)
            EXPECT_TRUE(object->shown) << object->name;
    }
}

TEST_F(SilhouetteTest, AnObjectWithoutASilhouetteKeepsTheList) {
    cellar(6, 4);
    start();
    for (int i = 0; i < 4; i++)
        tick();
    EXPECT_EQ(var("#ho_is_siluete"), 0.0f);
    EXPECT_FALSE(scene->silhouettesOn);
    EXPECT_TRUE(scene->visibleSilhouettes.isEmpty());
    for (VySceneHOItem* object : scene->objects)
        EXPECT_TRUE(object->shown) << object->name;
}

TEST_F(SilhouetteTest, LeavingSilhouetteModeRestoresTheList) {
    cellar(7);
    start();
    for (int i = 0; i < 30; i++)
        tick();
    ASSERT_TRUE(scene->silhouettesOn);
    set("#ho_is_siluete", 0.0f);
    tick();
    EXPECT_FALSE(scene->silhouettesOn);
    for (VySceneHOItem* object : scene->objects) {
        EXPECT_TRUE(object->shown);
        EXPECT_EQ(object->x, object->baseX);
        EXPECT_EQ(object->y, object->baseY);
    }
}

TEST_F(SilhouetteTest, ASilhouettePulsesWhileItsObjectDisappears) {
    EXPECT_FLOAT_EQ(VySceneHo::silhouettePulse(-71), 1.0f);
    EXPECT_FLOAT_EQ(VySceneHo::silhouettePulse(-71 + 35), 1.0f);
    EXPECT_NEAR(VySceneHo::silhouettePulse(-71 + 17), 1.0f + std::sin(17 * 0.5714286 * 3.14159265 / 180.0), 1e-5);
    EXPECT_NEAR(VySceneHo::silhouettePulse(-71 + 18), VySceneHo::silhouettePulse(-71 + 17), 1e-5);
    // A timer from a save may hold any int: 2147483718 mod 35 is 23 (q 12), -2147483577 is 13.
    EXPECT_NEAR(VySceneHo::silhouettePulse(2147483647), 1.0f + std::sin(12 * 0.5714286 * 3.14159265 / 180.0), 1e-5);
    EXPECT_NEAR(VySceneHo::silhouettePulse(-2147483647 - 1), 1.0f + std::sin(13 * 0.5714286 * 3.14159265 / 180.0),
                1e-5);
}

}  // namespace
