// The effects that take a picture apart, tick by tick: sand (its duration, the rows it lets go
// and those it still draws), the black hole (at once over without time; its grid pulled in)
// and the explosion (a single piece at the centre, pieces without life, the settings).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "platform/game/KRandom.h"
#include "source/SceneObjects/effects/VyEffectPieces.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "tests/SceneObjects/EffectTestSupport.h"
#include "tests/support/RecordingGraphic.h"

namespace {

class EffectPieces : public EffectTest {
protected:
    EffectPieces() {
        texture.picture = &graphic;
        texture.width = 60;
        texture.height = 120;
        picture.texture = &texture;
        picture.columns = 1;
        picture.rows = 1;
        engine = std::make_unique<VyEngine>();
        setSpriteBatchFactory([]() -> KBatch* { return made() = new fixtures::RecordingBatch; });
        sprites.createSpriteBatch();
        setSpriteBatchFactory(nullptr);
        engine->spriteBatch = &sprites;
    }
    ~EffectPieces() override {
        for (ESceneElement* element : harness.scene()->elements) {
            element->deleteEffects();
            if (element->picture == &picture)
                element->picture = nullptr;
        }
        texture.picture = nullptr;
    }
    static fixtures::RecordingBatch*& made() {
        static fixtures::RecordingBatch* batch = nullptr;
        return batch;
    }
    // A 60 x 120 element centred at (100, 200) showing the picture.
    ESceneElement* pictured(const char* name) {
        ESceneElement* element = add(name, 100.0f, 200.0f);
        element->picture = &picture;
        element->baseWidth = 60.0f;
        element->baseHeight = 120.0f;
        element->updateTransform();
        return element;
    }
    // Quads the effect's draw sends to the batch.
    std::size_t quadsDrawn(VyEffect* effect) {
        made()->quads.clear();
        effect->draw(1.0f);
        return made()->quads.size();
    }

    fixtures::RecordingGraphic graphic;
    VyTexture texture;
    VySceneImage picture;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
};

}  // namespace

TEST_F(EffectPieces, SandLastsAtLeastASecondAndLetsARowGoEveryFiveTicks) {
    ESceneElement* seaweed = pictured("seaweed");
    // Below a second, or no number of seconds at all, lasts the least second.
    for (float seconds : {0.5f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        auto* short_ = new VyEffectSand(seaweed, 3, 4, seconds);
        EXPECT_EQ(short_->duration, 100u) << seconds;
        EXPECT_EQ(short_->tickCount, 1u);  // one step at once
        EXPECT_TRUE(short_->drawsElement);
        delete short_;
    }

    auto* none = new VyEffectSand(seaweed, 0, 0, 1.0f);
    EXPECT_EQ(none->columns, 1);
    EXPECT_EQ(none->rows, 1);
    EXPECT_FLOAT_EQ(none->sourceCellWidth, 60.0f);
    EXPECT_FLOAT_EQ(none->sourceCellHeight, 120.0f);
    delete none;

    auto* sand = new VyEffectSand(seaweed, 2, 60, 3.0f);
    sand->attach(nullptr);
    EXPECT_EQ(sand->duration, 300u);
    std::size_t mostDrawn = 0;
    int releasedAt294 = 0;
    while (sand->tickCount < 295) {
        tick();
        if (sand->tickCount == 294)
            releasedAt294 = sand->releasedRows;
        mostDrawn = std::max(mostDrawn, quadsDrawn(sand));
    }
    EXPECT_EQ(releasedAt294, 59);
    EXPECT_EQ(sand->releasedRows, 60);
    // All let go: the 30 newest rows of 2 cells, without the rest of the picture.
    EXPECT_EQ(quadsDrawn(sand), 60u);
    EXPECT_EQ(mostDrawn, 61u);
    // Loose cells fall, faster by a thirtieth every tick: a cell of the first row has been
    // falling for most of the effect.
    EXPECT_GT(sand->cells[0].y, 140.0f);
    const float fallingTicks = std::log(sand->cells[0].speed) / std::log(1.0333333f);
    EXPECT_NEAR(fallingTicks, std::round(fallingTicks), 1e-2f);
    EXPECT_GT(fallingTicks, 200.0f);
}

TEST_F(EffectPieces, SandWithoutALoadedPictureIsOverAtOnce) {
    ESceneElement* bare = add("bare");
    auto* sand = new VyEffectSand(bare, 2, 2, 1.0f);
    EXPECT_TRUE(sand->finished);
    EXPECT_FALSE(sand->drawsElement);
    delete sand;
}

TEST_F(EffectPieces, BlackHoleOfNoTimeEndsAtOnceAndPullsItsGridIn) {
    ESceneElement* bottle = pictured("bottle");
    auto* instant = new VyEffectBlackHole(bottle, 300.0f, 300.0f, 0.0f);
    instant->attach(nullptr);
    EXPECT_TRUE(instant->finished);
    tick();
    EXPECT_EQ(bottle->currentEffect, nullptr);
    EXPECT_EQ(bottle->effects.count(), 0);

    auto* hole = new VyEffectBlackHole(bottle, 300.0f, 300.0f, 1.0f);
    hole->attach(nullptr);
    // The grid starts on the picture: its corners are the element's corners.
    EXPECT_FLOAT_EQ(hole->grid[0][0], 70.0f);
    EXPECT_FLOAT_EQ(hole->grid[0][1], 140.0f);
    EXPECT_FLOAT_EQ(hole->grid[120][0], 130.0f);
    EXPECT_FLOAT_EQ(hole->grid[120][1], 260.0f);
    auto distance = [&](int point) { return std::hypot(hole->grid[point][0] - 300.0f, hole->grid[point][1] - 300.0f); };
    float before = distance(0);
    for (int t = 0; t < 99; ++t) {
        tick();
        ASSERT_TRUE(std::isfinite(hole->grid[0][0]));
    }
    EXPECT_LT(distance(0), before * 0.2f);
    EXPECT_EQ(quadsDrawn(hole), 100u);
}

TEST_F(EffectPieces, ExplodeOfOnePieceAtTheCentreStaysPut) {
    ESceneElement* crate = pictured("crate");
    VyExplodeSettings settings;
    settings.parts = 1;
    auto* explode = new VyEffectExplode(crate, settings, 1.0f);
    explode->attach(nullptr);
    ASSERT_EQ(explode->pieces.size(), 1u);
    const VyEffectExplode::Piece& piece = explode->pieces[0];
    EXPECT_FLOAT_EQ(piece.place.width.payload.number, 60.0f);
    EXPECT_FLOAT_EQ(piece.velocityX, 0.0f);
    EXPECT_FLOAT_EQ(piece.velocityY, 0.0f);
    tick(10);
    EXPECT_FLOAT_EQ(explode->pieces[0].place.absX.payload.number, 100.0f);
    EXPECT_FLOAT_EQ(explode->pieces[0].place.absY.payload.number, 200.0f);

    // With gravity it falls; a piece off the centre flies away from it.
    settings.gravityY = 1;
    settings.parts = 2;
    auto* falling = new VyExplodeSettings(settings);
    auto* burst = new VyEffectExplode(crate, *falling, 1.0f);
    delete falling;
    ASSERT_EQ(burst->pieces.size(), 4u);
    for (const VyEffectExplode::Piece& p : burst->pieces) {
        const float dx = p.place.absX.payload.number - 100.0f, dy = p.place.absY.payload.number - 200.0f;
        EXPECT_GT(p.velocityX * dx + p.velocityY * dy, 0.0f);
    }
    delete burst;
}

TEST_F(EffectPieces, ExplodePiecesWithoutLifeVanishAtTheFirstDraw) {
    ESceneElement* crate = pictured("crate");
    VyExplodeSettings settings;
    settings.parts = 3;
    // No time: every random life is 0.
    auto* explode = new VyEffectExplode(crate, settings, 0.0f);
    ASSERT_EQ(explode->pieces.size(), 9u);
    EXPECT_EQ(quadsDrawn(explode), 9u);
    EXPECT_TRUE(explode->pieces.empty());
    EXPECT_EQ(quadsDrawn(explode), 0u);
    delete explode;
}

// A piece tick by tick: the velocity taken down by the air friction, gravity only after its
// delay, the turn, the size going towards the end scale, and the fade over the last fifth of
// its life.
TEST_F(EffectPieces, ExplodePieceMovesTurnsShrinksAndFades) {
    seedRandom(4242);
    ESceneElement* crate = pictured("crate");
    VyExplodeSettings settings;
    settings.parts = 1;
    settings.offsetX = -10;  // the centre 10 to the left: the piece flies to the right
    settings.angleOffset = 0;
    settings.speedMin = settings.speedMax = 2;
    settings.airFrictionMin = settings.airFrictionMax = 2;
    settings.rotationMin = settings.rotationMax = 3;
    settings.scaleXMin = settings.scaleXMax = 0.5f;
    settings.scaleYMin = settings.scaleYMax = 0.25f;
    settings.gravityY = 1;
    settings.delayGravity = 2;
    auto* explode = new VyEffectExplode(crate, settings, 1.0f);
    explode->attach(nullptr);
    ASSERT_EQ(explode->pieces.size(), 1u);
    EXPECT_FLOAT_EQ(explode->pieces[0].velocityX, 2.0f);
    EXPECT_NEAR(explode->pieces[0].velocityY, 0.0f, 1e-6f);
    // x: 1 + 0.5 + 0.25 (halved each tick); y: gravity from the third tick, then halved.
    tick(3);
    const VyEffectExplode::Piece& piece = explode->pieces[0];
    EXPECT_NEAR(piece.place.absX.payload.number, 101.75f, 1e-4f);
    EXPECT_NEAR(piece.place.absY.payload.number, 200.5f, 1e-4f);
    EXPECT_FLOAT_EQ(piece.place.angle.payload.number, 9.0f);
    EXPECT_NEAR(piece.place.width.payload.number, (0.03f * (0.5f - 1.0f) + 1.0f) * 60.0f, 1e-3f);
    EXPECT_NEAR(piece.place.height.payload.number, (0.03f * (0.25f - 1.0f) + 1.0f) * 120.0f, 1e-3f);
    // Drawn opaque until four fifths of its life, then fading to nothing at its end.
    const float life = piece.life;
    ASSERT_GT(life, 10.0f);
    const float t = std::floor(0.9f * life);
    tick(int(t) - 3);
    ASSERT_EQ(quadsDrawn(explode), 1u);
    EXPECT_NEAR(graphic.blitColor[3], 1.0f - (t - 0.8f * life) / (0.2f * life), 1e-4f);
}

// A script sizes the grids: however fine it asks for them, sand keeps at most SAND_GRID_LIMIT
// columns and rows and an explosion EXPLODE_PARTS_LIMIT parts a side (a million columns asked
// for terabytes of cells, and endless parts never ended the loop that makes the pieces).
TEST_F(EffectPieces, GridsAsFineAsAScriptAsksAreBounded) {
    ESceneElement* crate = pictured("crate");
    auto* sand = new VyEffectSand(crate, 1000000, 1000000, 1.0f);
    EXPECT_EQ(sand->columns, SAND_GRID_LIMIT);
    EXPECT_EQ(sand->rows, SAND_GRID_LIMIT);
    EXPECT_EQ(sand->cells.size(), std::size_t(SAND_GRID_LIMIT) * SAND_GRID_LIMIT);
    EXPECT_FLOAT_EQ(sand->sourceCellWidth, 60.0f / SAND_GRID_LIMIT);
    delete sand;

    VyExplodeSettings settings;
    for (const float parts : {1.0e5f, INFINITY}) {
        settings.parts = parts;
        auto* explode = new VyEffectExplode(crate, settings, 1.0f);
        EXPECT_EQ(explode->pieces.size(), std::size_t(EXPLODE_PARTS_LIMIT * EXPLODE_PARTS_LIMIT)) << parts;
        delete explode;
    }
}

TEST_F(EffectPieces, GhostCopiesDrawThroughTheMeshWarp) {
    ESceneElement* lamp = pictured("lamp");
    VyEffectGhost* ghost = VyEffectGhost::create(lamp, GHOST_OUT, false, 1.0f);
    ASSERT_NE(ghost, nullptr);
    ghost->attach(nullptr);
    ASSERT_NE(ghost->copyOne, nullptr);
    tick(30);
    // The copy rippling round the element is a 10 x 10 grid of quads; the element one quad.
    ESceneElement* copy = ghost->copyOne;
    copy->aValue.setNumber(1.0f);
    copy->alphaValue.setNumber(1.0f);
    made()->quads.clear();
    copy->draw(1.0f, false, true);
    EXPECT_EQ(made()->quads.size(), 100u);
    made()->quads.clear();
    lamp->alphaValue.setNumber(1.0f);
    lamp->draw(1.0f, false, true);
    EXPECT_EQ(made()->quads.size(), 1u);
}

// A hole at the picture's own middle (where a script most often puts it) pulls the picture in
// as from anywhere else: every grid point only comes closer, and the corners are near the
// centre by the end. Points within 10 of the centre stay where they are.
TEST_F(EffectPieces, BlackHoleAtThePictureMiddlePullsItInAndLeavesItsNearPoints) {
    ESceneElement* bottle = pictured("bottle");
    auto* hole = new VyEffectBlackHole(bottle, 100.0f, 200.0f, 1.0f);
    hole->attach(nullptr);
    auto distance = [&](int point) { return std::hypot(hole->grid[point][0] - 100.0f, hole->grid[point][1] - 200.0f); };
    float start[121];
    for (int point = 0; point < 121; ++point)
        start[point] = distance(point);
    for (int t = 0; t < 99; ++t) {
        tick();
        for (int point = 0; point < 121; ++point)
            ASSERT_LE(distance(point), start[point] + 1e-3f) << "point " << point << ", tick " << t;
    }
    EXPECT_LT(distance(0), start[0] * 0.2f);
    EXPECT_LT(distance(120), start[120] * 0.2f);
    bottle->deleteEffects();

    // The centre 3 right and 4 down of the middle: the middle grid point, 5 away, stays.
    auto* near = new VyEffectBlackHole(bottle, 103.0f, 204.0f, 1.0f);
    near->attach(nullptr);
    tick(10);
    EXPECT_FLOAT_EQ(near->grid[60][0], 100.0f);
    EXPECT_FLOAT_EQ(near->grid[60][1], 200.0f);
    EXPECT_LT(std::hypot(near->grid[0][0] - 103.0f, near->grid[0][1] - 204.0f),
              std::hypot(70.0f - 103.0f, 140.0f - 204.0f));
}

// Each piece leaves along the way from the explosion centre to it, turned by at most the angle
// offset, which is in degrees.
TEST_F(EffectPieces, ExplodePiecesFlyWithinTheAngleOffsetOfTheirWayOut) {
    seedRandom(77);
    ESceneElement* crate = pictured("crate");
    VyExplodeSettings settings;
    settings.parts = 6;
    settings.angleOffset = 20;
    auto* explode = new VyEffectExplode(crate, settings, 1.0f);
    ASSERT_EQ(explode->pieces.size(), 36u);
    double widest = 0;
    for (const VyEffectExplode::Piece& piece : explode->pieces) {
        const double dx = piece.place.absX.payload.number - 100.0, dy = piece.place.absY.payload.number - 200.0;
        const double turn = std::abs(
            std::remainder(std::atan2(piece.velocityY, piece.velocityX) - std::atan2(dy, dx), 2.0 * std::numbers::pi));
        EXPECT_LE(turn * 180.0 / std::numbers::pi, 20.01);
        widest = std::max(widest, turn * 180.0 / std::numbers::pi);
    }
    EXPECT_GT(widest, 10.0);  // turned, not all straight out
    delete explode;
}

// The pieces are cut from the frame "animate_frames" names: below 0 the first frame, above 0
// the frame at the content's tick, absent the element's own frame, and 0 the picture's origin.
TEST_F(EffectPieces, ExplodeCutsItsPiecesFromTheFrameAnimateFramesNames) {
    ESceneElement* crate = pictured("crate");
    picture.columns = 2;  // two 30 x 120 cells, one a tick, starting on the second
    picture.firstFrame = 1;
    picture.frameRate = 100.0f;
    crate->frameTime = 1.0f;  // the first cell
    harness.content()->tickCounter = 2;
    VyExplodeSettings settings;
    settings.parts = 1;
    const struct {
        bool present;
        float value;
        float originX;
    } rows[] = {{false, 0.0f, 0.0f}, {true, -1.0f, 30.0f}, {true, 0.0f, 0.0f}, {true, 1.0f, 30.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.present << " " << row.value);
        if (row.present)
            crate->findCustomProperty("animate_frames", true)->value.setNumber(row.value);
        auto* explode = new VyEffectExplode(crate, settings, 1.0f);
        ASSERT_EQ(quadsDrawn(explode), 1u);
        EXPECT_FLOAT_EQ(made()->quads[0][0], row.originX);
        EXPECT_FLOAT_EQ(made()->quads[0][2], row.originX + 30.0f);
        delete explode;
    }
    picture.columns = 1;
    picture.firstFrame = 0;
    picture.frameRate = 0.0f;
}

// A fractional number of parts cuts only whole pieces, none of them reaching past the frame
// (into the next cell of a sheet): 2.5 parts are 2 x 2 pieces of 24 x 48 source pixels.
TEST_F(EffectPieces, ExplodeOfAFractionalNumberOfPartsCutsWholePiecesWithinTheFrame) {
    ESceneElement* crate = pictured("crate");
    VyExplodeSettings settings;
    settings.parts = 2.5f;
    auto* explode = new VyEffectExplode(crate, settings, 1.0f);
    EXPECT_EQ(explode->pieces.size(), 4u);
    for (const VyEffectExplode::Piece& piece : explode->pieces) {
        EXPECT_LE(piece.source[2], 60.0f);
        EXPECT_LE(piece.source[3], 120.0f);
    }
    delete explode;
}
