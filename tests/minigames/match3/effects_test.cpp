// The timed figure effects step by step: moves, shakes, the landing bounce, implode and expand,
// the conflict rule and follow-ups, removal while the list is walked, and the board-wide
// thunderbolt and table shake, which step once per drawn frame.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "tests/minigames/match3/Match3Fixture.h"
#include "tests/support/QuadRecordingElement.h"

namespace {

using Figure = VyScenesMatch3::Figure;

class Match3EffectTest : public Match3Test {
protected:
    void SetUp() override {
        Match3Board board;
        board.figures = {"0"};
        configure(board);
        ASSERT_TRUE(scene->configured);
        figure = figureAt(0, 0);
        ASSERT_NE(figure, nullptr);
        figure->effects.clear();
        figure->x = 0.0f;
        figure->y = 0.0f;
        figure->moving = false;
    }
    // Steps the figure's list once, as the cell walk does.
    void step() { scene->stepFigureEffects(figure); }
    Figure* figure = nullptr;
};

TEST_F(Match3EffectTest, AMoveOf100AtSpeed20TakesFiveStepsAndIsLimitedTo15) {
    auto* move = new VyScenesMatch3::EffectMove(scene, figure, 100.0f, 0.0f, 20.0f);
    scene->addEffect(figure, move);
    const float expected[5] = {20, 40, 60, 80, 100};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(figure->effects.count, 1) << i;
        step();
        EXPECT_FLOAT_EQ(figure->x, expected[i]) << i;
    }
    EXPECT_EQ(figure->effects.count, 0);
    EXPECT_FALSE(figure->moving);
    EXPECT_TRUE(figure->landed);

    // A target that runs away from the figure: the limit of 3 x 100 / 20 steps ends the chase.
    figure->x = 0.0f;
    auto* limited = new VyScenesMatch3::EffectMove(scene, figure, 100.0f, 0.0f, 20.0f);
    scene->addEffect(figure, limited);
    step();
    EXPECT_EQ(limited->stepLimit, 15);
    for (int i = 1; i < 15; i++) {
        limited->targetX += 20.0f;
        step();
    }
    EXPECT_EQ(figure->effects.count, 1);
    EXPECT_FLOAT_EQ(figure->x, 300.0f);
    step();
    EXPECT_EQ(figure->effects.count, 0);
    EXPECT_FLOAT_EQ(figure->x, 380.0f);
}

TEST_F(Match3EffectTest, ShakesSwingAndEndWhereTheyStarted) {
    struct Case {
        int amplitude;
        std::vector<int> swings;  // steps per run, signed by direction
    };
    const Case cases[] = {{5, {6, -10, 9, -8, 7, -6, 5, -4, 3, -2}}, {2, {3, -4, 3, -2}}};
    for (const Case& c : cases) {
        figure->x = 0.0f;
        scene->addEffect(figure, new VyScenesMatch3::EffectShake(scene, figure, c.amplitude));
        const float size = 10.0f / float(c.amplitude);
        float expected = 0.0f;
        for (int swing : c.swings) {
            for (int i = 0; i < std::abs(swing); i++) {
                step();
                expected += swing > 0 ? size : -size;
                ASSERT_NEAR(figure->x, expected, 1e-4) << c.amplitude;
            }
            step();  // the turn
        }
        EXPECT_EQ(figure->effects.count, 0) << c.amplitude;
        EXPECT_NEAR(figure->x, 0.0f, 1e-4) << c.amplitude;
    }
    // A shake of no amplitude is over at once, without moving.
    for (int amplitude : {0, -3}) {
        scene->addEffect(figure, new VyScenesMatch3::EffectShake(scene, figure, amplitude));
        step();
        EXPECT_EQ(figure->effects.count, 0);
        EXPECT_NEAR(figure->x, 0.0f, 1e-4);
    }
}

TEST_F(Match3EffectTest, APingPongOf15At15SettlesOnItsBaseAfterItsThirdPeak) {
    figure->y = 100.0f;
    scene->addEffect(figure, new VyScenesMatch3::EffectPingPong(scene, figure, 15.0f, 15.0f));
    step();
    EXPECT_FLOAT_EQ(figure->y, 85.0f);
    int peaks = 1;
    float last = figure->y;
    bool rising = true;
    int steps = 1;
    while (figure->effects.count > 0 && steps < 200) {
        step();
        steps++;
        if (figure->y < last && !rising) {
            rising = true;
            peaks++;
        } else if (figure->y > last) {
            rising = false;
        }
        last = figure->y;
    }
    EXPECT_EQ(peaks, 3);
    EXPECT_FLOAT_EQ(figure->y, 100.0f);
    EXPECT_LT(steps, 200);

    // A moving figure ends its bounce at once.
    figure->moving = true;
    scene->addEffect(figure, new VyScenesMatch3::EffectPingPong(scene, figure, 15.0f, 15.0f));
    step();
    EXPECT_EQ(figure->effects.count, 0);
    EXPECT_FLOAT_EQ(figure->y, 100.0f);
}

// The bounce's height and speed are the script's: a climb too slow to reach its top turns at its
// peak (one whose speed runs out right at the top, as 4 + 3 + 2 + 1 up to 10 does, too), and a
// bounce without a speed above 0 or of no real size is over at once, so that no figure keeps a
// bounce for ever (a figure with an effect gets no hover and no hint shake).
TEST_F(Match3EffectTest, EveryLandingBounceSettlesOnItsBase) {
    const float nan = std::nanf("");
    const float huge = 1e30f;
    const struct {
        float height, speed;
        int most;  // steps it may take
    } cases[] = {{7, 3, 20},       {1000, 3, 2000},
                 {huge, 15, 2000}, {15, 0, 1},
                 {15, -2, 1},      {nan, 15, 1},
                 {15, nan, 1},     {10, 4, 20},
                 {55, 10, 200},    {15, std::numeric_limits<float>::infinity(), 1}};
    for (const auto& c : cases) {
        figure->effects.clear();
        figure->y = 100.0f;
        scene->addEffect(figure, new VyScenesMatch3::EffectPingPong(scene, figure, c.height, c.speed));
        int steps = 0;
        while (figure->effects.count > 0 && steps < 5000) {
            step();
            steps++;
        }
        EXPECT_LE(steps, c.most) << c.height << " " << c.speed;
        EXPECT_FLOAT_EQ(figure->y, 100.0f) << c.height << " " << c.speed;
    }
}

TEST_F(Match3EffectTest, ImplodeAndExpandScaleUntilTheyReachTheirEnds) {
    scene->addEffect(figure, new VyScenesMatch3::EffectImplode(scene, figure, 0.25f));
    int steps = 0;
    while (figure->effects.count > 0 && steps < 100) {
        step();
        steps++;
    }
    // 1.0 -> 0.75 -> 0.5 -> 0.25 -> 0.0, then a step that finds nothing above 0.1.
    EXPECT_EQ(steps, 5);
    EXPECT_FLOAT_EQ(figure->scaleX, 0.0f);
    scene->addEffect(figure, new VyScenesMatch3::EffectExpand(scene, figure, 1.2f, 0.5f));
    // 0.5, 1.0, 1.2, then a step that changes nothing.
    for (int i = 0; i < 3; i++)
        step();
    EXPECT_FLOAT_EQ(figure->scaleX, 1.2f);
    EXPECT_EQ(figure->effects.count, 1);
    step();
    EXPECT_EQ(figure->effects.count, 0);
    scene->addEffect(figure, new VyScenesMatch3::EffectExpand(scene, figure, 1.0f, -0.15f));
    step();
    step();
    EXPECT_FLOAT_EQ(figure->scaleY, 1.0f);
    step();
    EXPECT_EQ(figure->effects.count, 0);
}

TEST_F(Match3EffectTest, ANewMoveEndsARunningImplodeWhoseFollowUpStartsOnce) {
    auto* implode = new VyScenesMatch3::EffectImplode(scene, figure, 0.01f);
    auto* shake = implode->then(new VyScenesMatch3::EffectShake(scene, figure, 2));
    scene->addEffect(figure, implode);
    step();
    scene->addEffect(figure, new VyScenesMatch3::EffectMove(scene, figure, 0.0f, 200.0f, 20.0f));
    EXPECT_TRUE(implode->done);
    step();
    // The implode finished and started its shake behind the move.
    ASSERT_EQ(figure->effects.count, 2);
    EXPECT_EQ(figure->effects.last, shake);

    // Finishing again starts nothing more.
    auto* again = new VyScenesMatch3::EffectTimer(scene, figure);
    auto* follow = again->then(new VyScenesMatch3::EffectShake(scene, figure, 1));
    scene->addEffect(figure, again);
    const int before = figure->effects.count;
    again->finish();
    again->finish();
    EXPECT_EQ(figure->effects.count, before + 1);
    EXPECT_EQ(figure->effects.last, follow);
}

// "onDestroyed" fires as a figure changes its kind; a change the script asks for in it, on the
// same figure, is stepped at the figure's next walk, not in the walk that fired the event, where
// a script answering every change with another would never let the tick end.
TEST_F(Match3EffectTest, AChangeAskedForInsideTheFiguresOwnEventWaitsForItsNextWalk) {
    run("set #n 0\n");
    define(
        "fun onDestroyed %type %kind %x %y %column %row {\n add #n 1\n if #n < 50 {\n"
        " call match3_changeFigure 2 0 %column %row\n }\n}\n");
    scene->addEffect(figure, new VyScenesMatch3::EffectChangeFigure(scene, figure, 1));
    step();
    EXPECT_EQ(number("#n"), 1.0f);
    EXPECT_EQ(figure->color, 1);
    EXPECT_EQ(figure->effects.count, 1);
    step();
    EXPECT_EQ(number("#n"), 2.0f);
    EXPECT_EQ(figure->color, 2);
}

TEST_F(Match3EffectTest, ARemovalFreesTheRecordOnlyOnceTheWalkOfItsListHasEnded) {
    define("fun onDestroyed {\n add #destroyed 1\n}\n");
    run("set #destroyed 0\n");
    auto* remove = new VyScenesMatch3::EffectRemoveFigure(scene, figure);
    scene->addEffect(figure, remove);
    // Effects behind the removal in the same list: the walk goes on through them.
    scene->addEffect(figure, new VyScenesMatch3::EffectShake(scene, figure, 3));
    scene->addEffect(figure, new VyScenesMatch3::EffectTimer(scene, figure));
    step();
    EXPECT_TRUE(figure->free);
    EXPECT_EQ(figure->effects.count, 0);
    EXPECT_EQ(figureAt(0, 0), nullptr);
    EXPECT_EQ(number("#destroyed"), 1.0f);
    // The freed record is taken by the next figure.
    EXPECT_EQ(scene->newFigure(1), figure);
}

TEST_F(Match3EffectTest, ChangingToASpecialKindShakesTheTableOncePerTickAndExtendsARunningShake) {
    Match3Board board;
    board.figures = {"0"};
    board.kinds = {{0, 0, 1}, {0, 16, 0}};
    scene->freeBoard();
    configure(board);
    figure = figureAt(0, 0);
    ASSERT_NE(figure, nullptr);
    // The change ends a destruction and a landing that were under way.
    figure->destroying = true;
    figure->landed = true;
    scene->addEffect(figure, new VyScenesMatch3::EffectChangeFigure(scene, figure, 1));
    scene->stepFigureEffects(figure);
    EXPECT_EQ(figure->type, 16);
    EXPECT_FALSE(figure->destroying);
    EXPECT_FALSE(figure->landed);
    ASSERT_NE(scene->tableShake, nullptr);
    scene->addEffect(figure, new VyScenesMatch3::EffectChangeFigure(scene, figure, 1));
    scene->stepFigureEffects(figure);
    EXPECT_EQ(static_cast<VyScenesMatch3::EffectShakeTable*>(scene->tableShake)->counts, 75);

    // Frames without ticks change the table once; the table returns after its counts.
    scene->stepSceneEffects();
    const float movedX = table->xValue.payload.number;
    const float movedY = table->yValue.payload.number;
    EXPECT_NE(std::hypot(movedX - 300.0f, movedY - 300.0f), 0.0f);
    EXPECT_NEAR(std::hypot(movedX - 300.0f, movedY - 300.0f), 2.0f, 0.01f);  // 400 / 150
    scene->stepSceneEffects();
    EXPECT_FLOAT_EQ(table->xValue.payload.number, movedX);
    for (int i = 0; i < 200 && scene->tableShake; i++) {
        scene->tickCounter++;
        scene->stepSceneEffects();
    }
    EXPECT_EQ(scene->tableShake, nullptr);
    EXPECT_FLOAT_EQ(table->xValue.payload.number, 300.0f);
    EXPECT_FLOAT_EQ(table->yValue.payload.number, 300.0f);
}

// Only moves, implodes, expands and landing bounces end the effects already on the figure; the
// new effect is the last in the list and runs on.
TEST_F(Match3EffectTest, OnlyMovesImplodesExpandsAndBouncesEndTheFiguresOtherEffects) {
    struct Case {
        const char* what;
        VyScenesMatch3::Effect* (*make)(VyScenesMatch3*, Figure*);
        bool endsOthers;
    };
    using Effect = VyScenesMatch3::Effect;
    const Case cases[] = {
        {"move",
         [](VyScenesMatch3* s, Figure* f) -> Effect* { return new VyScenesMatch3::EffectMove(s, f, 0, 90, 20); }, true},
        {"implode",
         [](VyScenesMatch3* s, Figure* f) -> Effect* { return new VyScenesMatch3::EffectImplode(s, f, 0.05f); }, true},
        {"expand",
         [](VyScenesMatch3* s, Figure* f) -> Effect* { return new VyScenesMatch3::EffectExpand(s, f, 1, 0.05f); },
         true},
        {"bounce",
         [](VyScenesMatch3* s, Figure* f) -> Effect* { return new VyScenesMatch3::EffectPingPong(s, f, 15, 15); },
         true},
        {"shake", [](VyScenesMatch3* s, Figure* f) -> Effect* { return new VyScenesMatch3::EffectShake(s, f, 5); },
         false},
        {"timer", [](VyScenesMatch3* s, Figure* f) -> Effect* { return new VyScenesMatch3::EffectTimer(s, f); }, false},
        {"change",
         [](VyScenesMatch3* s, Figure* f) -> Effect* { return new VyScenesMatch3::EffectChangeFigure(s, f, 1); },
         false},
    };
    for (const Case& c : cases) {
        figure->effects.clear();
        figure->moving = false;
        Effect* earlier = scene->addEffect(figure, new VyScenesMatch3::EffectTimer(scene, figure));
        Effect* added = scene->addEffect(figure, c.make(scene, figure));
        EXPECT_EQ(earlier->done, c.endsOthers) << c.what;
        EXPECT_FALSE(added->done) << c.what;
    }
    figure->effects.clear();
}

// A bomb shows the explosion on its figure and, for its first 100 steps, destroys whatever comes
// to rest beside it; then its figure waits and goes.
TEST_F(Match3EffectTest, ABombClearsItsNeighboursForAHundredStepsThenItsFigureGoes) {
    Match3Board board;
    board.figures = {"000", "040", "000"};
    board.kinds.push_back({8, 0x20, 0});
    board.extra = "set #mg_match3Properties.effectExplosion 1\n";
    scene->freeBoard();
    configure(board);
    Figure* bomb = figureAt(1, 1);
    ASSERT_NE(bomb, nullptr);
    bomb->effects.clear();
    scene->addEffect(bomb, new VyScenesMatch3::EffectBomb(scene, bomb, bomb->cell));
    const int exploded = scene->tickCounter;
    scene->stepFigureEffects(bomb);
    EXPECT_EQ(bomb->drawLayer, 2);
    EXPECT_EQ(bomb->layers[VyScenesMatch3::EXTRA_LAYER].lifetime, 50);
    for (int column = 0; column < 3; column++) {
        for (int row = 0; row < 3; row++) {
            if (column == 1 && row == 1)
                continue;
            EXPECT_TRUE(figureAt(column, row)->destroying) << column << "," << row;
        }
    }
    EXPECT_FALSE(bomb->destroying);

    auto arrive = [&] {
        scene->freeFigure(figureAt(0, 0));
        Figure* newcomer = scene->newFigure(0);
        scene->placeOnCell(newcomer, scene->cellAt(0, 0));
        return newcomer;
    };
    for (int i = 1; i < 99; i++)
        scene->stepFigureEffects(bomb);
    Figure* late = arrive();
    scene->stepFigureEffects(bomb);
    EXPECT_TRUE(late->destroying);
    ASSERT_NE(bomb->effects.first, nullptr);
    EXPECT_EQ(bomb->effects.first->kind, VyScenesMatch3::EFFECT_TIMER);
    Figure* after = arrive();
    scene->stepFigureEffects(bomb);
    EXPECT_FALSE(after->destroying);

    // The figure waits until 100 ticks after the explosion, then goes.
    scene->tickCounter = exploded + 99;
    scene->stepFigureEffects(bomb);
    ASSERT_NE(bomb->effects.first, nullptr);
    EXPECT_EQ(bomb->effects.first->kind, VyScenesMatch3::EFFECT_TIMER);
    scene->tickCounter = exploded + 100;
    scene->stepFigureEffects(bomb);
    scene->stepFigureEffects(bomb);
    EXPECT_TRUE(bomb->free);
    EXPECT_EQ(figureAt(1, 1), nullptr);
}

// A picture element that records the quads the board draws with it.
using RecordingPicture = QuadRecordingElement;

// The pictures outlive the scene (a base class is destroyed after the fixture).
struct Match3Pictures {
    RecordingPicture figurePicture;
    RecordingPicture explosionPicture;
    VySceneImage image;
};

class Match3DrawTest : public Match3Pictures, public Match3Test {
protected:
    Match3DrawTest() {
        for (auto [element, name] :
             {std::pair{&figurePicture, "$figure_picture"}, std::pair{&explosionPicture, "$explosion_picture"}}) {
            element->init(scene, name + 1);
            element->baseWidth = 40;
            element->baseHeight = 40;
            element->picture = &image;
            scene->scriptContext->findOrCreateVariable(name)->value->setPointer(vtElement, element);
        }
    }
};

// A thunderbolt's beam shows for 200 milliseconds; at its end the implode that follows goes to the
// figure standing on the thunderbolt's cell by then, which may have come there meanwhile.
TEST_F(Match3DrawTest, AThunderboltsImplodeGoesToTheFigureOnItsCellWhenTheBeamEnds) {
    Match3Board board;
    board.figures = {"04"};
    board.kinds.push_back({10, VyScenesMatch3::THUNDERBOLT, 0});
    board.extra = "set #mg_match3Properties.effectThunderbolt 0\nset #k0.background $figure_picture\n";
    configure(board);
    ASSERT_TRUE(scene->configured);
    Figure* bolt = figureAt(1, 0);
    ASSERT_NE(bolt, nullptr);
    scene->destroyFigure(bolt, false, 0);
    ASSERT_EQ(scene->sceneEffects.count, 1);
    auto* beam = static_cast<VyScenesMatch3::EffectThunderbolt*>(scene->sceneEffects.first);
    EXPECT_TRUE(figureAt(0, 0)->destroying);
    EXPECT_TRUE(scene->thunderboltFigure->layers[VyScenesMatch3::BACKGROUND_LAYER].visible);
    const int before = getMilliseconds();
    scene->stepSceneEffects();
    const int after = getMilliseconds();
    EXPECT_GE(beam->endTime, before + 200);
    EXPECT_LE(beam->endTime, after + 200);
    // The beam over each of its three reaches (none upwards from the top row).
    EXPECT_EQ(figurePicture.quads.size(), 3u);
    EXPECT_FALSE(beam->done);

    Figure* newcomer = scene->newFigure(2);
    scene->freeFigure(bolt);
    scene->placeOnCell(newcomer, scene->cellAt(1, 0));
    beam->endTime = getMilliseconds();
    scene->stepSceneEffects();
    EXPECT_TRUE(beam->done);
    EXPECT_EQ(beam->target, newcomer);
    EXPECT_FALSE(scene->thunderboltFigure->layers[VyScenesMatch3::BACKGROUND_LAYER].visible);
    scene->stepSceneEffects();
    EXPECT_EQ(scene->sceneEffects.count, 0);
    ASSERT_NE(newcomer->effects.last, nullptr);
    EXPECT_EQ(newcomer->effects.last->kind, VyScenesMatch3::EFFECT_IMPLODE);
}

// Figures are drawn draw layer by draw layer, whatever their place on the board, and a picture
// shown for a number of updates is drawn one update fewer: at the last it hides.
TEST_F(Match3DrawTest, FiguresAreDrawnLayerByLayerAndAPictureWithALifetimeHidesWhenItEnds) {
    Match3Board board;
    board.figures = {"00"};
    board.extra = "set #k0.background $figure_picture\nset #k1.background $explosion_picture\n";
    configure(board);
    ASSERT_TRUE(scene->configured);
    Figure* left = figureAt(0, 0);
    Figure* right = figureAt(1, 0);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    for (const auto& [leftLayer, rightLayer] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{3, 1}}) {
        left->drawLayer = leftLayer;
        right->drawLayer = rightLayer;
        figurePicture.quads.clear();
        scene->drawFigures(1.0f);
        ASSERT_EQ(figurePicture.quads.size(), 2u);
        // The figure on the lower draw layer first.
        const bool leftFirst = figurePicture.quads[0][0] < figurePicture.quads[1][0];
        EXPECT_EQ(leftFirst, leftLayer < rightLayer) << leftLayer << " " << rightLayer;
    }

    left->layers[VyScenesMatch3::EXTRA_LAYER].show(&explosionPicture, 50, 0);
    for (int frame = 0; frame < 60; frame++)
        scene->drawFigures(1.0f);
    EXPECT_EQ(explosionPicture.quads.size(), 49u);
    EXPECT_FALSE(left->layers[VyScenesMatch3::EXTRA_LAYER].visible);
    EXPECT_EQ(figurePicture.quads.size(), 2u + 120u);
}

}  // namespace
