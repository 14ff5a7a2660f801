#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "source/core/base/ERandom.h"
#include "source/core/engine/VyEngine.h"
#include "source/minigames/grid_match3/EEffect.h"
#include "tests/minigames/grid_match3/GridSceneFixture.h"
#include "tests/support/CountedPicture.h"
#include "tests/support/RecordedPicture.h"

using namespace NSMatch3;

namespace {

// An effect of a key that counts its steps and its finishes.
class CountingEffect : public EEffect {
public:
    CountingEffect(int key, EElement* target, int ticks, int* steps, int* finishes)
        : EEffect(key, target, ticks), m_steps(steps), m_finishes(finishes) {}
    void step() override { ++*m_steps; }
    void finish() override {
        ++*m_finishes;
        EEffect::finish();
    }

private:
    int* m_steps;
    int* m_finishes;
};

}  // namespace

TEST(GridNodes, TransformChainRoundTrips) {
    const struct {
        float angle, scaleX, scaleY, offsetX, offsetY;
    } boards[] = {{0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
                  {0.5f, 2.0f, 0.5f, 10.0f, -4.0f},
                  {-2.0f, 0.75f, 1.25f, -30.0f, 7.0f},
                  {std::numbers::pi_v<float>, 1.0f, 3.0f, 0.0f, 12.0f}};
    for (const auto& b : boards) {
        EElement board(NODE_BOARD), field(NODE_FIELD), figure(NODE_FIGURE);
        board.x = 300.0f;
        board.y = 200.0f;
        board.angle = b.angle;
        board.scaleX = b.scaleX;
        board.scaleY = b.scaleY;
        board.offsetX = b.offsetX;
        board.offsetY = b.offsetY;
        field.x = -40.0f;
        field.y = 25.0f;
        field.scaleX = field.scaleY = 1.1f;
        field.parentNode = &board;
        figure.x = 3.0f;
        figure.y = -2.0f;
        figure.angle = 0.3f;
        figure.parentNode = &field;
        for (const auto& point : {std::pair{0.0f, 0.0f}, std::pair{5.0f, -7.0f}, std::pair{-12.5f, 30.0f}}) {
            float x = point.first, y = point.second, scale = 1.0f, turn = 0.0f;
            figure.transformPoint(&x, &y, &scale, &turn);
            EXPECT_NEAR(turn, 0.3f + b.angle, 1e-5f);
            EXPECT_NEAR(scale, 1.1f * b.scaleX, 1e-5f);
            figure.inverseTransformPoint(&x, &y);
            EXPECT_NEAR(x, point.first, 1e-3f) << b.angle;
            EXPECT_NEAR(y, point.second, 1e-3f) << b.angle;
        }
        // A quad through the chain lands where its corners' points do.
        figure.width = 10.0f;
        figure.height = 6.0f;
        float quad[8];
        figure.worldQuad(quad);
        float x = 5.0f, y = 3.0f;
        figure.transformPoint(&x, &y, nullptr, nullptr);
        EXPECT_NEAR(quad[4], x, 1e-3f);
        EXPECT_NEAR(quad[5], y, 1e-3f);
    }
}

TEST(GridNodes, AnEffectOfNTicksStepsNTimesFinishesNextTickAndGoesOneLater) {
    EElement node(NODE_FIELD);
    int steps = 0, finishes = 0, callbacks = 0;
    auto* effect = new CountingEffect(7, &node, 3, &steps, &finishes);
    effect->finishCallback = [&] { ++callbacks; };
    for (int tick = 1; tick <= 3; tick++) {
        node.tick();
        EXPECT_EQ(steps, tick);
    }
    EXPECT_EQ(finishes, 0);
    node.tick();
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(node.nodeEffects.count(), 1);
    node.tick();
    EXPECT_EQ(node.nodeEffects.count(), 0);
}

TEST(GridNodes, AnEffectOfTheSameKeyEndsTheRunningOneAtOnce) {
    EElement node(NODE_FIELD);
    int steps = 0, firstFinishes = 0, secondFinishes = 0, otherFinishes = 0;
    new CountingEffect(1, &node, 50, &steps, &firstFinishes);
    new CountingEffect(2, &node, 50, &steps, &otherFinishes);
    node.tick();
    new CountingEffect(1, &node, 50, &steps, &secondFinishes);
    EXPECT_EQ(firstFinishes, 1);
    EXPECT_EQ(otherFinishes, 0);
    EXPECT_EQ(node.findEffect(1)->length, 50);
    node.tick();
    EXPECT_EQ(node.nodeEffects.count(), 2);
    EXPECT_EQ(secondFinishes, 0);
}

TEST(GridNodes, ImplodeScaleFollowsItsCurve) {
    EXPECT_NEAR(implodeScale(0.25f), 0.91f, 0.005f);
    EXPECT_NEAR(implodeScale(0.5f), 0.0f, 1e-5f);
    EXPECT_NEAR(implodeScale(0.0f), 0.0f, 1e-5f);
}

// ---- Effects on a board ----------------------------------------------------------------------------

TEST_F(GridSceneTest, ImplodeShrinksTheFigureThenTheBoardRemovesIt) {
    makeScene();
    mountLevel(m3test::levelFile({m3test::filledTable(3, 3)}));
    setUpAndStart();
    // The board has no move: no shuffle after 100 idle ticks while the implode runs.
    grid->disableLogicValue.setNumber(1.0f);
    ETable* b = board(0);
    EField* field = b->fieldAt(1, 1);
    EFigure* figure = field->figure;
    new EEffectImplode(field, b);
    tick(25);
    EXPECT_NEAR(figure->scaleX, implodeScale(25.0f / 99.0f), 1e-5f);
    EXPECT_TRUE(field->busy);
    tick(75);
    EXPECT_EQ(field->figure, figure);
    // Finished on the next tick: the field joins the destroyed list, which the same board tick
    // empties; the fall step of that tick lets the figure above fall in.
    EFigure* above = b->fieldAt(1, 0)->figure;
    tick();
    EXPECT_EQ(field->figure, above);
    EXPECT_TRUE(b->destroyedFields.isEmpty());
    EXPECT_LT(b->activeFigures.indexOf(figure), 0);
}

TEST_F(GridSceneTest, AMatchOfFourSlidesIntoItsFirstField) {
    makeScene();
    mountLevel(m3test::levelFile({m3test::filledTable(5, 1)}));
    setUpAndStart();
    ETable* b = board(0);
    EArray<EField*> matched(10);
    for (int c = 1; c <= 4; c++)
        matched.append(b->fieldAt(c, 0));
    EFigure* kept = b->fieldAt(1, 0)->figure;
    new EEffectMatch4(b->fieldAt(1, 0), matched, b);
    EXPECT_EQ(b->activeFigures[b->activeFigures.count() - 1], kept);
    tick(15);
    const float cell = 360.0f / 5.0f;
    EXPECT_NEAR(b->fieldAt(3, 0)->offsetX, -2.0f * cell * 15.0f / 30.0f, 1e-3f);
    EXPECT_NEAR(b->fieldAt(1, 0)->offsetX, 0.0f, 1e-5f);
    tick(15);
    EXPECT_NE(b->fieldAt(4, 0)->figure, nullptr);
    tick();  // finished: the others are destroyed, the first implodes
    EXPECT_EQ(b->fieldAt(3, 0)->offsetX, 0.0f);
    EXPECT_EQ(b->fieldAt(4, 0)->figure, nullptr);
    EXPECT_EQ(b->fieldAt(2, 0)->figure, nullptr);
    EXPECT_NE(b->fieldAt(1, 0)->findEffect(EFFECT_IMPLODE), nullptr);
    EXPECT_EQ(b->fieldAt(1, 0)->figure, kept);
    EXPECT_NE(b->fieldAt(0, 0)->figure, nullptr);
}

TEST_F(GridSceneTest, AWhirlOfOneSecondEndsWhereItStarted) {
    makeScene();
    mountLevel(m3test::levelFile({m3test::filledTable(3, 3)}));
    setUpAndStart();
    EFigure* figure = board(0)->fieldAt(2, 2)->figure;
    figure->spring = false;
    figure->x = 4.0f;
    figure->y = -3.0f;
    auto* whirl = new EEffectWhirl(figure, 20.0f, 1.0f);
    EXPECT_EQ(whirl->length, 100);
    EXPECT_EQ(std::fabs(whirl->radius), 20.0f);
    tick(50);
    EXPECT_NEAR(figure->x, 4.0f, 1e-3f);
    tick(50);
    EXPECT_NEAR(figure->x, 4.0f, 1e-3f);
    EXPECT_NEAR(figure->y, -3.0f, 1e-3f);
}

TEST_F(GridSceneTest, AHoveredFieldGrowsAPushedFigureSpringsBackAndFiguresTurnWithTheBoard) {
    makeScene();
    mountLevel(m3test::levelFile({m3test::filledTable(3, 3)}));
    setUpAndStart();
    grid->disableLogicValue.setNumber(1.0f);
    tick();
    ETable* b = board(0);
    // Hover: the field grows by a twentieth of its hover and lifts its figure by as much of its
    // height; the hover fades by a tenth a tick.
    EField* hovered = b->fieldAt(1, 1);
    hovered->hover = 1.0f;
    tick();
    EXPECT_FLOAT_EQ(hovered->scaleX, 1.05f);
    EXPECT_FLOAT_EQ(hovered->offsetY, -0.05f * hovered->height);
    EXPECT_FLOAT_EQ(hovered->hover, 0.9f);
    tick();
    EXPECT_FLOAT_EQ(hovered->scaleX, 1.045f);
    EXPECT_FLOAT_EQ(hovered->hover, 0.81f);
    // Spring: the figure moves by its velocity, which keeps nine tenths and is pulled back by a
    // tenth of the distance from the field's centre.
    EFigure* pushed = b->fieldAt(2, 2)->figure;
    pushed->velocityX = 10.0f;
    tick();
    EXPECT_FLOAT_EQ(pushed->x, 10.0f);
    EXPECT_FLOAT_EQ(pushed->velocityX, 8.0f);
    tick();
    EXPECT_FLOAT_EQ(pushed->x, 18.0f);
    EXPECT_FLOAT_EQ(pushed->velocityX, 5.4f);
    // A field's sleep time runs down by a hundredth of a second a tick, and keeps it busy; a
    // field at rest stops drawing its figure as entering.
    EField* sleeper = b->fieldAt(0, 2);
    sleeper->sleepTime.setNumber(0.05f);
    sleeper->entering = true;
    tick();
    EXPECT_NEAR(sleeper->sleepTime.payload.number, 0.04f, 1e-6f);
    EXPECT_TRUE(sleeper->busy);
    EXPECT_FALSE(sleeper->entering);
    // A board element turned by 90 degrees turns its figures' pictures by as much, the same way.
    boards[0]->angleValue.setNumber(90.0f);
    tick();
    EFigure* figure = b->fieldAt(0, 0)->figure;
    EXPECT_NEAR(figure->transform.angle.payload.number, 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(figure->angleValue.payload.number, 0.0f);
}

TEST_F(GridSceneTest, AChildFigureDrawsWithItsParentFiguresAlpha) {
    // A leaf hung on prototype 0: every figure of that kind carries a child figure of it.
    makeScene();
    ESceneElement* leaf = addGridElement("leaf", 900.0f, 100.0f, 10.0f, 10.0f);
    leaf->parent = prototypes[0];
    mountLevel(m3test::levelFile({m3test::filledTable(3, 3)}));
    setUpAndStart();
    tick();
    EFigure* figure = nullptr;
    for (EField* field : board(0)->fields) {
        if (field->figure && !field->figure->childFigures.isEmpty()) {
            figure = field->figure;
            break;
        }
    }
    ASSERT_NE(figure, nullptr);
    EFigure* child = figure->childFigures[0];
    // The child shows a picture that records the alpha it is drawn with.
    fixtures::RecordedPicture recorded(10);
    auto drawing = std::make_unique<VyEngine>();
    drawing->spriteBatch = &recorded.sprites;
    child->picture = &recorded.picture;
    figure->aValue.setNumber(0.5f);
    child->draw(0.8f);
    child->picture = nullptr;
    ASSERT_FALSE(recorded.graphic.alphas.empty());
    EXPECT_FLOAT_EQ(recorded.graphic.alphas.front(), 0.4f);
    EXPECT_FALSE(recorded.batch->quads.empty());
}

TEST_F(GridSceneTest, ABounceWobblesTheFieldAndSettlesIt) {
    // Fields of 90 x 120: the bounce lifts the figure by a share of the field's width.
    makeScene();
    mountLevel(m3test::levelFile({m3test::filledTable(4, 3)}));
    setUpAndStart();
    EField* field = board(0)->fieldAt(0, 0);
    EFigure* figure = field->figure;
    tick();
    const float restingY = figure->transform.absY.payload.number;
    new EEffectBounce(field, 0.0f, 2);
    tick(10);
    // The field's figure is placed while the bounce holds the field's scale and offset (the
    // field's hover sets them again after its figure).
    const float t = 10.0f / 100.0f;
    const float d = std::sin(2.0f * t * 2.0f * std::numbers::pi_v<float>) * 0.15f / std::exp(5.0f * t);
    EXPECT_NEAR(figure->transform.scaleX.payload.number, 1.0f + d, 1e-4f);
    EXPECT_NEAR(figure->transform.absY.payload.number - restingY, 90.0f * d * 0.5f * (1.0f + d), 1e-2f);
    EXPECT_FLOAT_EQ(figure->sxValue.payload.number, 1.0f);
    tick(92);  // 100 steps, the finish, then the deletion
    EXPECT_TRUE(field->nodeEffects.isEmpty());
    EXPECT_EQ(field->scaleX, 1.0f);
    EXPECT_EQ(field->offsetY, 0.0f);
}

// The prototypes hold their picture's textures (their scene is active). The figures copied from
// them have taken none: each takes its own share when first drawn and gives back only that when
// the board lets it go, so the prototypes' shares stay whole.
TEST_F(GridSceneTest, FiguresTakeAndGiveBackTheirOwnShareOfThePrototypesPicture) {
    makeScene();
    fixtures::CountedPicture counted;
    for (ESceneElement* prototype : prototypes) {
        prototype->picture = &counted;
        prototype->acquireResources();
    }
    ASSERT_EQ(counted.references, 5);
    mountLevel(m3test::levelFile({m3test::filledTable(3, 3)}));
    setUpAndStart();
    tick();
    int drawn = 0;
    for (EField* field : board(0)->fields) {
        if (field->figure && field->figure->picture == &counted) {
            field->figure->draw(1.0f);
            drawn++;
        }
    }
    ASSERT_GT(drawn, 0);
    EXPECT_EQ(counted.references, 5 + drawn);
    board(0)->clear();
    EXPECT_EQ(counted.references, 5);
    for (ESceneElement* prototype : prototypes) {
        prototype->releaseResources();
        prototype->picture = nullptr;
    }
    EXPECT_EQ(counted.references, 0);
}
