// The ball-chain shooter's scene and rules on a scene the tests build: the path, set-up, the
// chain's speed and growth with a seeded generator, shots and insertion, matches, gaps, bombs,
// and the script interface.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/minigames/VyRenderImage.h"
#include "platform/system/KSystem.h"
#include "tests/minigames/ball_chain/BallChainFixture.h"
#include "tests/support/LogText.h"
#include "tests/support/Watchdog.h"

namespace {

float distance(const EVector2& a, const EVector2& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

TEST_F(BallChainTest, ThreeControlPointsMakeAPathOneUnitApartWithMarkersAtTheFirstTwo) {
    build({{100.0f, 100.0f}, {400.0f, 100.0f}, {400.0f, 400.0f}});
    tick();
    // Two segments of 101 samples; the resampled path walks them one unit at a time, so it is
    // about as long as the spline (a little shorter where it cuts between samples).
    EXPECT_GT(scene->splineLength, 500.0f);
    EXPECT_LE(float(scene->pathLength()), scene->splineLength + 1.0f);
    EXPECT_GE(float(scene->pathLength()), scene->splineLength - 3.0f);
    EXPECT_EQ(scene->pathAngles.size(), scene->pathPoints.size());
    EXPECT_FLOAT_EQ(scene->pathPoint(0).x, 100.0f);
    EXPECT_FLOAT_EQ(scene->pathPoint(0).y, 100.0f);
    for (int p = 1; p < scene->pathLength(); p += 37)
        EXPECT_NEAR(distance(scene->pathPoint(p), scene->pathPoint(p - 1)), 1.0f, 1e-3f) << p;
    EXPECT_LT(distance(scene->pathPoint(scene->pathLength() - 1), {400.0f, 400.0f}), 3.0f);
    // First steps go right (90 degrees), the last ones down (0 degrees).
    EXPECT_NEAR(scene->pathAngle(1), 90.0f, 3.0f);
    EXPECT_NEAR(scene->pathAngle(scene->pathLength() - 2), 0.0f, 2.0f);

    // Markers for control points 0 and 1 (none for the last), at the points' places; the
    // second at the path position where the walk passed its sample.
    ASSERT_EQ(scene->pathFigures.count(), 2);
    auto* first = static_cast<VySceneZuma::Figure*>(scene->pathFigures[0]);
    auto* second = static_cast<VySceneZuma::Figure*>(scene->pathFigures[1]);
    EXPECT_EQ(first->element, controlPoints[0]);
    EXPECT_EQ(first->pathPos, 0);
    EXPECT_FLOAT_EQ(first->x, 100.0f);
    EXPECT_FLOAT_EQ(first->y, 100.0f);
    EXPECT_EQ(second->element, controlPoints[1]);
    EXPECT_FLOAT_EQ(second->x, 400.0f);
    EXPECT_FLOAT_EQ(second->y, 100.0f);
    EXPECT_LT(distance(scene->pathPoint(second->pathPos), {400.0f, 100.0f}), 2.0f);
    EXPECT_FALSE(controlPoints[0]->visible);
    EXPECT_FLOAT_EQ(controlPoints[1]->zValue.payload.number, 5000.0f);
    EXPECT_FLOAT_EQ(controlPoints[2]->zValue.payload.number, 0.0f);
}

TEST_F(BallChainTest, BallsTurnWithThePathPlusTheirKindsAngleWhileRotateIsSet) {
    // The straight path runs to the right (90 degrees); kind 1 is drawn turned by 30.
    buildStraight();
    kindElements[1]->angleValue.setNumber(30.0f);
    struct Row {
        float rotate;
        int kind;
        float wantAngle;
    } rows[] = {
        {1.0f, 0, 90.0f},
        {1.0f, 1, 120.0f},
        // Not turning, a ball keeps its kind's own angle.
        {0.0f, 1, 30.0f},
    };
    for (const Row& row : rows) {
        set("#zuma_balls_rotate", row.rotate);
        VySceneZuma::Figure* ball = scene->makeBall(VySceneZuma::NORMAL, row.kind);
        ball->setPathPos(200);
        EXPECT_NEAR(ball->angle, row.wantAngle, 1e-3f) << row.rotate << " " << row.kind;
        delete ball;
    }
}

TEST_F(BallChainTest, SetUpRetriesEachTickAndTakesTheRenderElementFromTheSecondTick) {
    build({{0.0f, 100.0f}, {600.0f, 100.0f}}, 0);
    tick();
    EXPECT_FALSE(scene->started);
    EXPECT_EQ(scene->renderElement, nullptr);
    tick();
    // Everything but the kinds.
    EXPECT_FALSE(scene->started);
    EXPECT_EQ(scene->renderElement, render);
    EXPECT_NE(dynamic_cast<VyRenderImage*>(render->picture), nullptr);
    EXPECT_GT(scene->pathLength(), 500);

    ESceneElement* kind = pictured("ball_00", -100, -100, 20, 20);
    setElement("$k0", kind);
    run("set $ball[0] $k0\nset $ball[1] $k0\n");
    tick();
    EXPECT_TRUE(scene->started);
    EXPECT_EQ(place0->imageElement, kind);
    EXPECT_EQ(scene->nextKind, 1);
    // Plain elements serve as special kinds too.
    EXPECT_EQ(scene->specialKinds.size(), 2u);
}

TEST_F(BallChainTest, PathsTooShortForABallNeverStartAndLongOnesWork) {
    build({{0.0f, 100.0f}, {60.0f, 100.0f}});
    tick(5);
    EXPECT_FALSE(scene->started);
    EXPECT_TRUE(scene->shortPathReported);
    set("#zuma_enable", 1);
    tick(5);
    EXPECT_EQ(scene->chainCount(), 0);
}

// Paths are walked in steps of one unit: a path longer than the limit, or one so far off the
// screen that a unit's step no longer moves a point (a walk that never ended), is refused with
// its log line and never starts.
TEST_F(BallChainTest, PathsTooLongOrTooFarOffNeverStart) {
    Watchdog watchdog(std::chrono::seconds(120));
    const struct {
        const char* scene;
        std::vector<std::pair<float, float>> points;
    } cases[] = {
        {"zuma_long", {{0.0f, 100.0f}, {150000.0f, 100.0f}}},
        {"zuma_far", {{1.0e9f, 100.0f}, {1.0e9f + 500.0f, 100.0f}}},
    };
    for (const auto& c : cases) {
        watchdog.doing(std::string("setting up ") + c.scene);
        clearLogBuffer();
        scene = adoptScene<VySceneZuma>(c.scene);
        controlPoints.clear();
        kindElements.clear();
        build(c.points);
        tick(2);
        ASSERT_FALSE(scene->started) << c.scene;
        EXPECT_TRUE(scene->pathPoints.empty()) << c.scene;
        EXPECT_TRUE(logHas("is too long to play on")) << c.scene << ": " << logText();
    }
}

TEST_F(BallChainTest, FourHundredControlPointsMakeOneLongPath) {
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 400; i++)
        points.push_back({float(i) * 2.5f, 100.0f + float(i % 2) * 40.0f});
    build(points);
    tick(2);
    ASSERT_TRUE(scene->started);
    EXPECT_EQ(scene->pathFigures.count(), 399);
    EXPECT_GT(scene->pathLength(), 399 * 30);
    set("#zuma_enable", 1);
    tick(50);
    EXPECT_GT(scene->chainCount(), 0);
}

TEST_F(BallChainTest, OneKindShowsItOnBothBulletsAndReloadsWithoutDrawing) {
    buildStraight(1000.0f, 1);
    EXPECT_EQ(scene->nextKind, 0);
    EXPECT_EQ(place0->imageElement, kindElements[0]);
    EXPECT_EQ(place1->imageElement, kindElements[0]);
    win32::srand(9);
    const int first = win32::rand();
    win32::srand(9);
    place0->visible = false;
    scene->reload();
    EXPECT_TRUE(place0->visible);
    EXPECT_EQ(scene->currentKind, 0);
    EXPECT_EQ(scene->nextKind, 0);
    // Nothing was drawn.
    EXPECT_EQ(win32::rand(), first);
}

TEST_F(BallChainTest, EachReloadDrawsANextKindOtherThanTheOneBefore) {
    buildStraight();
    win32::srand(3);
    for (int i = 0; i < 40; i++) {
        const int next = scene->nextKind;
        place0->visible = false;
        scene->reload();
        EXPECT_EQ(scene->currentKind, next) << i;
        EXPECT_NE(scene->nextKind, next) << i;
    }
}

TEST_F(BallChainTest, ChainSpeedFallsFromTheStartSpeedAndSlowSpeedsMoveEveryFewTicks) {
    buildStraight();
    const std::pair<float, float> table[] = {
        {0, 40.0f}, {25, 20.5f}, {49, 39.0f / 50.0f + 1.0f}, {50, 1.0f}, {80, 1.0f}};
    for (const auto& [spawned, speed] : table) {
        scene->spawnedCount = spawned;
        EXPECT_FLOAT_EQ(scene->chainSpeed(), speed) << spawned;
    }
    // After 25 balls the chain moves 20 units a tick.
    VySceneZuma::Figure* ball = lay(VySceneZuma::NORMAL, 0, 110);
    scene->spawnedCount = 25;
    scene->stepChain();
    EXPECT_EQ(ball->pathPos, 130);
    EXPECT_EQ(scene->chainCount(), 1);

    // Half a unit: one unit every second tick; slow: one every fifth.
    scene->spawnedCount = 60;
    set("#zuma_normal_speed", 0.5f);
    std::string moves;
    for (int i = 0; i < 6; i++)
        moves += char('0' + int(scene->chainSpeed()));
    EXPECT_EQ(moves, "010101");
    set("#zuma_normal_speed", 3.0f);
    scene->slowTimer = 100.0f;
    moves.clear();
    for (int i = 0; i < 10; i++)
        moves += char('0' + int(scene->chainSpeed()));
    EXPECT_EQ(moves, "0000100001");
    // The fraction beyond a whole unit is dropped: 0.4 moves on every third tick, never sooner.
    scene->slowTimer = 0.0f;
    set("#zuma_normal_speed", 0.4f);
    moves.clear();
    for (int i = 0; i < 9; i++)
        moves += char('0' + int(scene->chainSpeed()));
    EXPECT_EQ(moves, "001001001");
}

TEST_F(BallChainTest, NewBallsDrawTheirKindsFromTheSeededGeneratorInOrder) {
    buildStraight(1000.0f, 3, true);
    ESceneElement* sparkle = pictured("sparkle", 0, 0, 4, 4);
    setElement("#zuma_special_particle", sparkle);
    set("#zuma_normal_speed", 0.0f);
    scene->spawnedCount = 100;
    struct Case {
        const char* what;
        float special, bomb, slow;
        bool bombElement;
        int type;
        int draws;  // of which the last picks the kind (for normal and special balls)
    };
    const Case cases[] = {
        {"special", 100, 100, 100, true, VySceneZuma::SPECIAL, 2},
        {"bomb", 0, 100, 100, true, VySceneZuma::BOMB, 1},
        {"slow", 0, 0, 100, true, VySceneZuma::SLOW, 1},
        {"normal", 0, 0, 0, true, VySceneZuma::NORMAL, 2},
        {"no bomb element", 0, 100, 0, false, VySceneZuma::NORMAL, 2},
    };
    for (const Case& c : cases) {
        VySceneZuma::deleteBalls(scene->chain);
        lay(VySceneZuma::NORMAL, 0, 200);
        set("#zuma_special_chance", c.special);
        set("#zuma_bomb_chanse", c.bomb);
        set("#zuma_slow_chanse", c.slow);
        scene->bombElement = c.bombElement ? bomb : nullptr;
        std::vector<int> draws;
        win32::srand(77);
        for (int i = 0; i < c.draws + 1; i++)
            draws.push_back(win32::rand());
        win32::srand(77);
        scene->stepChain();
        ASSERT_EQ(scene->chainCount(), 2) << c.what;
        VySceneZuma::Figure* born = scene->chainBall(0);
        EXPECT_EQ(born->type, c.type) << c.what;
        EXPECT_EQ(born->pathPos, 100) << c.what;
        if (c.type == VySceneZuma::NORMAL || c.type == VySceneZuma::SPECIAL)
            EXPECT_EQ(born->kindIndex, draws[std::size_t(c.draws - 1)] % 3) << c.what;
        else
            EXPECT_EQ(born->kindIndex, -1) << c.what;
        EXPECT_EQ(born->element, c.type == VySceneZuma::BOMB   ? bomb
                                 : c.type == VySceneZuma::SLOW ? slow
                                                               : kindElements[std::size_t(born->kindIndex)])
            << c.what;
        EXPECT_EQ(born->children.count(), c.type == VySceneZuma::SPECIAL ? 1 : 0) << c.what;
        // Exactly the draws the tests reached.
        EXPECT_EQ(win32::rand(), draws[std::size_t(c.draws)]) << c.what;
    }
    // The first ball of an empty chain is always normal: one draw.
    VySceneZuma::deleteBalls(scene->chain);
    win32::srand(5);
    const int kind = win32::rand() % 3;
    win32::srand(5);
    scene->stepChain();
    ASSERT_EQ(scene->chainCount(), 1);
    EXPECT_EQ(scene->chainBall(0)->type, VySceneZuma::NORMAL);
    EXPECT_EQ(scene->chainBall(0)->kindIndex, kind);
}

TEST_F(BallChainTest, AShotGoesAheadOfOrBehindTheBallItHitsAndTakesItsSlot) {
    buildStraight();
    define("fun onHit %type %kind %x %y {\n add #hits 1\n set #hit_x %x\n}\n");
    struct Case {
        float x, y;
        int index;     // where the placeholder goes
        int position;  // its path position
        int steps;
    };
    const Case cases[] = {
        {322.0f, 112.0f, 2, 321, 1},  // nearer the sample after the ball: ahead of it
        {318.0f, 112.0f, 1, 310, 1},  // nearer the sample before: behind it
        {320.0f, 105.0f, 2, 321, 0},  // centres 5 apart: no insertion steps
    };
    for (const Case& c : cases) {
        VySceneZuma::deleteBalls(scene->chain);
        lay(VySceneZuma::NORMAL, 1, 300);
        lay(VySceneZuma::NORMAL, 2, 320);
        lay(VySceneZuma::NORMAL, 1, 340);
        scene->shot = scene->makeBall(VySceneZuma::NORMAL, 0);
        scene->shot->setX(c.x);
        scene->shot->setY(c.y);
        scene->stepShot();
        ASSERT_EQ(scene->insertionIndex, c.index) << c.x;
        EXPECT_TRUE(scene->inserting);
        EXPECT_EQ(scene->chain[c.index], scene->placeholder);
        EXPECT_EQ(scene->placeholder->pathPos, c.position);
        EXPECT_EQ(scene->insertionSteps, c.steps);
        EXPECT_FLOAT_EQ(number("#hit_x"), 320.0f);
        VySceneZuma::Figure* shot = scene->shot;
        for (int i = 0; i < c.steps; i++) {
            scene->stepShot();
            // The placeholder grows by the shot's width over the steps.
            EXPECT_FLOAT_EQ(scene->placeholder->ballWidth(), 1.0f + 20.0f * float(i + 1) / float(c.steps));
            EXPECT_EQ(scene->insertionIndex, c.index);
        }
        scene->stepShot();
        EXPECT_EQ(scene->insertionIndex, -1);
        EXPECT_EQ(scene->shot, nullptr);
        EXPECT_FALSE(scene->inserting);
        ASSERT_EQ(scene->chainCount(), 4);
        EXPECT_EQ(scene->chain[c.index], shot);
        EXPECT_EQ(shot->pathPos, c.position);
        EXPECT_EQ(kinds(), c.index == 1 ? "1021" : "1201");
    }
    EXPECT_FLOAT_EQ(number("#hits"), 3.0f);

    // Of two balls at one distance the first is hit; a hit on the back of the first ball of the
    // chain still goes ahead of it, nothing goes before the start.
    const Case firsts[] = {
        {310.0f, 112.0f, 1, 301, 1},  // 10 across from the balls at 300 and 320
        {298.0f, 112.0f, 1, 301, 1},  // nearer the sample before the first ball
    };
    for (const Case& c : firsts) {
        VySceneZuma::deleteBalls(scene->chain);
        lay(VySceneZuma::NORMAL, 1, 300);
        lay(VySceneZuma::NORMAL, 2, 320);
        scene->shot = scene->makeBall(VySceneZuma::NORMAL, 0);
        scene->shot->setX(c.x);
        scene->shot->setY(c.y);
        scene->stepShot();
        EXPECT_FLOAT_EQ(number("#hit_x"), 300.0f) << c.x;
        EXPECT_EQ(scene->insertionIndex, c.index) << c.x;
        EXPECT_EQ(scene->placeholder->pathPos, c.position) << c.x;
        for (int i = 0; i < 10 && scene->insertionIndex != -1; i++)
            scene->stepShot();
        EXPECT_EQ(kinds(), "102") << c.x;
    }

    // On its way in, the shot swings one shot width to the side of the path (here below it, at
    // y 120 beside the placeholder's sample): halfway along the curve from the hit point
    // (312, 116) through (301, 120) to the placeholder at (301, 100).
    VySceneZuma::deleteBalls(scene->chain);
    lay(VySceneZuma::NORMAL, 1, 300);
    scene->shot = scene->makeBall(VySceneZuma::NORMAL, 0);
    scene->shot->setX(312.0f);
    scene->shot->setY(116.0f);
    scene->stepShot();
    ASSERT_EQ(scene->insertionSteps, 2);
    ASSERT_EQ(scene->placeholder->pathPos, 301);
    scene->stepShot();
    EXPECT_FLOAT_EQ(scene->shot->x, 312.0f);
    EXPECT_FLOAT_EQ(scene->shot->y, 116.0f);
    scene->stepShot();
    EXPECT_NEAR(scene->shot->x, 303.75f, 0.01f);
    EXPECT_NEAR(scene->shot->y, 114.0f, 0.01f);
    scene->stepShot();
    EXPECT_EQ(scene->shot, nullptr);
    EXPECT_EQ(kinds(), "10");
}

TEST_F(BallChainTest, APlaceholderAtTheEndHandsItsSlotToTheShotWhichThenLeavesThePath) {
    buildStraight(235.0f);
    ASSERT_GE(scene->pathLength(), 231);
    ASSERT_LT(scene->pathLength(), 240);
    define("fun onBallReachedEnd %type %kind {\n add #ended 1\n set #ended_kind %kind\n}\n");
    set("#zuma_normal_speed", 0.0f);
    scene->spawnedCount = 100;
    lay(VySceneZuma::NORMAL, 0, 110);
    lay(VySceneZuma::NORMAL, 1, 131);
    scene->placeholder->setWidth(1.0f);
    scene->placeholder->setPathPos(136);
    scene->chain.append(scene->placeholder);
    scene->insertionIndex = 2;
    scene->inserting = true;
    VySceneZuma::Figure* shot = scene->shot = scene->makeBall(VySceneZuma::NORMAL, 2);
    shot->setX(150.0f);
    shot->setY(130.0f);
    scene->stepChain();
    // The placeholder would pass the end (100 + 141 is beyond the path): the shot takes its
    // slot where it flies, with no path position yet, and no ball has left.
    EXPECT_EQ(scene->insertionIndex, -1);
    EXPECT_EQ(scene->shot, nullptr);
    EXPECT_FALSE(scene->inserting);
    ASSERT_EQ(scene->chainCount(), 3);
    EXPECT_EQ(scene->chain[2], shot);
    EXPECT_EQ(shot->pathPos, -1);
    EXPECT_FLOAT_EQ(number("#ended"), -12345.0f);
    // The next step places it beyond the end: it leaves.
    scene->stepChain();
    EXPECT_EQ(kinds(), "01");
    EXPECT_FLOAT_EQ(number("#ended"), 1.0f);
    EXPECT_FLOAT_EQ(number("#ended_kind"), 2.0f);

    // A ball whose place is the path's last position stays; one unit further it leaves.
    const int end = scene->pathLength();
    for (const auto& [front, left] : {std::pair{end - 120, "01"}, std::pair{end - 119, "0"}}) {
        VySceneZuma::deleteBalls(scene->chain);
        lay(VySceneZuma::NORMAL, 0, front);
        lay(VySceneZuma::NORMAL, 1, front + 20);
        scene->stepChain();
        EXPECT_EQ(kinds(), left) << front;
    }
    EXPECT_FLOAT_EQ(number("#ended"), 2.0f);
}

TEST_F(BallChainTest, RunsOfThreeWithinTheToleranceVanish) {
    buildStraight();
    define("fun onDestroyed %type %kind {\n add #destroyed 1\n}\n");
    struct Case {
        std::vector<std::pair<int, int>> balls;  // kind, position
        int at;
        const char* left;
    };
    const Case cases[] = {
        {{{0, 200}, {0, 220}, {0, 240}, {1, 260}}, 1, "1"},
        {{{1, 180}, {0, 200}, {0, 220}, {0, 242}}, 2, "1"},     // 22 apart: within 20 + 2
        {{{1, 180}, {0, 200}, {0, 220}, {0, 243}}, 2, "1000"},  // 23 apart: beyond
        {{{0, 200}, {0, 220}, {1, 240}}, 0, "001"},             // two are no run
        {{{2, 160}, {0, 180}, {0, 200}, {0, 220}, {0, 240}, {2, 260}}, 4, "22"},
    };
    for (const Case& c : cases) {
        VySceneZuma::deleteBalls(scene->chain);
        VySceneZuma::deleteBalls(scene->dying);
        for (const auto& [kind, position] : c.balls)
            lay(VySceneZuma::NORMAL, kind, position);
        scene->checkMatches(c.at);
        EXPECT_EQ(kinds(), c.left) << c.at;
        EXPECT_EQ(scene->dying.count(), int(c.balls.size() - std::string(c.left).size())) << c.at;
    }
    EXPECT_FLOAT_EQ(number("#destroyed"), 3.0f + 3.0f + 4.0f);
    auto* gone = static_cast<VySceneZuma::Figure*>(scene->dying[0]);
    EXPECT_TRUE(gone->destroyed);
    EXPECT_EQ(gone->life, 300);
    EXPECT_EQ(gone->animationTicks, 50);
    EXPECT_FLOAT_EQ(gone->scaleX, 0.0f);

    // The dying balls stop animating after their animation ticks and go after their life.
    for (int i = 0; i < 51; i++)
        scene->stepDying();
    EXPECT_FALSE(gone->animating);
    for (int i = 0; i < 250; i++)
        scene->stepDying();
    EXPECT_EQ(scene->dying.count(), 0);
    EXPECT_FLOAT_EQ(scene->destroyedCount, 4.0f);

    // Balls of a scene file's absurd size: their tolerance is worked out without overflowing.
    VySceneZuma::deleteBalls(scene->chain);
    for (int position : {200, 220, 240})
        lay(VySceneZuma::NORMAL, 0, position)->setWidth(1.99e9f);
    scene->checkMatches(1);
    EXPECT_EQ(kinds(), "");
}

TEST_F(BallChainTest, AGapOfMatchingKindsClosesAndMatchesWhileOtherGapsStayOpen) {
    buildStraight();
    set("#zuma_normal_speed", 0.0f);
    scene->spawnedCount = 100;
    lay(VySceneZuma::NORMAL, 1, 110);
    lay(VySceneZuma::NORMAL, 0, 130);
    lay(VySceneZuma::NORMAL, 0, 197);
    lay(VySceneZuma::NORMAL, 0, 217);
    lay(VySceneZuma::NORMAL, 2, 237);
    for (int i = 0; i < 9; i++)
        scene->stepChain();
    // The far side slides back 5 units a tick, the part beyond it following; the last step
    // meets the near side (20 apart) with the next ball 22 away, within the tolerance.
    EXPECT_EQ(positions(), (std::vector<int>{110, 130, 152, 172, 192}));
    scene->stepChain();
    EXPECT_EQ(kinds(), "12");
    EXPECT_EQ(scene->dying.count(), 3);

    VySceneZuma::deleteBalls(scene->chain);
    lay(VySceneZuma::NORMAL, 1, 110);
    lay(VySceneZuma::NORMAL, 0, 130);
    lay(VySceneZuma::NORMAL, 2, 200);
    lay(VySceneZuma::NORMAL, 2, 220);
    for (int i = 0; i < 20; i++)
        scene->stepChain();
    EXPECT_EQ(positions(), (std::vector<int>{110, 130, 200, 220}));

    // Sliding back faster than the gap allowance: the part beyond the sliding ball is measured
    // from where that ball stood, so it follows as one piece whatever its kinds.
    VySceneZuma::deleteBalls(scene->chain);
    set("#zuma_backward_speed", 10.0f);
    lay(VySceneZuma::NORMAL, 1, 110);
    lay(VySceneZuma::NORMAL, 0, 130);
    lay(VySceneZuma::NORMAL, 0, 207);
    lay(VySceneZuma::NORMAL, 2, 227);
    lay(VySceneZuma::NORMAL, 2, 247);
    scene->stepChain();
    EXPECT_EQ(positions(), (std::vector<int>{110, 130, 197, 217, 237}));

    // A gap is more than 5 units beyond contact: 26 apart slides back, 25 apart closes at once.
    set("#zuma_backward_speed", 5.0f);
    for (const auto& [far, now] : {std::pair{156, 151}, std::pair{155, 150}}) {
        VySceneZuma::deleteBalls(scene->chain);
        lay(VySceneZuma::NORMAL, 1, 110);
        lay(VySceneZuma::NORMAL, 0, 130);
        lay(VySceneZuma::NORMAL, 0, far);
        scene->stepChain();
        EXPECT_EQ(positions(), (std::vector<int>{110, 130, now})) << far;
    }
}

// Speeds, durations and chances a script sets outside what a path can use are held to it, each
// reported once: a part sliding "back" by a negative amount drifted forward past the path's end
// for ever, -1e9 overflowed the positions, a shot of NaN speed never left, and slow balls of
// huge durations left the timer at infinity.
TEST_F(BallChainTest, SettingsOutsideWhatAPathCanUseAreHeldToItAndReportedOnce) {
    buildStraight();
    const float nan = std::nanf("");
    const float inf = INFINITY;
    set("#zuma_normal_speed", 0.0f);
    scene->spawnedCount = 100;
    for (const float backward : {-5.0f, -1.0e9f, nan, -inf, 1.0e30f}) {
        VySceneZuma::deleteBalls(scene->chain);
        set("#zuma_backward_speed", backward);
        lay(VySceneZuma::NORMAL, 1, 110);
        lay(VySceneZuma::NORMAL, 0, 130);
        lay(VySceneZuma::NORMAL, 0, 207);
        lay(VySceneZuma::NORMAL, 2, 227);
        for (int i = 0; i < 400; i++)
            scene->stepChain();
        for (const int position : positions()) {
            EXPECT_GE(position, 0) << backward;
            EXPECT_LE(position, 227) << backward;
        }
    }
    for (const auto& [name, speed] : {std::pair{"#zuma_normal_speed", -3.0f}, std::pair{"#zuma_start_speed", -1.0e9f},
                                      std::pair{"#zuma_start_speed", nan}}) {
        VySceneZuma::deleteBalls(scene->chain);
        set("#zuma_normal_speed", 1.0f);
        set("#zuma_start_speed", 40.0f);
        set(name, speed);
        scene->spawnedCount = std::string(name) == "#zuma_start_speed" ? 0.0f : 100.0f;
        lay(VySceneZuma::NORMAL, 0, 110);
        for (int i = 0; i < 400; i++)
            scene->stepChain();
        for (const int position : positions())
            EXPECT_GE(position, VySceneZuma::SPAWN_POSITION) << name << " " << speed;
    }
    set("#zuma_start_speed", 40.0f);
    set("#zuma_normal_speed", 0.0f);
    VySceneZuma::deleteBalls(scene->chain);

    // A shot of no usable speed still flies off the screen.
    set("#zuma_enable", 1.0f);
    for (const float speed : {nan, 0.0f, -inf}) {
        set("#zuma_bullet_speed", speed);
        click(512.0f, 0.0f);
        tick(1000);
        EXPECT_EQ(scene->shot, nullptr) << speed;
    }
    set("#zuma_enable", 0.0f);

    // Slow balls add durations within a day's ticks, never infinity.
    set("#zuma_slow_duration", 3.0e38f);
    lay(VySceneZuma::SLOW, -1, 110);
    lay(VySceneZuma::SLOW, -1, 130);
    scene->destroyBall(0);
    scene->destroyBall(1);
    EXPECT_TRUE(std::isfinite(scene->slowTimer)) << scene->slowTimer;

    const std::string log = logText();
    for (const char* name : {"#zuma_backward_speed", "#zuma_start_speed", "#zuma_normal_speed", "#zuma_bullet_speed",
                             "#zuma_slow_duration"})
        EXPECT_TRUE(logHas(std::string("Game: ball chain setting \"") + name)) << name << "\n" << log;
    // The same value read at every tick or ball is reported once.
    const std::string slowLine = "Game: ball chain setting \"#zuma_slow_duration\"";
    EXPECT_EQ(log.find(slowLine), log.rfind(slowLine)) << log;
}

namespace {

// A ball look that records the alpha of every quad drawn with it.
class AlphaLook : public ESceneElement {
public:
    void drawQuad(VyRenderable*, float alpha, const float[8], const float[4]) override { alphas.push_back(alpha); }
    std::vector<float> alphas;
};

}  // namespace

// While a dying bomb still animates its blast, the other dying balls are drawn clear; the bomb
// itself, and everything once it has stopped, with the surface's alpha.
TEST_F(BallChainTest, WhileABombBlastsTheOtherDyingBallsAreDrawnClear) {
    buildStraight();
    VySceneImage image;
    AlphaLook blast, shard;
    for (AlphaLook* look : {&blast, &shard}) {
        look->init(scene, look == &blast ? "blast" : "shard");
        look->baseWidth = look->baseHeight = 20.0f;
        look->picture = &image;
        look->updateTransform();
    }
    auto* bomb = new VySceneZuma::Figure(scene, &blast);
    bomb->type = VySceneZuma::BOMB;
    auto* ball = new VySceneZuma::Figure(scene, &shard);
    ball->type = VySceneZuma::NORMAL;
    bomb->setX(300.0f);
    ball->setX(340.0f);
    for (VySceneZuma::Figure* figure : {bomb, ball}) {
        figure->setY(100.0f);
        scene->dying.append(figure);
    }
    scene->drawBalls(0.5f);
    EXPECT_EQ(blast.alphas, std::vector<float>{0.5f});
    EXPECT_EQ(shard.alphas, std::vector<float>{0.0f});
    bomb->setAnimating(false);
    scene->drawBalls(0.5f);
    EXPECT_EQ(shard.alphas, (std::vector<float>{0.0f, 0.5f}));
    VySceneZuma::deleteBalls(scene->dying);
}

TEST_F(BallChainTest, ABombBesideARunBlowsUpItsReachAndSetsOffTheNextBomb) {
    buildStraight(1000.0f, 3, true);
    define("fun onDestroyed %type %kind {\n add #destroyed 1\n}\n");
    set("#zuma_bomb_radius", 2.0f);
    const int layout[][2] = {{0, 200},  {0, 220}, {0, 240}, {-1, 260}, {1, 280}, {2, 300},
                             {-1, 320}, {1, 340}, {2, 360}, {1, 380},  {2, 400}};
    for (const auto& ball : layout)
        lay(ball[0] < 0 ? VySceneZuma::BOMB : VySceneZuma::NORMAL, ball[0], ball[1]);
    scene->checkMatches(1);
    EXPECT_EQ(kinds(), "12");
    EXPECT_EQ(positions(), (std::vector<int>{380, 400}));
    EXPECT_FLOAT_EQ(number("#destroyed"), 9.0f);
    int bombs = 0;
    for (VyFigure* figure : scene->dying) {
        auto* ball = static_cast<VySceneZuma::Figure*>(figure);
        if (ball->type == VySceneZuma::BOMB) {
            bombs++;
            EXPECT_EQ(ball->life, 400);
            EXPECT_EQ(ball->animationTicks, 200);
            EXPECT_FLOAT_EQ(ball->scaleY, 0.0f);
        }
    }
    EXPECT_EQ(bombs, 2);

    // A slow ball beside a destroyed one slows the chain.
    VySceneZuma::deleteBalls(scene->chain);
    lay(VySceneZuma::NORMAL, 1, 180);
    lay(VySceneZuma::NORMAL, 1, 200);
    lay(VySceneZuma::NORMAL, 1, 220);
    lay(VySceneZuma::SLOW, -1, 240);
    scene->slowTimer = 50.0f;
    scene->checkMatches(0);
    EXPECT_EQ(kinds(), "");
    // Its duration adds to a slow-down already running.
    EXPECT_FLOAT_EQ(scene->slowTimer, 250.0f);

    // A reach past any chain (a script's setting) blows up the whole chain and no more.
    VySceneZuma::deleteBalls(scene->chain);
    set("#zuma_bomb_radius", 1.0e9f);
    lay(VySceneZuma::NORMAL, 1, 180);
    lay(VySceneZuma::NORMAL, 2, 200);
    lay(VySceneZuma::BOMB, -1, 220);
    lay(VySceneZuma::NORMAL, 0, 240);
    lay(VySceneZuma::NORMAL, 1, 900);
    scene->destroyBall(2);
    for (int i = 0; i < scene->chainCount(); i++)
        EXPECT_TRUE(scene->chainBall(i)->destroyed) << i;
}

TEST_F(BallChainTest, ASpecialBallAmongTheDestroyedFiresHaveSpecialOnTheNextTick) {
    buildStraight();
    define("fun have_special %special {\n set #special %special\n add #calls 1\n}\n");
    for (const bool special : {true, false}) {
        VySceneZuma::deleteBalls(scene->chain);
        lay(VySceneZuma::NORMAL, 0, 200);
        lay(special ? VySceneZuma::SPECIAL : VySceneZuma::NORMAL, 0, 220);
        lay(VySceneZuma::NORMAL, 0, 240);
        scene->checkMatches(1);
        set("#special", -1.0f);
        tick();
        EXPECT_FLOAT_EQ(number("#special"), special ? 1.0f : 0.0f);
        tick();
    }
    EXPECT_FLOAT_EQ(number("#calls"), 2.0f);
}

TEST_F(BallChainTest, WhileDisabledTheBallsStandButAnimateReportAndTheGunTurns) {
    buildStraight();
    define(
        "fun first_ball_position %type %kind %x %y %percent %length %position {\n"
        " set #percent %percent\n set #length %length\n set #position %position\n set #first_x %x\n}\n");
    kindElements[1]->frameFrom = -1;
    kindElements[1]->frameTo = 100;
    kindElements[1]->frameSpeed = 1.0f;
    lay(VySceneZuma::NORMAL, 0, 150);
    VySceneZuma::Figure* ball = lay(VySceneZuma::NORMAL, 1, 250);
    pointerX = 812.0f;
    pointerY = 400.0f;
    tick(3);
    EXPECT_EQ(positions(), (std::vector<int>{150, 250}));
    EXPECT_FLOAT_EQ(ball->frameTime, 3.0f);
    const float length = float(scene->pathLength());
    EXPECT_FLOAT_EQ(number("#length"), length);
    EXPECT_FLOAT_EQ(number("#position"), 250.0f);
    EXPECT_FLOAT_EQ(number("#percent"), 250.0f / (length * 0.01f));
    EXPECT_FLOAT_EQ(number("#first_x"), ball->x);
    // Pointer 300 right of and 300 above the gun.
    EXPECT_NEAR(gun->angleValue.payload.number, 135.0f, 1e-3f);
    // A click fires nothing either.
    click(512.0f, 100.0f);
    EXPECT_EQ(scene->shot, nullptr);
}

TEST_F(BallChainTest, ClicksFireOneShotAtATimeAndNotInIgnoredRegions) {
    buildStraight();
    ESceneElement* zone = pictured("zone", 100, 700, 100, 100);
    zone->updateTransform();
    setElement("$zone", zone);
    run("set #click_ignore_region[0] $zone\n");
    define("fun onGunFired %type %kind %x %y {\n add #fired 1\n set #fired_x %x\n set #fired_y %y\n}\n");
    set("#zuma_enable", 1);
    tick();
    // Straight down from the gun, off the screen in a few ticks.
    click(512.0f, 760.0f);
    VySceneZuma::Figure* shot = scene->shot;
    ASSERT_NE(shot, nullptr);
    EXPECT_FLOAT_EQ(number("#fired"), 1.0f);
    EXPECT_FLOAT_EQ(number("#fired_x"), 512.0f);
    EXPECT_FLOAT_EQ(number("#fired_y"), 700.0f);
    EXPECT_EQ(shot->kindIndex, scene->currentKind);
    EXPECT_FALSE(place0->visible);
    const unsigned short down = sinCosIndex(0.0f);
    EXPECT_FLOAT_EQ(scene->velocityX, 40.0f * sinTable[down]);
    EXPECT_FLOAT_EQ(scene->velocityY, 40.0f * cosTable[down]);
    click(600.0f, 300.0f);
    EXPECT_EQ(scene->shot, shot);
    EXPECT_FLOAT_EQ(number("#fired"), 1.0f);
    // Off the screen: the shot goes and the bullets load again.
    for (int i = 0; i < 40 && scene->shot; i++)
        tick();
    EXPECT_EQ(scene->shot, nullptr);
    EXPECT_TRUE(place0->visible);
    click(100.0f, 700.0f);
    EXPECT_EQ(scene->shot, nullptr);
    EXPECT_FLOAT_EQ(number("#fired"), 1.0f);
}

TEST_F(BallChainTest, ZumaResetStartsAgainFromSetUp) {
    buildStraight();
    set("#zuma_enable", 1);
    tick(30);
    ASSERT_GT(scene->chainCount(), 0);
    run("call zuma_reset\n");
    EXPECT_FALSE(scene->started);
    EXPECT_EQ(scene->chainCount(), 0);
    EXPECT_EQ(scene->pathLength(), 0);
    tick();
    EXPECT_TRUE(scene->started);
    EXPECT_GT(scene->pathLength(), 900);
    tick(30);
    EXPECT_GT(scene->chainCount(), 0);
    // From an event, the reset waits for the tick's walk to end.
    define("fun onBallReachedEnd {\n call zuma_reset\n}\nfun first_ball_position {\n call zuma_reset\n}\n");
    tick();
    EXPECT_FALSE(scene->started);
    EXPECT_EQ(scene->chainCount(), 0);
}

// The game holds the scene's elements and its script's settings: when the content goes (a
// lazy scene left, a restarted scene) the game goes with it, and the reloaded content starts
// a new one.
TEST_F(BallChainTest, UnloadingTheContentEndsTheGameAndAReloadStartsAgain) {
    buildStraight();
    set("#zuma_enable", 1);
    tick(30);
    ASSERT_GT(scene->chainCount(), 0);
    scene->unloadContent();
    EXPECT_FALSE(scene->started);
    EXPECT_EQ(scene->chainCount(), 0);
    EXPECT_EQ(scene->pathLength(), 0);
    tick(3);
    EXPECT_FALSE(scene->started);

    controlPoints.clear();
    kindElements.clear();
    buildStraight();
    set("#zuma_enable", 1);
    tick(30);
    EXPECT_GT(scene->chainCount(), 0);
}

TEST_F(BallChainTest, SwapBulletsExchangesTheKindsUnlessAShotIsOut) {
    buildStraight();
    run("call swap_bullets\n");
    EXPECT_EQ(scene->currentKind, 1);
    EXPECT_EQ(scene->nextKind, 0);
    EXPECT_EQ(place0->imageElement, kindElements[1]);
    EXPECT_EQ(place1->imageElement, kindElements[0]);
    scene->shot = scene->makeBall(VySceneZuma::NORMAL, 1);
    run("call swap_bullets\n");
    EXPECT_EQ(scene->currentKind, 1);
}

TEST_F(BallChainTest, ABarrierStopsTheShotWithAFlashAndTheNextBulletLoads) {
    buildStraight();
    ESceneElement* wall = pictured("breakwater", 512, 500, 200, 40);
    wall->updateTransform();
    ESceneElement* flash = pictured("splash", 0, 0, 10, 10);
    setElement("#zuma_barrier_particle", flash);
    ESceneGroup* group = scene->groupPool.produce();
    group->init(scene, harness.intern("breakwaters"));
    group->members.append(wall);
    scene->scriptContext->findOrCreateVariable("#zuma_barriers")->value->setPointer(vtGroup, group);
    // Set-up takes the group: start again from it.
    run("call zuma_reset\n");
    tick();
    ASSERT_TRUE(scene->started);
    ASSERT_EQ(scene->barriers, group);
    set("#zuma_enable", 1);
    // Straight up from the gun at 40 a tick: the leading point (10 ahead of the centre) is
    // first inside the wall (y 480 to 520) at y 490, on the sixth tick after the shot.
    click(512.0f, 100.0f);
    ASSERT_NE(scene->shot, nullptr);
    EXPECT_FALSE(place0->visible);
    tick(5);
    ASSERT_NE(scene->shot, nullptr);
    EXPECT_FLOAT_EQ(scene->shot->y, 500.0f);
    tick();
    EXPECT_EQ(scene->shot, nullptr);
    EXPECT_TRUE(place0->visible);
    ASSERT_EQ(scene->dying.count(), 1);
    auto* splash = static_cast<VySceneZuma::Figure*>(scene->dying[0]);
    EXPECT_EQ(splash->element, flash);
    EXPECT_EQ(splash->life, 400 - 1);
    EXPECT_EQ(splash->animationTicks, 100 - 1);
    EXPECT_FLOAT_EQ(splash->x, 512.0f);
    EXPECT_FLOAT_EQ(splash->y, 500.0f);
}

// A scene 1280 wide shown 4:3: the screen is the middle 1024, from 128 on, and the scene's view
// takes that offset back out (its camera rests at the scene's middle). The pointer's clicks on an
// ignored region and a shot reaching a barrier are found where they are drawn.
TEST_F(BallChainTest, IgnoredRegionsAndBarriersHoldInASceneWiderThanTheScreen) {
    buildStraight();
    screenOffsetX = 128.0f;
    scene->camera = new VySceneCamera(scene);
    scene->camera->mapTranslationX = -128.0f;
    ESceneElement* zone = pictured("zone", 228, 700, 100, 100);
    ESceneElement* wall = pictured("breakwater", 512, 500, 60, 40);
    for (ESceneElement* element : {zone, wall})
        element->updateTransform();
    setElement("$zone", zone);
    run("set #click_ignore_region[0] $zone\n");
    ESceneGroup* group = scene->groupPool.produce();
    group->init(scene, harness.intern("breakwaters"));
    group->members.append(wall);
    scene->scriptContext->findOrCreateVariable("#zuma_barriers")->value->setPointer(vtGroup, group);
    run("call zuma_reset\n");
    tick();
    ASSERT_TRUE(scene->started);
    set("#zuma_enable", 1);

    click(228.0f, 700.0f);
    EXPECT_EQ(scene->shot, nullptr) << "a click on the ignored region fired";
    // Straight up into the wall (x 482 to 542): stopped there.
    click(512.0f, 100.0f);
    ASSERT_NE(scene->shot, nullptr);
    for (int i = 0; i < 10 && scene->shot; i++)
        tick();
    EXPECT_EQ(scene->shot, nullptr) << "the shot passed the barrier";
    EXPECT_TRUE(place0->visible);

    // The shot flies on over the scene's right margin and leaves only beyond it (1024 + 256 + 10).
    scene->velocityX = 0.0f;
    scene->velocityY = 0.0f;
    scene->shot = scene->makeBall(VySceneZuma::NORMAL, 0);
    scene->shot->setY(300.0f);
    for (const auto& [x, flying] : {std::pair{1290.0f, true}, std::pair{1291.0f, false}}) {
        scene->shot->setX(x);
        scene->stepShot();
        EXPECT_EQ(scene->shot != nullptr, flying) << x;
        if (!scene->shot)
            break;
    }
}
