// The drawing and render commands and the picture-effect commands, without a device: what they
// refuse, what they leave alone, "elements_by_name", and the rope they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/effects/VyEffectPictures.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/pictures/VyDrawableImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/ElementTestSupport.h"
#include "tests/support/RecordingGraphic.h"
#include "tests/support/Watchdog.h"

namespace {

class DrawingCommands : public ElementTest {
protected:
    void TearDown() override {
        VyScene* scene = harness.scene();
        for (int i = 0; i < scene->elements.count(); i++)
            if (ESceneElement* element = scene->elements[i])
                element->deleteEffects();
    }
    ESceneElement* place(const char* name, float x = 100, float y = 100) {
        ESceneElement* element = harness.addElement(name);
        setPlacement(element, x, y, 40, 20);
        return element;
    }
    void call(const char* function) {
        harness.context()->findOrCreateFunction(harness.intern(function))->call(false, nullptr);
    }
    template <class Kind>
    static Kind* first(ESceneElement* element) {
        for (VyEffect* effect : element->effects)
            if (auto* kind = dynamic_cast<Kind*>(effect); kind && !effect->removed)
                return kind;
        return nullptr;
    }
    // The names of the elements in an array variable.
    std::vector<std::string> names(const char* variable) {
        std::vector<std::string> out;
        EValue* value = harness.variable(variable);
        if (!value || value->type != vtArray)
            return out;
        for (EValue* entry : *EValue::asArray(value))
            out.push_back(entry && entry->type == vtElement ? static_cast<ESceneElement*>(entry->payload.pointer)->name
                                                            : "?");
        return out;
    }
    std::vector<std::unique_ptr<VySceneImage>> pictures;
};

TEST_F(DrawingCommands, ElementsByNameTakesNumberedNamesOrAPrefix) {
    for (const char* name :
         {"star", "star_01", "star_99", "star_1", "star_001", "star-01", "stars", "key", "keyhole", "key_01"})
        place(name);
    harness.load(
        "fun go {\n"
        " elements_by_name #stars star\n"
        " elements_by_name #keys3 key 3\n"
        " elements_by_name #keys0 key\n"
        " elements_by_name #more key 3\n"
        " elements_by_name #more star\n"
        "}\n");
    call("go");
    EXPECT_EQ(names("#stars"), (std::vector<std::string>{"star", "star_01", "star_99"}));
    EXPECT_EQ(names("#keys3"), (std::vector<std::string>{"key", "keyhole", "key_01"}));
    EXPECT_EQ(names("#keys0"), (std::vector<std::string>{"key", "key_01"}));
    // An array already there is appended to.
    EXPECT_EQ(names("#more").size(), 6u);
}

TEST_F(DrawingCommands, DrawingCommandsLeaveElementsThatAreNotPaintableAlone) {
    ESceneElement* plain = place("plain");
    pictures.push_back(std::make_unique<VySceneImage>());
    plain->picture = pictures.back().get();
    place("bare");
    harness.load(
        "fun go {\n"
        " set #total 7\n"
        " draw_total_alpha #total $plain\n"
        " draw_eraser $plain 1 1 5\n"
        " draw_restore $plain\n"
        " draw_init $bare\n"
        " render $plain $bare\n"
        "}\n");
    call("go");
    EXPECT_EQ(harness.variable("#total")->payload.number, 7.0f);
    // "render" onto an ordinary picture does nothing; "draw_init" without a picture neither.
    EXPECT_EQ(plain->picture, pictures.back().get());
    EXPECT_EQ(harness.scene()->elements[1]->picture, nullptr);

    // A source that is neither element nor group ends "render" before a canvas is made; an
    // element source gives the bare target its canvas.
    ESceneElement* bare = harness.scene()->elements[1];
    harness.load("fun number {\n render $bare 5\n}\nfun element {\n render $bare $plain\n}\n");
    call("number");
    EXPECT_EQ(bare->picture, nullptr);
    call("element");
    ASSERT_NE(bare->picture, nullptr);
    EXPECT_EQ(bare->picture->kind, RENDERABLE_CUSTOM_IMAGE);
}

TEST_F(DrawingCommands, DrawInitTwiceKeepsTheFirstSavedPicture) {
    ESceneElement* card = place("card");
    pictures.push_back(std::make_unique<VySceneImage>());
    VySceneImage* own = pictures.back().get();
    card->picture = own;
    harness.load("fun go {\n draw_init $card\n}\n");
    call("go");
    ASSERT_NE(card->picture, own);
    ASSERT_EQ(card->picture->kind, RENDERABLE_DRAWABLE_IMAGE);
    EXPECT_EQ(card->previousPicture, own);
    VyRenderable* paintable = card->picture;
    call("go");
    EXPECT_EQ(card->picture, paintable);
    EXPECT_EQ(card->previousPicture, own);
    // A picture without pixels (no texture here) stays empty: it erases nothing and totals 0.
    harness.load("fun total {\n draw_eraser $card 5 5 3\n draw_total_alpha #total $card\n}\n");
    call("total");
    EXPECT_EQ(harness.variable("#total")->payload.number, 0.0f);
}

// An element that shows another's picture keeps its own for the restore when it is made
// paintable: the restore brings back its own picture, not the borrowed one.
TEST_F(DrawingCommands, DrawInitOnABorrowedPictureKeepsTheOwnOneForTheRestore) {
    ESceneElement* card = place("card");
    ESceneElement* other = place("other");
    pictures.push_back(std::make_unique<VySceneImage>());
    VySceneImage* own = pictures.back().get();
    pictures.push_back(std::make_unique<VySceneImage>());
    VySceneImage* borrowed = pictures.back().get();
    card->picture = own;
    other->picture = borrowed;
    harness.load("fun go {\n set_image $card $other\n draw_init $card\n set_image $card\n}\n");
    call("go");
    EXPECT_EQ(card->picture, own);
    EXPECT_EQ(card->imageElement, nullptr);
    EXPECT_EQ(card->previousPicture, nullptr);
    EXPECT_EQ(other->picture, borrowed);
}

// The command chooses the element's sprite animation by name or by index.
TEST_F(DrawingCommands, SetSpriteAnimationChoosesByNameOrIndex) {
    VyAnimatedImage animated;
    animated.readAnimText("Duration=2\nwalk.png\nAnimation=idle\nidle.png\n", "hero.anim");
    ASSERT_EQ(animated.animations.count(), 2);
    ESceneElement* hero = place("hero");
    hero->picture = &animated;
    harness.load("fun idle {\n set_sprite_animation $hero idle\n}\nfun walk {\n set_sprite_animation $hero 0\n}\n");
    call("idle");
    EXPECT_EQ(animated.current, animated.animations[1]);
    call("walk");
    EXPECT_EQ(animated.current, animated.animations[0]);
    hero->picture = nullptr;
}

// The eraser takes its place in the element's units and erases with full strength and
// hardness unless told otherwise; restore brings the total back.
TEST_F(DrawingCommands, DrawEraserErasesAtItsPlaceWithFullStrengthByDefault) {
    ESceneElement* card = place("card");
    VyDrawableImage* paintable = harness.scene()->drawableImagePool.produce();
    ASSERT_NE(paintable, nullptr);
    paintable->graphic = new fixtures::RecordingGraphic;
    paintable->sourceElement = card;
    paintable->width = 40;
    paintable->height = 20;
    paintable->pixels.assign(40 * 20, 0xFF808080u);
    paintable->savedAlpha.assign(40 * 20, 255);
    paintable->alphaTotal = 255u * 40u * 20u;
    card->picture = paintable;
    harness.load(
        "fun go {\n draw_total_alpha #full $card\n draw_eraser $card 8 12 3\n draw_total_alpha #left $card\n"
        "}\nfun back {\n draw_restore $card\n draw_total_alpha #back $card\n}\n");
    call("go");
    auto alphaAt = [&](int x, int y) { return int(paintable->pixels[std::size_t(y) * 40 + x] >> 24); };
    EXPECT_EQ(alphaAt(8, 12), 0);
    EXPECT_EQ(alphaAt(10, 12), 0);
    EXPECT_EQ(alphaAt(12, 8), 255);
    int cleared = 0;
    for (std::uint32_t pixel : paintable->pixels)
        cleared += (pixel >> 24) == 0 ? 1 : 0;
    EXPECT_GT(cleared, 20);
    EXPECT_EQ(harness.variable("#full")->payload.number, float(255 * 40 * 20));
    EXPECT_EQ(harness.variable("#left")->payload.number, float(255 * (40 * 20 - cleared)));
    call("back");
    EXPECT_EQ(harness.variable("#back")->payload.number, float(255 * 40 * 20));
}

TEST_F(DrawingCommands, RopeArgumentsBelowTheirLimitsMakeNothing) {
    ESceneElement* rope = place("rope");
    harness.load(
        "fun short {\n effect_rope $rope 0.5 3\n}\n"
        "fun few {\n effect_rope $rope 40 2\n}\n"
        "fun ok {\n effect_rope $rope 40\n}\n");
    call("short");
    call("few");
    EXPECT_EQ(first<VyEffectRope>(rope), nullptr);
    call("ok");
    VyEffectRope* made = first<VyEffectRope>(rope);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->links, 3);
    EXPECT_TRUE(made->rounded);
    EXPECT_EQ(rope->currentEffect, made);
}

TEST_F(DrawingCommands, DrawnPiecesComeFromPiecesCountOrFifty) {
    struct Case {
        const char* setting;  // the "pieces_count" line, or none
        int links;
        int points;
    };
    const Case cases[] = {
        {nullptr, 60, 50},    // no property: 50, whatever the links
        {"\"many\"", 4, 50},  // not a number: 50
        {"20", 4, 20},        // a number: its integer part
        {"2.7", 4, 4},        // at least the links
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "rope" + std::to_string(n++);
        ESceneElement* rope = place(name.c_str());
        std::string script = "fun go" + name + " {\n";
        if (c.setting)
            script += " set $" + name + ".pieces_count " + c.setting + "\n";
        script += " effect_rope $" + name + " 40 " + std::to_string(c.links) + " 0\n}\n";
        harness.load(script);
        call(("go" + name).c_str());
        VyEffectRope* made = first<VyEffectRope>(rope);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(made->points.count(), c.points) << name;
        EXPECT_FALSE(made->rounded);
    }
}

TEST_F(DrawingCommands, ARopeWithoutControlsFallsAndAHeldLinkStays) {
    ESceneElement* free = place("free", 100, 100);
    ESceneElement* held = place("held", 100, 100);
    place("post", 300, 50);
    harness.load(
        "fun go {\n"
        " effect_rope $free 60 4\n"
        " set $held.rope_control_01 $post\n"
        " effect_rope $held 60 4\n"
        "}\n");
    call("go");
    VyEffectRope* falling = first<VyEffectRope>(free);
    VyEffectRope* hanging = first<VyEffectRope>(held);
    ASSERT_NE(falling, nullptr);
    ASSERT_NE(hanging, nullptr);
    falling->step();
    hanging->step();
    const float afterFirst = falling->system->masses[0].y;
    // Falling freely under 9810 units per second squared, slowed only by air friction.
    EXPECT_GT(afterFirst, 100.0f + 1000.0f);
    for (int i = 0; i < 10; ++i)
        falling->step();
    EXPECT_GT(falling->system->masses[0].y, afterFirst);
    EXPECT_FALSE(falling->system->masses[0].fixed);
    // The held link is where its post is; the rest hangs below it.
    EXPECT_TRUE(hanging->system->masses[0].fixed);
    EXPECT_FLOAT_EQ(hanging->system->masses[0].x, 300.0f);
    EXPECT_FLOAT_EQ(hanging->system->masses[0].y, 50.0f);
    EXPECT_GT(hanging->system->masses[3].y, 50.0f);
    EXPECT_FLOAT_EQ(hanging->points[0]->x, 300.0f);
    // Settled, it hangs straight down: links of 60 / 4, each spring stretched by the weight of
    // the masses below it (0.5 x 9810 each) over the stiffness 50000.
    float y = 50.0f;
    for (int i = 1; i < 4; ++i) {
        y += 15.0f + float(4 - i) * 0.5f * 9810.0f / 50000.0f;
        EXPECT_NEAR(hanging->system->masses[std::size_t(i)].x, 300.0f, 1e-2f) << i;
        EXPECT_NEAR(hanging->system->masses[std::size_t(i)].y, y, 1e-2f) << i;
    }
    // The drawn curve runs from the first link to the last.
    EXPECT_NEAR(hanging->points[hanging->points.count() - 1]->y, y, 1e-2f);
}

TEST_F(DrawingCommands, TheDrawnPointsLieOnTheLinksCurveHoweverManyLinksAndPoints) {
    ESceneElement* short_ = place("short_rope", 100, 100);
    ESceneElement* long_ = place("long_rope", 100, 100);
    harness.load(
        "fun go {\n"
        " set $short_rope.pieces_count 5\n"
        " effect_rope $short_rope 60 3 0\n"
        " set $long_rope.pieces_count 100000\n"
        " effect_rope $long_rope 600 1000 0\n"
        "}\n");
    // The most links drawn at the most points take a moment to make and to trace, not minutes.
    Watchdog watchdog(std::chrono::seconds(30));
    watchdog.doing("making a rope of 1000 links drawn at 100000 points");
    call("go");
    // Three links: each point is the quadratic curve's, its middle a quarter of each end and
    // half of the middle link.
    VyEffectRope* three = first<VyEffectRope>(short_);
    ASSERT_NE(three, nullptr);
    const VyRopeMass corners[3] = {{.x = 10.0f, .y = 20.0f}, {.x = 50.0f, .y = 100.0f}, {.x = 90.0f, .y = 20.0f}};
    std::copy(std::begin(corners), std::end(corners), three->system->masses.begin());
    three->tracePoints();
    for (int k = 0; k < 5; ++k) {
        const float t = float(k) / 4.0f, u = 1.0f - t;
        EXPECT_NEAR(three->points[k]->x, u * u * 10.0f + 2 * t * u * 50.0f + t * t * 90.0f, 1e-3f) << k;
        EXPECT_NEAR(three->points[k]->y, u * u * 20.0f + 2 * t * u * 100.0f + t * t * 20.0f, 1e-3f) << k;
    }
    EXPECT_FLOAT_EQ(three->points[2]->y, 60.0f);
    // Links evenly along x give points evenly along x; links at y 0 and 1 by turns give
    // (1 - (1 - 2t)^999) / 2.
    VyEffectRope* thousand = first<VyEffectRope>(long_);
    ASSERT_NE(thousand, nullptr);
    ASSERT_EQ(thousand->points.count(), 100000);
    std::vector<VyRopeMass>& links = thousand->system->masses;
    ASSERT_EQ(links.size(), 1000u);
    for (std::size_t i = 0; i < links.size(); ++i)
        links[i].x = float(i), links[i].y = float(i % 2);
    watchdog.doing("tracing a rope of 1000 links at 100000 points");
    thousand->tracePoints();
    for (int k = 0; k < 100000; k += 997) {
        const double t = double(k) / 99999.0;
        EXPECT_NEAR(thousand->points[k]->x, 999.0 * t, 2e-2) << k;
        EXPECT_NEAR(thousand->points[k]->y, (1.0 - std::pow(1.0 - 2.0 * t, 999.0)) / 2.0, 1e-4) << k;
    }
    EXPECT_FLOAT_EQ(thousand->points[0]->x, 0.0f);
    EXPECT_FLOAT_EQ(thousand->points[99999]->x, 999.0f);
    EXPECT_FLOAT_EQ(thousand->points[99999]->y, 1.0f);
}

TEST_F(DrawingCommands, ALooseLinkFallsByGravityLessAirFriction) {
    // One free link of mass 0.5 at rest: a substep of 0.002 s adds 9810 x 0.002 to its falling
    // speed, the next one that less what air friction 2.0 takes from the speed it had.
    VyRopeSystem system(1, 0.5f, 10.0f, 20.0f, 40.0f, 50000.0f, 0.02f);
    system.substep();
    EXPECT_FLOAT_EQ(system.masses[0].vy, 19.62f);
    EXPECT_FLOAT_EQ(system.masses[0].y, 20.0f + 19.62f * 0.002f);
    system.substep();
    EXPECT_FLOAT_EQ(system.masses[0].vy, 19.62f + (9810.0f * 0.5f - 2.0f * 19.62f) / 0.5f * 0.002f);
    EXPECT_FLOAT_EQ(system.masses[0].vx, 0.0f);
    EXPECT_FLOAT_EQ(system.masses[0].x, 10.0f);
}

TEST_F(DrawingCommands, ABrushThatCannotReadItsPicturesReportsAndAttachesNothing) {
    ESceneElement* fog = place("fog");
    place("beam");
    harness.load("fun go {\n effect_brush $fog $beam\n}\n");
    call("go");
    EXPECT_EQ(first<VyEffectBrushCpu>(fog), nullptr);
    EXPECT_NE(harness.messageText().find("effect_brush don't created"), std::string::npos);
}

}  // namespace
