// End to end: the quiet harbour fixture game started in its ball-chain scene "zuma" (red, green
// and blue buoys on a gently curved channel). The real engine loads the scene, the scene sets
// itself up from its elements and script, and the test plays it with injected moves and clicks
// on a seeded generator, tick by tick: after each shot the chain must be the chain before it
// with the shot squeezed in where it hit, less a run of three or more of one kind; the buoys
// are checked by pixels; a buoy reaching the end stops play through the script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/game/VyContent.h"
#include "source/minigames/VyRenderImage.h"
#include "source/minigames/ball_chain/VySceneZuma.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ContentTicks.h"
#include "tests/support/EngineHarness.h"

namespace {

constexpr std::uint32_t BUOY_COLOURS[3] = {0xE03020, 0x20C040, 0x3050E0};

class BallChainGameTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        writeData("data/game.cfg", "startup=zuma\n");
    }

    VySceneZuma* start() {
        VyGame* game = boot();
        if (!game)
            return nullptr;
        content = runUntilContentSettles();
        return content ? dynamic_cast<VySceneZuma*>(content->mainScene) : nullptr;
    }

    // Exactly one logic tick.
    void tick() { runOneContentTick(*this, content); }

    float number(VySceneZuma* scene, const char* name) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -12345.0f;
    }
    void set(VySceneZuma* scene, const char* name, float value) {
        scene->scriptContext->findOrCreateVariable(name)->value->setNumber(value);
    }

    static std::vector<VySceneZuma::Figure*> balls(VySceneZuma* scene) {
        std::vector<VySceneZuma::Figure*> list;
        for (int i = 0; i < scene->chainCount(); i++)
            list.push_back(scene->chainBall(i));
        return list;
    }

    VyContent* content = nullptr;

    static std::string describe(const std::vector<VySceneZuma::Figure*>& list, VySceneZuma* scene) {
        std::string text;
        for (VySceneZuma::Figure* ball : list)
            text += ball == scene->placeholder ? 'P' : ball->kindIndex < 0 ? '-' : char('0' + ball->kindIndex);
        return text;
    }

    // Along the chain the balls lie in path order; once settled, none closer than touching (a
    // shot taking its slot lies closer to its neighbours until the next step pushes them).
    static void expectOrdered(VySceneZuma* scene, const std::string& when, bool settled) {
        for (int i = 1; i < scene->chainCount(); i++) {
            const VySceneZuma::Figure* a = scene->chainBall(i - 1);
            const VySceneZuma::Figure* b = scene->chainBall(i);
            if (a->pathPos < 0 || b->pathPos < 0)
                continue;
            EXPECT_GT(b->pathPos, a->pathPos) << when << " at " << i;
            if (settled) {
                EXPECT_GE(b->pathPos - a->pathPos, int(a->radius() + b->radius())) << when << " at " << i;
            }
        }
    }
};

}  // namespace

TEST_F(BallChainGameTest, BuoysArePlayedByClicksShotByShotAndStopAtTheEnd) {
    VySceneZuma* scene = start();
    ASSERT_NE(scene, nullptr);
    runTicks(3);
    ASSERT_TRUE(scene->started);
    EXPECT_NE(dynamic_cast<VyRenderImage*>(scene->renderElement->picture), nullptr);
    ASSERT_EQ(scene->normalKinds.size(), 3u);
    EXPECT_EQ(scene->pathFigures.count(), 2);
    EXPECT_EQ(scene->bombElement, scene->findElementByText("bomb"));
    EXPECT_EQ(scene->chainCount(), 0);

    // Play starts on a seeded generator: the first buoy's kind is its first draw.
    win32::srand(2024);
    const int firstKind = win32::rand() % 3;
    win32::srand(2024);
    set(scene, "#zuma_enable", 1);
    tick();
    ASSERT_EQ(scene->chainCount(), 1);
    EXPECT_EQ(scene->chainBall(0)->kindIndex, firstKind);

    // The chain grows at the start of the path and rolls on.
    for (int t = 0; t < 150; t++) {
        tick();
        expectOrdered(scene, "growing, tick " + std::to_string(t), true);
    }
    ASSERT_GT(scene->chainCount(), 10);
    EXPECT_GT(number(scene, "#front"), 0.0f);

    // Shots at the middle of the chain, one at a time, each followed tick by tick.
    int resolved = 0;
    int matches = 0;
    for (int shotNumber = 0; shotNumber < 8 && scene->chainCount() > 4; shotNumber++) {
        // A pause between shots (the chain settles; the clicks are not a double click).
        runTicks(20);
        expectOrdered(scene, "before shot " + std::to_string(shotNumber), true);
        ASSERT_EQ(number(scene, "#reached_end"), 0.0f) << "the chain reached the end before shot " << shotNumber;
        // Aimed as a player would: between two buoys of the bullet's kind, else at one of its
        // kind, else at the middle of the chain.
        int pair = -1, single = -1;
        for (int i = 2; i + 1 < scene->chainCount(); i++) {
            if (scene->chainBall(i)->kindIndex != scene->currentKind || scene->chainBall(i)->x < 60.0f)
                continue;
            if (single < 0)
                single = i;
            if (pair < 0 && scene->chainBall(i + 1)->kindIndex == scene->currentKind)
                pair = i;
        }
        const VySceneZuma::Figure* target = scene->chainBall(pair >= 0     ? pair
                                                             : single >= 0 ? single
                                                                           : scene->chainCount() / 2);
        const VySceneZuma::Figure* beyond = pair >= 0 ? scene->chainBall(pair + 1) : target;
        const int aimX = int((target->x + beyond->x) / 2.0f) + 6;
        const int aimY = int((target->y + beyond->y) / 2.0f);
        const int kindBefore = scene->currentKind;
        const int nextBefore = scene->nextKind;
        moveMouse(aimX, aimY);
        click(aimX, aimY);
        tick();
        ASSERT_EQ(number(scene, "#shots"), float(shotNumber + 1));
        VySceneZuma::Figure* shot = scene->shot;
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->kindIndex, kindBefore);
        EXPECT_EQ(number(scene, "#shot_kind"), float(kindBefore));

        // A right press during the flight swaps nothing but is heard.
        const float changes = number(scene, "#changes");
        click(aimX, aimY, 3);
        tick();
        EXPECT_EQ(number(scene, "#changes"), changes + 1.0f);
        EXPECT_EQ(scene->nextKind, nextBefore);
        // A second click while the shot is out fires nothing.
        click(aimX, aimY);
        tick();
        EXPECT_EQ(number(scene, "#shots"), float(shotNumber + 1));

        std::vector<VySceneZuma::Figure*> before = balls(scene);
        int dyingBefore = scene->dying.count();
        float destroyedBefore = number(scene, "#destroyed");
        bool inChain = false;
        for (int t = 0; t < 200 && scene->shot == shot; t++) {
            before = balls(scene);
            dyingBefore = scene->dying.count();
            destroyedBefore = number(scene, "#destroyed");
            tick();
            expectOrdered(scene, "shot " + std::to_string(shotNumber), false);
        }
        ASSERT_NE(scene->shot, shot) << "shot " << shotNumber << " never ended";
        std::vector<VySceneZuma::Figure*> after = balls(scene);
        inChain = std::find(after.begin(), after.end(), shot) != after.end();
        const int removed = scene->dying.count() - dyingBefore;
        EXPECT_EQ(number(scene, "#destroyed") - destroyedBefore, float(removed));
        if (!inChain && removed == 0)
            continue;  // it missed and left the screen
        resolved++;
        // What the chain was, less the placeholder and with the shot where it stood.
        std::vector<VySceneZuma::Figure*> expected;
        for (VySceneZuma::Figure* ball : before)
            expected.push_back(ball == scene->placeholder ? shot : ball);
        // A ball born at the start of the path in the same tick.
        if (!after.empty() && std::find(expected.begin(), expected.end(), after[0]) == expected.end())
            expected.insert(expected.begin(), after[0]);
        if (removed == 0) {
            EXPECT_EQ(after, expected) << "shot " << shotNumber;
            continue;
        }
        // A match: a run of one kind, the shot among it, of three or more, left the chain in
        // one piece; the rest kept its order.
        matches++;
        EXPECT_GE(removed, 3);
        const auto first = std::find(expected.begin(), expected.end(), scene->dying[dyingBefore]);
        ASSERT_NE(first, expected.end()) << describe(before, scene) << " / " << describe(after, scene) << " dying "
                                         << removed << " first dying kind "
                                         << static_cast<VySceneZuma::Figure*>(scene->dying[dyingBefore])->kindIndex
                                         << " type "
                                         << static_cast<VySceneZuma::Figure*>(scene->dying[dyingBefore])->type;
        bool shotInRun = false;
        for (int i = 0; i < removed; i++) {
            auto* dead = static_cast<VySceneZuma::Figure*>(scene->dying[dyingBefore + i]);
            ASSERT_LT(first + i, expected.end());
            EXPECT_EQ(*(first + i), dead);
            EXPECT_EQ(dead->kindIndex, shot->kindIndex);
            shotInRun = shotInRun || dead == shot;
        }
        EXPECT_TRUE(shotInRun);
        expected.erase(first, first + removed);
        EXPECT_EQ(after, expected) << "shot " << shotNumber;
    }
    EXPECT_GE(resolved, 3);
    EXPECT_GE(matches, 1);

    // A right press with no shot out swaps the bullets.
    runTicks(20);
    ASSERT_EQ(scene->shot, nullptr);
    const int current = scene->currentKind;
    const int next = scene->nextKind;
    click(512, 600, 3);
    tick();
    EXPECT_EQ(scene->currentKind, next);
    EXPECT_EQ(scene->nextKind, current);

    // The buoys by pixels: each lying on the path shows its kind's colour at its centre.
    CapturedFrame frame;
    auto at = [&](float x, float y) {
        return frame.at(int(x * float(frame.width) / screenWidth), int(y * float(frame.height) / screenHeight));
    };
    auto checkBuoys = [&](const char* when) {
        onFrameDrawn([&] { frame = captureFrame(); });
        runFrames(1);
        onFrameDrawn(nullptr);
        int checked = 0;
        if (frame.empty())
            return checked;
        for (VySceneZuma::Figure* ball : balls(scene)) {
            if (ball->type != VySceneZuma::NORMAL || ball->pathPos < 0 || ball->x < 20.0f || ball->x > 1000.0f)
                continue;
            const std::uint32_t pixel = at(ball->x, ball->y);
            const std::uint32_t rgb = BUOY_COLOURS[ball->kindIndex];
            EXPECT_NEAR(CapturedFrame::channel(pixel, 0), int((rgb >> 16) & 0xFF), 8) << when << checked;
            EXPECT_NEAR(CapturedFrame::channel(pixel, 1), int((rgb >> 8) & 0xFF), 8) << when << checked;
            EXPECT_NEAR(CapturedFrame::channel(pixel, 2), int(rgb & 0xFF), 8) << when << checked;
            checked++;
        }
        return checked;
    };
    EXPECT_GE(checkBuoys("after the shots, buoy "), 4);
    // Away from the path the channel's water shows.
    const std::uint32_t water = at(512.0f, 500.0f);
    EXPECT_NEAR(CapturedFrame::channel(water, 2), 0x40, 8);

    // Faster and faster: a buoy reaches the end, the script stops play, nothing moves after.
    set(scene, "#zuma_normal_speed", 8.0f);
    for (int t = 0; t < 2000 && number(scene, "#reached_end") < 1.0f; t++)
        tick();
    ASSERT_GE(number(scene, "#reached_end"), 1.0f);
    EXPECT_EQ(number(scene, "#zuma_enable"), 0.0f);
    std::vector<int> stopped;
    for (VySceneZuma::Figure* ball : balls(scene))
        stopped.push_back(ball->pathPos);
    runTicks(30);
    std::vector<int> later;
    for (VySceneZuma::Figure* ball : balls(scene))
        later.push_back(ball->pathPos);
    EXPECT_EQ(later, stopped);
    // The buoys that left took nothing of the others' pictures with them.
    EXPECT_GE(checkBuoys("after the end, buoy "), 4);
}
