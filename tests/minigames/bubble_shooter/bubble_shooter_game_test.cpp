// End to end: the quiet harbour fixture game started in its bubble-shooter scene (red, green and
// blue lamp glasses in a window frame, laid out by a combination line of the scene's script).
// The real engine loads the scene and its script; the test plays it with injected aims and
// clicks on a seeded generator, shot by shot: after each shot the grid must be the grid before
// it with the shot in the free field nearest to where it hit, less its group of three or more
// and what no longer hangs from the top, worked out here from the fields' places alone; the
// events are counted by the script and the glasses are checked by pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/game/VyContent.h"
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ContentTicks.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogText.h"

namespace {

constexpr std::uint32_t GLASS_COLOURS[3] = {0xE03020, 0x20C040, 0x3050E0};

using Field = VySceneBubbleShooter::Field;

class BubbleShooterGameTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        writeData("data/game.cfg", "startup=bubbleshooter\n");
    }

    VySceneBubbleShooter* start() {
        VyGame* game = boot();
        if (!game)
            return nullptr;
        content = runUntilContentSettles();
        return content ? dynamic_cast<VySceneBubbleShooter*>(content->mainScene) : nullptr;
    }

    void tick() { runOneContentTick(*this, content); }

    float number(VySceneBubbleShooter* scene, const char* name) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -12345.0f;
    }

    // The grid by field index: kind, or -1.
    static std::vector<int> kinds(VySceneBubbleShooter* scene) {
        std::vector<int> list;
        for (int i = 0; i < scene->fields.count(); i++)
            list.push_back(scene->fields[i]->bubble ? scene->fields[i]->bubble->kindIndex : -1);
        return list;
    }

    // Two fields touch when their centres lie one field width apart.
    static bool touching(const Field* a, const Field* b, float w) {
        return a != b && std::hypot(a->x - b->x, a->y - b->y) < w * 1.1f;
    }

    // The grid after a bubble of a kind took field `at`: its group of three or more of one kind
    // goes, then whatever no longer reaches the top row over touching bubbles.
    static std::vector<int> expectedAfter(VySceneBubbleShooter* scene, std::vector<int> grid, int at, int kind) {
        const int n = scene->fields.count();
        const float w = scene->fieldWidth;
        grid[std::size_t(at)] = kind;
        std::set<int> group{at};
        std::vector<int> open{at};
        while (!open.empty()) {
            const int f = open.back();
            open.pop_back();
            for (int g = 0; g < n; g++)
                if (grid[std::size_t(g)] == kind && !group.count(g) &&
                    touching(scene->fields[f], scene->fields[g], w)) {
                    group.insert(g);
                    open.push_back(g);
                }
        }
        if (group.size() < 3)
            return grid;
        for (int f : group)
            grid[std::size_t(f)] = -1;
        std::set<int> held;
        for (int c = 0; c < scene->columns; c++)
            if (grid[std::size_t(c)] != -1) {
                held.insert(c);
                open.push_back(c);
            }
        while (!open.empty()) {
            const int f = open.back();
            open.pop_back();
            for (int g = 0; g < n; g++)
                if (grid[std::size_t(g)] != -1 && !held.count(g) && touching(scene->fields[f], scene->fields[g], w)) {
                    held.insert(g);
                    open.push_back(g);
                }
        }
        for (int f = 0; f < n; f++)
            if (!held.count(f))
                grid[std::size_t(f)] = -1;
        return grid;
    }

    VyContent* content = nullptr;
};

}  // namespace

TEST_F(BubbleShooterGameTest, LampGlassesArePlayedShotByShot) {
    VySceneBubbleShooter* scene = start();
    ASSERT_NE(scene, nullptr);
    runTicks(3);
    ASSERT_TRUE(scene->started);
    ASSERT_EQ(scene->normalKinds.size(), 3u);
    EXPECT_NE(dynamic_cast<VyRenderBubbleShuter*>(scene->renderElement->picture), nullptr);
    // 420 x 600 with glasses 40 wide: 10 columns, 17 rows; the gun's line at 600 lies above the
    // last row. The combination's rows 12 to 14 are the top three.
    EXPECT_EQ(scene->columns, 10);
    EXPECT_EQ(scene->rows, 17);
    EXPECT_EQ(scene->lossIndex, 160);
    EXPECT_EQ(scene->cursor, 12);
    EXPECT_EQ(scene->grid.count(), 29);
    EXPECT_EQ(scene->fields[0]->bubble->kindIndex, 0);
    EXPECT_EQ(scene->fields[10]->bubble->kindIndex, 1);

    win32::srand(2026);
    const int aims[] = {330, 700, 512, 420, 600, 512, 380, 650, 470, 560};
    int shotNumber = 0;
    int burstShots = 0;
    for (int aim : aims) {
        SCOPED_TRACE("shot " + std::to_string(shotNumber));
        while (scene->pending > 0 || scene->fireCooldown > 0 || scene->falling.count() > 0)
            tick();
        const std::vector<int> before = kinds(scene);
        const int kind = scene->currentKind;
        const float destroyed = number(scene, "#destroyed");
        const float drops = number(scene, "#drops");
        moveMouse(aim, 200);
        tick();
        click(aim, 200);
        tick();
        ASSERT_NE(scene->bullet, nullptr);
        EXPECT_EQ(number(scene, "#shots"), float(shotNumber + 1));
        EXPECT_EQ(number(scene, "#shot_kind"), float(kind));
        EXPECT_FALSE(scene->currentBullet->visible);
        // A second click in flight fires nothing.
        click(aim, 200);
        tick();
        EXPECT_EQ(number(scene, "#shots"), float(shotNumber + 1));
        const float hits = number(scene, "#hits");
        for (int t = 0; t < 400 && scene->bullet; t++)
            tick();
        ASSERT_EQ(scene->bullet, nullptr);
        ASSERT_EQ(number(scene, "#hits"), hits + 1.0f) << "the shot reached the glasses";
        EXPECT_TRUE(scene->currentBullet->visible);
        // The field it took: the free one nearest to the hit.
        int at = -1;
        float best = 1e9f;
        for (int i = 0; i < scene->fields.count(); i++) {
            const Field* f = scene->fields[i];
            const float d = std::hypot(f->x - scene->lastHitX, f->y - scene->lastHitY);
            if (before[std::size_t(i)] == -1 && !f->disabled && d < best) {
                best = d;
                at = i;
            }
        }
        ASSERT_GE(at, 0);
        const std::vector<int> want = expectedAfter(scene, before, at, kind);
        EXPECT_EQ(kinds(scene), want);
        int gone = 0;
        for (std::size_t i = 0; i < want.size(); i++)
            gone += before[i] != -1 && want[i] == -1;
        if (want[std::size_t(at)] == -1) {
            burstShots++;
            // The bursts start this tick or the next; what fell was counted as it went.
            tick();
            const float burst = number(scene, "#destroyed") - destroyed;
            const float fell = number(scene, "#drops") - drops;
            EXPECT_GE(burst, 3.0f);
            // Every glass that left the grid burst or fell, and so did the shot.
            EXPECT_EQ(burst + fell, float(gone + 1));
        } else {
            EXPECT_EQ(number(scene, "#drops"), drops);
        }
        shotNumber++;
    }
    EXPECT_GE(burstShots, 1);
    while (scene->falling.count() > 0)
        tick();
    EXPECT_EQ(number(scene, "#drops"), number(scene, "#dropped"));

    // The glasses by pixels: each in the grid shows its kind's colour at its centre.
    CapturedFrame frame;
    onFrameDrawn([&] { frame = captureFrame(); });
    runFrames(1);
    onFrameDrawn(nullptr);
    if (!frame.empty()) {
        auto at = [&](float x, float y) {
            return frame.at(int(x * float(frame.width) / screenWidth), int(y * float(frame.height) / screenHeight));
        };
        int checked = 0;
        for (int i = 0; i < scene->grid.count(); i++) {
            auto* glass = static_cast<VySceneBubbleShooter::Figure*>(scene->grid[i]);
            const std::uint32_t pixel = at(glass->x, glass->y);
            const std::uint32_t rgb = GLASS_COLOURS[glass->kindIndex];
            EXPECT_NEAR(CapturedFrame::channel(pixel, 0), int((rgb >> 16) & 0xFF), 8) << checked;
            EXPECT_NEAR(CapturedFrame::channel(pixel, 1), int((rgb >> 8) & 0xFF), 8) << checked;
            EXPECT_NEAR(CapturedFrame::channel(pixel, 2), int(rgb & 0xFF), 8) << checked;
            checked++;
        }
        EXPECT_GE(checked, 10);
        // Between the rows of glasses, under the last one, the frame shows.
        const std::uint32_t back = at(512.0f, 560.0f);
        EXPECT_NEAR(CapturedFrame::channel(back, 0), 0x20, 8);
    }
}

// Unloading this scene kind releases the game state and the elements (twice does no
// harm); entered again, the scene is initialised again and plays afresh.
TEST_F(BubbleShooterGameTest, UnloadingReleasesTheStateAndTheSceneStartsAgainWhenLoaded) {
    VySceneBubbleShooter* scene = start();
    ASSERT_NE(scene, nullptr);
    runTicks(3);
    ASSERT_TRUE(scene->started);
    // As a lazy scene that was entered.
    scene->lazy = true;
    scene->loaded = true;
    scene->unloadTree();
    EXPECT_FALSE(scene->started);
    EXPECT_TRUE(scene->released);
    EXPECT_EQ(scene->grid.count(), 0);
    EXPECT_EQ(scene->fields.count(), 0);
    EXPECT_EQ(scene->bullet, nullptr);
    scene->unloadContent();
    scene->loadTree();
    runTicks(3);
    EXPECT_TRUE(scene->started);
    EXPECT_EQ(scene->grid.count(), 29);
}

// A player who leaves the bubble shooter and comes back, with every scene but the current one
// unloaded on a change: each return loads the scene afresh, with one set of its elements (one
// gun), and the game plays again from its layout.
TEST_F(BubbleShooterGameTest, LeavingAndComingBackThreeTimesKeepsOneSetOfElementsAndOneGun) {
    writeData("data/game.cfg", "startup=bubbleshooter\nlazy_load=1\nsingle_scene=1\n");
    VySceneBubbleShooter* scene = start();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->lazy);
    runTicks(3);
    ASSERT_TRUE(scene->started);
    auto guns = [&] {
        int n = 0;
        for (ESceneElement* element : scene->updateOrder)
            n += element && element->name == internString("gun");
        return n;
    };
    const int elements = scene->updateOrder.count();
    EXPECT_EQ(guns(), 1);
    VyScene* quay = content->findScene("quay");
    ASSERT_NE(quay, nullptr);
    for (int round = 0; round < 3; round++) {
        content->gotoScene(quay, nullptr);
        runUntil([&] { return content->mainScene == quay && content->transitionState == 0; }, 3000);
        ASSERT_EQ(content->mainScene, quay);
        EXPECT_FALSE(scene->loaded);
        content->gotoScene(scene, nullptr);
        runUntil([&] { return content->mainScene == scene && content->transitionState == 0; }, 3000);
        ASSERT_EQ(content->mainScene, scene);
        runTicks(3);
        EXPECT_EQ(scene->updateOrder.count(), elements) << "round " << round;
        EXPECT_EQ(guns(), 1) << "round " << round;
        EXPECT_TRUE(scene->started);
        EXPECT_EQ(scene->grid.count(), 29);
    }
}

// A bubble event that asks the game-wide script to restart the scene from its files: refused
// while the scene walks its falling bubbles (the script error says so); both bubbles fall.
TEST_F(BubbleShooterGameTest, AnEventCannotRestartTheSceneThatFiredIt) {
    VySceneBubbleShooter* scene = start();
    ASSERT_NE(scene, nullptr);
    runTicks(3);
    ASSERT_TRUE(scene->started);
    auto define = [](VyScriptContext* context, const char* text) {
        context->parseText(text, &context->topLevelBlock, "restart_test", false);
        context->link();
    };
    define(content->rootScene->scriptContext, "fun restart_bubbles {\n goto_clean bubbleshooter\n}\n");
    define(scene->scriptContext, "fun onBubbleDrop %kind {\n add #drops 1\n call &&restart_bubbles\n}\n");
    VyScriptContext* before = scene->scriptContext;
    scene->lossIndex = 100000;
    for (int column : {2, 5})
        scene->placeInField(scene->makeBubble(0), scene->fieldAt(8, column));
    const float drops = number(scene, "#drops");
    scene->dropUnconnected();
    EXPECT_EQ(scene->scriptContext, before);
    EXPECT_EQ(number(scene, "#drops"), drops + 2.0f);
    EXPECT_EQ(scene->falling.count(), 2);
    EXPECT_TRUE(logHas("goto_clean: a scene cannot be restarted while its script runs")) << logText();
    EXPECT_TRUE(scene->started);
}
