// The untangle scene: the crossing and angle rules, the game-over event and its guards, the
// commands, the drawing of the strings and their saved state in both forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/minigames/untangle/VySceneUntangle.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/LogText.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Watchdog.h"
#include "tests/support/QuadRecordingElement.h"
#include "tests/support/ValueMarks.h"

namespace {

using Str = VySceneUntangle::UntangleString;

struct GeometryCase {
    const char* what;
    // Pins as letters (the same letter is the same pin) and their points.
    const char* pins;
    float points[8];
    bool crossing;
    float crossX, crossY;  // when crossing
    float angle;           // NO_ANGLE, or the expected angle (within 0.01)
};

TEST(UntangleGeometry, CrossingsAndAnglesFollowTheirRules) {
    const GeometryCase cases[] = {
        {"plain cross", "abcd", {0, 0, 10, 10, 0, 10, 10, 0}, true, 5, 5, VySceneUntangle::NO_ANGLE},
        {"apart", "abcd", {0, 0, 10, 0, 0, 5, 10, 5}, false, 0, 0, VySceneUntangle::NO_ANGLE},
        {"5 degrees at a shared pin", "abac", {0, 0, 100, 0, 0, 0, 0, 0}, false, 0, 0, 5},
        // The angle passes; the strings lie on one line, so the collinear rule still reports a
        // crossing at the middle of the first.
        {"straight through a shared pin", "abac", {0, 0, 100, 0, 0, 0, -100, 0}, true, 50, 0, 180},
        {"collinear, not touching", "abcd", {0, 0, 10, 0, 20, 0, 30, 0}, true, 5, 0, VySceneUntangle::NO_ANGLE},
        {"shared pin, second string reversed", "abca", {0, 0, 100, 0, 0, 100, 0, 0}, false, 0, 0, 90},
        {"coincident pins", "abac", {0, 0, 0, 0, 0, 0, 50, 50}, false, 0, 0, VySceneUntangle::NO_ANGLE},
        // Rounding puts this cosine just above 1: without a clamp, acos gives NaN. The strings
        // lie on one another, so they also cross (at the middle of the first).
        {"nearly collinear, same direction", "abac", {0, 0, 1.1f, 0.7f, 0, 0, 3.3f, 2.1f}, true, 0.55f, 0.35f, 0},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.what);
        GeometryCase k = c;
        if (std::string(c.what) == "5 degrees at a shared pin") {
            const float r = 5.0f * 3.14159265f / 180.0f;
            k.points[6] = 100.0f * std::cos(r);
            k.points[7] = 100.0f * std::sin(r);
        }
        EVector2 p[4];
        for (int i = 0; i < 4; i++)
            p[i] = {k.points[2 * i], k.points[2 * i + 1]};
        const EVector2 cross = Str::crossingOf(p[0], p[1], p[2], p[3]);
        if (c.crossing) {
            EXPECT_NEAR(cross.x, c.crossX, 0.01f);
            EXPECT_NEAR(cross.y, c.crossY, 0.01f);
        } else {
            EXPECT_EQ(cross.x, VySceneUntangle::NO_CROSSING);
            EXPECT_EQ(cross.y, VySceneUntangle::NO_CROSSING);
        }
        const void* pins[4];
        for (int i = 0; i < 4; i++)
            pins[i] = reinterpret_cast<const void*>(std::uintptr_t(c.pins[i]));
        const float angle = Str::angleOf(pins, p);
        ASSERT_FALSE(std::isnan(angle));
        EXPECT_NEAR(angle, c.angle, 0.01f);
    }
}

// A base string element that records the quads its figures draw.
using RecordingElement = QuadRecordingElement;

// The base string elements outlive the scenes (a base class is destroyed after the fixture).
struct BaseStrings {
    RecordingElement normal;
    RecordingElement tangled;
    VySceneImage image;
};

class UntangleTest : public BaseStrings, public SceneTest {
protected:
    UntangleTest() {
        scene = adoptScene<VySceneUntangle>("mg_untangle");
        normal = addBase(scene, &BaseStrings::normal, "untangle_string");
        tangled = addBase(scene, &BaseStrings::tangled, "untangle_string_tangled");
    }
    RecordingElement* addBase(VyScene* owner, RecordingElement BaseStrings::*member, const char* name) {
        RecordingElement* element = &(this->*member);
        element->init(owner, name);
        element->baseWidth = 10;
        element->baseHeight = 4;
        element->zValue.setNumber(5.0f);
        element->picture = &image;
        element->updateTransform();
        owner->elementList().append(element);
        return element;
    }

    ESceneElement* pin(const char* name, float x, float y) {
        ESceneElement* element = addElement(scene, name, x, y, 20, 20, 1);
        scene->scriptContext->findOrCreateVariable((std::string("$") + name).c_str())
            ->value->setPointer(vtElement, element);
        return element;
    }

    // Runs script text in the scene's context, as the body of a new function called once.
    void run(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        const std::string name = "untangle_step_" + std::to_string(runs++);
        const std::string wrapped = "fun " + name + " {\n" + text + "}\n";
        context->parseText(wrapped.c_str(), &context->topLevelBlock, "untangle_test", false);
        context->link();
        context->runInitBlocks();
        context->run();
        context->findOrCreateFunction(harness.intern(name.c_str()))->call(true, nullptr);
    }

    // A game-over handler that counts its calls in "#over".
    void countGameOver() {
        run("set #over 0\n");
        VyScriptContext* context = scene->scriptContext;
        context->parseText("fun on_untangle_game_over {\nadd #over 1\n}\n", &context->topLevelBlock, "untangle_test",
                           false);
        context->link();
        context->runInitBlocks();
        context->run();
    }
    float var(const char* name) {
        EValue* value = scene->scriptContext->findOrCreateVariable(name)->value;
        return value && value->type == vtNumber ? value->payload.number : -12345.0f;
    }

    // Four pins of a square with the two diagonals joined: crossing.
    void crossedSquare() {
        a = pin("untangle_pin_a", 100, 100);
        b = pin("untangle_pin_b", 300, 300);
        c = pin("untangle_pin_c", 100, 300);
        d = pin("untangle_pin_d", 300, 100);
        scene->afterContentLoaded();
        run("new_untangle_string $untangle_pin_a $untangle_pin_b\nnew_untangle_string $untangle_pin_c "
            "$untangle_pin_d\n");
    }
    // Moves pin b so that the strings a-b and c-d no longer cross.
    void untangle() {
        b->xValue.setNumber(100.0f);
        b->yValue.setNumber(200.0f);
        d->xValue.setNumber(300.0f);
        d->yValue.setNumber(300.0f);
        c->xValue.setNumber(300.0f);
        c->yValue.setNumber(100.0f);
    }

    VySceneUntangle* scene = nullptr;
    RecordingElement* normal = nullptr;
    RecordingElement* tangled = nullptr;
    ESceneElement *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    int runs = 0;
};

TEST_F(UntangleTest, PinsAndSettingsAreReadAtSetUp) {
    scene->afterContentLoaded();
    EXPECT_FALSE(scene->active);
    EXPECT_NE(harness.messageText().find("This scene is Untangle mini game but has no pins. Player can't play it."),
              std::string::npos);
    pin("untangle_pin_1", 0, 0);
    addElement(scene, "untangle_pi", 0, 0);
    pin("untangle_pin_2", 10, 0);
    run("set #UNTANGLE_LOW_ANGLE 25\nset #UNTANGLE_KEEP_STRINGS 1\nset #UNTANGLE_STRETCH_STRINGS 2\n");
    scene->afterContentLoaded();
    EXPECT_TRUE(scene->active);
    EXPECT_EQ(scene->pins.count(), 2);
    EXPECT_EQ(scene->minimumAngle, 25.0f);
    EXPECT_TRUE(scene->keepStrings);
    EXPECT_FALSE(scene->stretchStrings);
    // Every element made in the scene knows it is in an untangle scene.
    EXPECT_TRUE(normal->inUntangleScene);
}

TEST_F(UntangleTest, SolvingFiresTheEventOnceAndClearingStartsAgain) {
    countGameOver();
    crossedSquare();
    ASSERT_EQ(scene->strings.count(), 2);
    scene->tick();
    EXPECT_TRUE(scene->strings[0]->tangled);
    EXPECT_TRUE(scene->strings[1]->tangled);
    EXPECT_EQ(var("#over"), 0.0f);

    untangle();
    run("set #UNTANGLE_BLOCK_CHECK 1\n");
    scene->tick();
    EXPECT_FALSE(scene->strings[0]->tangled);
    EXPECT_EQ(var("#over"), 0.0f) << "held back";
    run("set #UNTANGLE_BLOCK_CHECK 0\n");
    scene->tick();
    scene->tick();
    EXPECT_EQ(var("#over"), 1.0f);
    EXPECT_FALSE(scene->active);

    // Clearing empties the strings, finds the pins again and re-arms the event.
    run("clear_untangle_strings\n");
    EXPECT_EQ(scene->strings.count(), 0);
    EXPECT_EQ(scene->pins.count(), 4);
    EXPECT_TRUE(scene->active);
    scene->tick();
    EXPECT_EQ(var("#over"), 1.0f) << "no strings, no event";
    run("new_untangle_string $untangle_pin_a $untangle_pin_b\n");
    scene->tick();
    EXPECT_EQ(var("#over"), 2.0f);
}

// Two strings from one pin that do not cross are tangled while they meet at less than the
// minimum angle, and free from it.
TEST_F(UntangleTest, StringsMeetingAtASharpAngleAreTangled) {
    a = pin("untangle_pin_a", 100, 100);
    b = pin("untangle_pin_b", 300, 100);
    c = pin("untangle_pin_c", 300, 100);
    scene->afterContentLoaded();
    run("new_untangle_string $untangle_pin_a $untangle_pin_b\nnew_untangle_string $untangle_pin_a $untangle_pin_c\n");
    ASSERT_EQ(scene->strings.count(), 2);
    const struct {
        float degrees;
        float minimum;
        bool tangled;
    } cases[] = {{5, 10, true}, {30, 10, false}, {30, 45, true}, {170, 10, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.degrees);
        const float r = k.degrees * 3.14159265f / 180.0f;
        c->xValue.setNumber(100.0f + 200.0f * std::cos(r));
        c->yValue.setNumber(100.0f + 200.0f * std::sin(r));
        scene->minimumAngle = k.minimum;
        scene->active = true;
        scene->tick();
        EXPECT_EQ(scene->strings[0]->tangled, k.tangled);
        EXPECT_EQ(scene->strings[1]->tangled, k.tangled);
    }
}

// A game-over handler may start the next round at once: the puzzle goes on with its strings.
TEST_F(UntangleTest, AGameOverHandlerThatStartsANewRoundKeepsThePuzzleRunning) {
    crossedSquare();
    untangle();
    VyScriptContext* context = scene->scriptContext;
    context->parseText(
        "fun on_untangle_game_over {\nadd #over 1\nclear_untangle_strings\n"
        "new_untangle_string $untangle_pin_a $untangle_pin_d\n"
        "new_untangle_string $untangle_pin_b $untangle_pin_c\n}\n",
        &context->topLevelBlock, "untangle_test", false);
    context->link();
    run("set #over 0\n");
    scene->tick();
    EXPECT_EQ(var("#over"), 1.0f);
    ASSERT_EQ(scene->strings.count(), 2);
    EXPECT_TRUE(scene->active);
    scene->tick();
    EXPECT_TRUE(scene->strings[0]->tangled) << "the new round's strings cross, and are tested";
    EXPECT_EQ(var("#over"), 1.0f);
}

// The strings and pins point at the scene's elements: a scene whose content goes (a lazy scene
// left, a restarted scene) keeps none of them, and a later load finds each pin once.
TEST_F(UntangleTest, UnloadingTheContentDropsTheStringsAndPins) {
    crossedSquare();
    ASSERT_EQ(scene->strings.count(), 2);
    scene->unloadContent();
    EXPECT_EQ(scene->strings.count(), 0);
    EXPECT_EQ(scene->pins.count(), 0);
    EXPECT_FALSE(scene->active);
    scene->tick();

    for (const char* name : {"untangle_pin_a", "untangle_pin_b"})
        addElement(scene, name, 10, 10, 20, 20, 1);
    scene->afterContentLoaded();
    EXPECT_EQ(scene->pins.count(), 2);
    EXPECT_TRUE(scene->active);
}

TEST_F(UntangleTest, ACrossingAtMinusOneIsNoCrossing) {
    countGameOver();
    // The vertical string crosses the horizontal one exactly at x = -1.
    pin("untangle_pin_a", -1, -50);
    pin("untangle_pin_b", -1, 50);
    pin("untangle_pin_c", -60, 0);
    pin("untangle_pin_d", 60, 0);
    scene->afterContentLoaded();
    run("new_untangle_string $untangle_pin_a $untangle_pin_b\nnew_untangle_string $untangle_pin_c "
        "$untangle_pin_d\n");
    scene->tick();
    EXPECT_EQ(var("#over"), 1.0f);
}

TEST_F(UntangleTest, CommandsCheckTheirParametersAndTheSceneKind) {
    crossedSquare();
    harness.clearMessages();
    run("new_untangle_string $$nothing $untangle_pin_a\n");
    EXPECT_NE(harness.messageText().find("new_untangle_string() called with invalid params."), std::string::npos);
    // The same two pins in either order make one string.
    run("new_untangle_string $untangle_pin_b $untangle_pin_a\n");
    EXPECT_EQ(scene->strings.count(), 2);
    EXPECT_TRUE(logHas("a string between \"untangle_pin_b\" and \"untangle_pin_a\" exists already"));

    // Without the base elements nothing is made.
    tangled->name = harness.intern("untangle_string_gone");
    harness.clearMessages();
    run("new_untangle_string $untangle_pin_a $untangle_pin_c\n");
    EXPECT_EQ(scene->strings.count(), 2);
    EXPECT_NE(harness.messageText().find("new_untangle_string() called but cannot find base elements in scene."),
              std::string::npos);
    tangled->name = harness.intern("untangle_string_tangled");

    // Another scene kind ignores both commands.
    VyScene* plain = registerScene("plain_room");
    ESceneElement* one = addElement(plain, "one");
    ESceneElement* two = addElement(plain, "two");
    plain->scriptContext->findOrCreateVariable("$one")->value->setPointer(vtElement, one);
    plain->scriptContext->findOrCreateVariable("$two")->value->setPointer(vtElement, two);
    VyScriptContext* context = plain->scriptContext;
    context->parseText("fun go {\nnew_untangle_string $one $two\nclear_untangle_strings\n}\n", &context->topLevelBlock,
                       "plain", false);
    context->link();
    context->runInitBlocks();
    context->run();
    harness.clearMessages();
    context->findOrCreateFunction(harness.intern("go"))->call(true, nullptr);
    EXPECT_EQ(harness.messageText(), "");
    EXPECT_EQ(scene->strings.count(), 2);
}
TEST_F(UntangleTest, StringsAreDrawnInPiecesAtTheirDepthUntilTheGameIsOver) {
    countGameOver();
    crossedSquare();
    scene->tick();
    // Drawn by the element at the string depth (even a hidden one), not by a pin.
    normal->visible = false;
    tangled->visible = false;
    a->draw(1.0f, false, true);
    EXPECT_TRUE(tangled->quads.empty());
    normal->draw(1.0f, false, true);
    // Each string is 280.8 units long once shortened; pieces of 10 overlap by one: 32 each.
    EXPECT_EQ(tangled->quads.size(), 64u);
    EXPECT_TRUE(normal->quads.empty());
    // The first piece of a-b lies at A' = (100.7, 100.7) rounded, turned 1 - (-135) degrees.
    const float* q = tangled->quads[0].data();
    EXPECT_NEAR((q[0] + q[4]) / 2, 101.0f, 3.0f);
    EXPECT_NEAR((q[1] + q[5]) / 2, 101.0f, 3.0f);

    untangle();
    scene->tick();
    ASSERT_EQ(var("#over"), 1.0f);
    tangled->quads.clear();
    scene->drawStrings();
    EXPECT_TRUE(tangled->quads.empty());
    EXPECT_TRUE(normal->quads.empty()) << "hidden after the game is over";
    scene->keepStrings = true;
    scene->drawStrings();
    EXPECT_FALSE(normal->quads.empty()) << "kept";
}

// A string between pins far apart is drawn in at most the limit of pieces, spread along it; one
// so long that adding a step no longer moves along it (a walk that never ended) is too.
TEST_F(UntangleTest, LongStringsAreDrawnInAtMostTheLimitOfPieces) {
    Watchdog watchdog(std::chrono::seconds(120));
    a = pin("untangle_pin_a", 0, 100);
    b = pin("untangle_pin_b", 100000, 100);
    c = pin("untangle_pin_c", 0, 300);
    d = pin("untangle_pin_d", 1.0e9f, 300);
    scene->afterContentLoaded();
    for (ESceneElement* far : {b, d}) {
        watchdog.doing(std::string("drawing the string to ") + far->name);
        scene->strings.deleteAll();
        ASSERT_TRUE(scene->addString(far == b ? a : c, far));
        normal->quads.clear();
        scene->drawStrings();
        EXPECT_GE(normal->quads.size(), std::size_t(VySceneUntangle::PIECE_LIMIT)) << far->name;
        ASSERT_LE(normal->quads.size(), std::size_t(VySceneUntangle::PIECE_LIMIT) + 1) << far->name;
        // The last piece lies at the far end.
        const float* q = normal->quads.back().data();
        EXPECT_NEAR((q[0] + q[4]) / 2.0f / numberOrMark(far->xValue), 1.0f, 0.01f) << far->name;
    }
}

TEST_F(UntangleTest, StretchedStringsAreOnePieceAndEmptyStringsAreNotDrawn) {
    pin("untangle_pin_a", 100, 100);
    pin("untangle_pin_b", 300, 100);
    // Two units apart: shortened by one at each end, nothing is left.
    pin("untangle_pin_c", 100, 400);
    pin("untangle_pin_d", 102, 400);
    run("set #UNTANGLE_STRETCH_STRINGS 1\n");
    scene->afterContentLoaded();
    run("new_untangle_string $untangle_pin_a $untangle_pin_b\nnew_untangle_string $untangle_pin_c "
        "$untangle_pin_d\n");
    ASSERT_EQ(scene->strings.count(), 2);
    EXPECT_EQ(numberOrMark(normal->transform.pivotX), 1.0f);
    scene->drawStrings();
    ASSERT_EQ(normal->quads.size(), 1u);
    const float* q = normal->quads[0].data();
    EXPECT_NEAR(std::fabs(q[2] - q[0]), 198.0f, 0.5f);
    for (float value : normal->quads[0])
        EXPECT_FALSE(std::isnan(value));

    scene->stretchStrings = false;
    run("clear_untangle_strings\nset #UNTANGLE_STRETCH_STRINGS 0\n");
    scene->afterContentLoaded();
    run("new_untangle_string $untangle_pin_c $untangle_pin_d\n");
    normal->quads.clear();
    scene->drawStrings();
    EXPECT_TRUE(normal->quads.empty());
}

class UntangleSaves : public UntangleTest {
protected:
    // A second untangle scene with the pins a, b and c (no d), whose script made a-b already.
    VySceneUntangle* reader() {
        auto* other = adoptScene<VySceneUntangle>("zz_untangle");
        addBase(other, &BaseStrings::normal, "untangle_string");
        addBase(other, &BaseStrings::tangled, "untangle_string_tangled");
        for (const char* name : {"untangle_pin_a", "untangle_pin_b", "untangle_pin_c"})
            addElement(other, name, 10, 10, 20, 20, 1);
        other->afterContentLoaded();
        other->addString(other->findElementByText("untangle_pin_b"), other->findElementByText("untangle_pin_a"));
        return other;
    }
    static std::string pairs(VySceneUntangle* scene) {
        std::string text;
        for (const auto* string : scene->strings)
            text += std::string(string->pinA->name) + "-" + string->pinB->name + " ";
        return text;
    }
    ScratchFolder folder;
};

TEST_F(UntangleSaves, StringsRoundTripInBothFormsOverTheScriptsStrings) {
    crossedSquare();
    run("new_untangle_string $untangle_pin_a $untangle_pin_c\n");
    ASSERT_EQ(pairs(scene),
              "untangle_pin_a-untangle_pin_b untangle_pin_c-untangle_pin_d untangle_pin_a-untangle_pin_c ");
    const std::string path = folder.at("untangle.sav");
    {
        VySaveStream stream(content());
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(scene->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
    }
    VySaveArchive writer(content());
    writer.writing = 1;
    writer.currentNode = writer.globalDocument.append_child("Scene");
    ASSERT_TRUE(scene->serializeXml(&writer));
    const std::string xml = VySaveArchive::printDocument(writer.globalDocument);
    EXPECT_NE(xml.find("<MG_UNTANGLE>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<StartElement>untangle_pin_c</StartElement>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<StopElement>untangle_pin_d</StopElement>"), std::string::npos) << xml;

    for (const bool asXml : {false, true}) {
        SCOPED_TRACE(asXml ? "XML" : "binary");
        VySceneUntangle* other = reader();
        if (asXml) {
            VySaveArchive archive(content());
            ASSERT_TRUE(VySaveArchive::parseDocument(&archive.globalDocument, xml.data(), xml.size()));
            archive.reading = 1;
            archive.currentNode = archive.globalDocument.child("Scene");
            EXPECT_TRUE(other->serializeXml(&archive));
        } else {
            VySaveStream stream(content());
            ASSERT_TRUE(stream.openRead(path.c_str()));
            std::uint8_t tag = 0;
            EInternedString name = nullptr;
            ASSERT_TRUE(stream.serializeByte(tag) && stream.serializeString(name));
            EXPECT_TRUE(other->serializeBinary(&stream));
            stream.close();
        }
        // a-b is not made twice (identical strings would always cross), c-d has no pin d.
        EXPECT_EQ(pairs(other), "untangle_pin_b-untangle_pin_a untangle_pin_a-untangle_pin_c ");
    }
}

TEST_F(UntangleSaves, ADamagedCountFailsTheBinaryRead) {
    crossedSquare();
    const std::string path = folder.at("damaged.sav");
    {
        VySaveStream stream(content());
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(scene->VyScene::serializeBinary(&stream));
        std::int32_t count = 1000000;
        EInternedString pinName = harness.intern("untangle_pin_a");
        ASSERT_TRUE(stream.serializeInt(count) && stream.serializeString(pinName));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
    }
    VySceneUntangle* other = reader();
    VySaveStream stream(content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    std::uint8_t tag = 0;
    EInternedString name = nullptr;
    ASSERT_TRUE(stream.serializeByte(tag) && stream.serializeString(name));
    EXPECT_FALSE(other->serializeBinary(&stream));
    stream.close();
    EXPECT_EQ(other->strings.count(), 1);
}

}  // namespace
