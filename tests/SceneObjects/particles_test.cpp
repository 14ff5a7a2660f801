// Particle instances: the emission clock (delays, pre-emission, counts, totals, loops and the
// run modes), every record back in the content's pools, an instance without an owner, where
// particles are born, and how they are drawn (world space, sizes, colours) through a recording
// sprite batch; particle elements made from ".particles" files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "compat/win32/Win32.h"
#include "platform/game/KRandom.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"
#include "tests/SceneObjects/PictureFixture.h"

namespace {

class ParticleTest : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        seedRandom(20261215);
        win32::srand(7);
        content = std::make_unique<VyContent>();
        pools().fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
        scene = std::make_unique<VyScene>(content.get());
    }
    void TearDown() override {
        VyParticlePools::setCurrent(nullptr);
        elements.clear();
        images.clear();
        scene.reset();
        content.reset();
        descriptions.clear();
        PictureTest::TearDown();
    }
    VyParticlePools& pools() { return content->particles; }
    // A description read from text (no manager: no children, no image).
    VyParticleSystem* description(const std::string& text) {
        descriptions.push_back(std::make_unique<VyParticleSystem>());
        descriptions.back()->readText(text.c_str(), "data/particles/", nullptr);
        return descriptions.back().get();
    }
    // An element of the scene at (x, y) showing a 64 x 32 sheet, emitting the description.
    ESceneElement* owner(VyParticleSystem* system, float x = 100, float y = 200) {
        auto image = std::make_unique<VySceneImage>();
        image->setTexture(picture("spark.png").c_str());
        image->acquireTextures();
        auto made = std::make_unique<ESceneElement>();
        ESceneElement* e = made.get();
        e->init(scene.get(), ("p" + std::to_string(elements.size())).c_str());
        e->picture = image.get();
        e->particleSystem = system;
        e->baseWidth = 64;
        e->baseHeight = 32;
        e->xValue.setNumber(x);
        e->yValue.setNumber(y);
        e->updateTransform();
        images.push_back(std::move(image));
        elements.push_back(std::move(made));
        return e;
    }
    // A started instance of the element's description, attached to it.
    VyParticleSystemInstance* started(ESceneElement* element, bool loop = false) {
        VyParticleSystemInstance* instance = pools().takeInstance();
        instance->start(element, loop, nullptr, element, 0.0f, 0.0f, -1.0f);
        return instance;
    }
    // Particles of the instance born in the last update (they have aged once).
    static int bornLastTick(const VyParticleSystemInstance* instance) {
        int born = 0;
        for (const VyParticle* particle : instance->particles)
            born += particle->age == 1 ? 1 : 0;
        return born;
    }
    // The centre of a recorded quad (screen corners).
    static std::pair<float, float> centre(const std::array<float, 16>& quad) {
        return {(quad[8] + quad[10] + quad[12] + quad[14]) / 4.0f, (quad[9] + quad[11] + quad[13] + quad[15]) / 4.0f};
    }
    std::array<float, 4> lastColour(ESceneElement* element) {
        return recorded(element->picture->currentTexture())->blitColor;
    }

    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    std::vector<std::unique_ptr<VyParticleSystem>> descriptions;
    std::vector<std::unique_ptr<VySceneImage>> images;
    std::vector<std::unique_ptr<ESceneElement>> elements;
};

// The emission clock, one case a row: the particles born in each of the first updates, and
// whether the instance is alive after them.
TEST_F(ParticleTest, EmissionTimingCases) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<int> born;  // per update from the first
        bool aliveAfter;
    };
    const Case cases[] = {
        // A delay of 0.5 s: the first emission comes in the 50th update.
        {"delay", "Q 0.5 0.5 10\nE 0\nC 1\nL 5",
         [] {
             std::vector<int> born(49, 0);
             born.push_back(1);
             born.push_back(1);
             return born;
         }(),
         true},
        // An emission lasting 0 ticks: dead right after start, nothing ever born.
        {"duration 0", "Q 0 0 0\nE 0\nC 1\nL 5", {0, 0, 0}, false},
        // 0.4 per emission rounds to nothing; 0.5 to one.
        {"count 0.4", "Q 0 0 10\nE 0\nC 0.4\nL 5", {0, 0, 0, 0}, true},
        {"count 0.5", "Q 0 0 10\nE 0\nC 0.5\nL 5", {1, 1, 1, 1}, true},
        // A total of 10 by 4: emissions of 4, 4 and 2, then over; the tenth particle (born in
        // the third update, 5 ticks of life) dies in the seventh, and the instance with it.
        {"total", "Q 0 0 10\nE 0\nC 4\nZ 10\nL 0.05", {4, 4, 2, 0, 0, 0, 0}, false},
        // 20 emissions a second: every fifth tick, the first at once.
        {"period", "Q 0 0 10\nE 20\nC 1\nL 5", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
        // A life of one tick: emitted and removed in the same update, never drawn.
        {"life 1", "Q 0 0 10\nE 0\nC 3\nL 0.01", {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VyParticleSystemInstance* instance = started(owner(description(c.text)));
        std::vector<int> born;
        for (size_t i = 0; i < c.born.size(); i++) {
            instance->update(2);
            born.push_back(bornLastTick(instance));
        }
        EXPECT_EQ(born, c.born);
        EXPECT_EQ(instance->alive, c.aliveAfter);
        if (std::string(c.name) == "life 1") {
            EXPECT_TRUE(instance->particles.isEmpty());
        }
        instance->clear();
        pools().giveBackInstance(instance);
    }
}

// A looping emitter with a period: the emission countdown runs on through the pause between
// cycles, so the new cycle emits on the tick its clock returns to 0, as the first cycle did.
TEST_F(ParticleTest, ALoopingEmitterEmitsOnTheFirstTickOfEachCycle) {
    // Emission for 100 ticks every fifth tick, cycles of 300.
    VyParticleSystemInstance* instance = started(owner(description("Q 0 0 1 3\nE 20\nC 1\nL 0.05")), true);
    std::vector<int> ticks;
    for (int tick = 1; tick <= 310; tick++) {
        instance->update(2);
        if (bornLastTick(instance) > 0)
            ticks.push_back(tick);
    }
    std::vector<int> expected;
    for (int tick = 1; tick <= 96; tick += 5)
        expected.push_back(tick);
    for (int tick : {300, 305, 310})
        expected.push_back(tick);
    EXPECT_EQ(ticks, expected);
    instance->clear();
    pools().giveBackInstance(instance);
}

// Pre-emission runs lifetime-max updates: a 50-tick delay leaves 51 ticks of emission.
TEST_F(ParticleTest, PreEmitConsumesTheDelayFirst) {
    VyParticleSystemInstance* instance = started(owner(description("Q 0.5 0.5 10\nE 0\nC 1\nL 1")));
    instance->preEmit();
    EXPECT_EQ(instance->particles.count(), 51);
    EXPECT_EQ(instance->clock, 50);
}

// Mode 1 keeps the clock running but emits nothing; mode 0 holds the clock at 0.
TEST_F(ParticleTest, RunModes) {
    VyParticleSystemInstance* instance = started(owner(description("Q 0 0 1 2\nE 0\nC 1\nL 5")), true);
    for (int i = 0; i < 30; i++)
        instance->update(1);
    EXPECT_EQ(instance->clock, 30);
    EXPECT_TRUE(instance->particles.isEmpty());
    instance->update(0);
    EXPECT_EQ(instance->clock, 0);
    EXPECT_TRUE(instance->particles.isEmpty());
    instance->update(2);
    EXPECT_EQ(bornLastTick(instance), 1);
}

// A burst with a child: when both are over, every particle record is back on the free list and
// the pools made no record beyond their first fill.
TEST_F(ParticleTest, EveryRecordGoesBackToThePoolsAfterABurst) {
    VyParticleSystem* child = description("Q 0 0 0.1\nE 0\nC 2\nL 0.05");
    VyParticleSystem* parent = description("Q 0 0 1\nE 0\nC 5\nZ 40\nL 0.2");
    parent->children.append(child);
    ESceneElement* element = owner(parent);
    VyParticleSystemInstance* instance = started(element);
    ASSERT_EQ(instance->children.count(), 1);
    int most = 0;
    for (int i = 0; i < 200; i++) {
        instance->update(2);
        most = std::max(most, instance->liveParticleCount());
    }
    EXPECT_GT(most, 20);
    EXPECT_FALSE(instance->alive);
    EXPECT_FALSE(instance->children[0]->alive);
    EXPECT_EQ(instance->liveParticleCount(), 0);
    pools().giveBackInstance(instance);
    EXPECT_EQ(pools().freeParticleCount(), VyParticlePools::START_PARTICLES);
    EXPECT_EQ(pools().madeParticleCount(), VyParticlePools::START_PARTICLES);
    EXPECT_EQ(pools().freeInstanceCount(), VyParticlePools::START_INSTANCES);
    // Restarting returns the particles an instance still holds.
    instance = started(element);
    for (int i = 0; i < 5; i++)
        instance->update(2);
    EXPECT_LT(pools().freeParticleCount(), VyParticlePools::START_PARTICLES);
    instance->start(element, false, nullptr, element, 0, 0, -1);
    EXPECT_EQ(pools().freeParticleCount(), VyParticlePools::START_PARTICLES);
}

// Descriptions read from files may list themselves among their children, directly or through a
// loop of files (the reader keeps such lists). Starting makes one child for every child
// description except one already on the chain of starts above it, which is left out with one
// log line naming it; a description met twice beside itself (not above) starts twice. The
// starts run in a child process, so that a start that never ends fails the case and not the
// whole test program.
TEST_F(ParticleTest, ADescriptionOnItsOwnChainOfStartsIsNotStartedAgain) {
    const std::string body = "Q 0 0 1\nE 0\nC 1\nL 0.5\n";
    std::vector<fixtures::ZipItem> files;
    for (const auto& [name, children] : {std::pair{"self", "P self.particles\n"},
                                         {"a", "P b.particles\n"},
                                         {"b", "P c.particles\nP a.particles\n"},
                                         {"c", ""},
                                         {"fan", "P c.particles\nP c.particles\nP mid.particles\n"},
                                         {"mid", "P c.particles\n"},
                                         {"wide", "P w1.particles\n"}}) {
        files.emplace_back();
        files.back().name = std::string("data/particles/") + name + ".particles";
        files.back().data = body + children;
    }
    // Ten of the next on each of four levels: 11,110 emitters from five small files.
    for (int level = 1; level <= 4; level++) {
        files.emplace_back();
        files.back().name = "data/particles/w" + std::to_string(level) + ".particles";
        files.back().data = body;
        for (int i = 0; i < 10; i++)
            files.back().data += level < 4 ? "P w" + std::to_string(level + 1) + ".particles\n" : "P c.particles\n";
    }
    mount(files);
    struct Case {
        const char* root;
        const char* tree;     // the instances made, each with its children in brackets
        const char* skipped;  // the description named in the log line, or null
    };
    const Case cases[] = {
        {"self", "self[]", "data/particles/self.particles"},
        {"a", "a[b[c[]]]", "data/particles/a.particles"},
        {"b", "b[c[] a[]]", "data/particles/b.particles"},
        {"fan", "fan[c[] c[] mid[c[]]]", nullptr},
    };
    // The instance tree written with each description's file name.
    std::function<std::string(const VyParticleSystemInstance*)> tree = [&](const VyParticleSystemInstance* instance) {
        std::string path = instance->activeDescription()->path;
        std::string text = path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 11) + "[";
        for (int i = 0; i < instance->children.count(); i++)
            text += (i ? " " : "") + tree(instance->children[i]);
        return text + "]";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        VyParticleSystem* description =
            manager->getParticleSystem((std::string("data/particles/") + c.root + ".particles").c_str());
        ASSERT_NE(description, nullptr);
        ESceneElement* element = owner(description);
        EXPECT_EXIT(
            {
                clearLogBuffer();
                VyParticleSystemInstance* instance = started(element);
                for (int i = 0; i < 300; i++)
                    instance->update(2);
                // A restart makes the same tree and logs the same line again.
                instance->start(element, true, nullptr, element, 0, 0, -1);
                const std::string made = tree(instance);
                const int lines = logCount("lists itself among its children");
                const bool named = !c.skipped || logCount(c.skipped) == 2;
                instance->clear();
                pools().giveBackInstance(instance);
                std::fprintf(stderr, "tree %s, lines %d\n", made.c_str(), lines);
                std::_Exit(made == c.tree && named && lines == (c.skipped ? 2 : 0) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }

    // A tree wider than a start makes is cut, with one line naming the description started.
    std::function<int(const VyParticleSystemInstance*)> size = [&](const VyParticleSystemInstance* instance) {
        int count = instance->children.count();
        for (const VyParticleSystemInstance* child : instance->children)
            count += size(child);
        return count;
    };
    clearLogBuffer();
    VyParticleSystemInstance* wide = started(owner(manager->getParticleSystem("data/particles/wide.particles")));
    EXPECT_EQ(size(wide), VyParticleSystemInstance::MAX_STARTED_CHILDREN);
    EXPECT_EQ(logCount("data/particles/wide.particles starts more than 1000 child emitters"), 1) << logText();
    for (int i = 0; i < 3; i++)
        wide->update(2);
    wide->clear();
    pools().giveBackInstance(wide);
}

// Numbers at the ends of what a description can hold: every start, pre-emission and hundred
// ticks ends, within the content's particle cap, and without undefined behaviour. The rows run
// in a child process with an alarm, so that a hang or a sanitizer's halt fails the case alone.
TEST_F(ParticleTest, DescriptionsAtTheEndsOfTheirNumbersStayBounded) {
    const char* const cases[] = {
        // Two million particles an emission.
        "Q 0 0 1\nE 0\nC 2000000\nL 1",
        // As many an emission, each refused (no life), and each refused (born beyond the bound).
        "Q 0 0 1\nE 0\nC 99999999999\nL 0",
        "Q 0 0 1\nE 0\nC 99999999999\nL 1\nS 2000000 2000000",
        // A lifetime from the least to the most ticks.
        "Q 0 0 1\nE 0\nC 50\nL -99999999999 99999999999",
        // Lifetimes and a start delay of more ticks than a pre-emission can run.
        "Q 0 0 99999999999\nE 0\nC 1\nL 99999999999",
        "Q 99999999999 99999999999 1\nE 0\nC 1\nL 99999999999",
        // Emission periods of no ticks and of the most ticks.
        "Q 0 0 1\nE 99999999999 0.0000001\nC 3\nL 0.5",
        // Sizes, places, speeds, turns and pulls past the float range ("INF" stands for fifty
        // nines, which read as infinity), and waves of infinite swing over periods from none to
        // the most.
        "Q 0 0 1\nE 0\nC 3\nL 0.5\nX INF\nY -INF\nS 0 INF\nT INF\nV INF\nD INF\nN -INF\nW INF -INF",
        "Q 0 0 1\nE 0\nC 3\nL 0.5\nX 4\nY 4\nTSX INF\nTFX 0 INF\nTSY -INF : 3\nTFY 0.001 : 0",
        "Q 0 0 1\nE 0\nC 3\nL 0.5\nX 4\nH 1\nS INF : 0\nT -INF\nF 0 0\nA 99999999999 -99999999999",
    };
    for (const char* row : cases) {
        SCOPED_TRACE(row);
        std::string text = row;
        for (size_t at = text.find("INF"); at != std::string::npos; at = text.find("INF"))
            text.replace(at, 3, std::string(50, '9'));
        ESceneElement* element = owner(description(text));
        EXPECT_EXIT(
            {
                alarm(60);
                clearLogBuffer();
                VyParticleSystemInstance* instance = started(element);
                instance->preEmit();
                for (int i = 0; i < 100; i++)
                    instance->update(2);
                instance->draw(1.0f, true);
                const int live = instance->liveParticleCount();
                instance->clear();
                pools().giveBackInstance(instance);
                const bool bounded = live <= VyParticlePools::MAX_PARTICLES &&
                                     pools().madeParticleCount() <= VyParticlePools::MAX_PARTICLES;
                std::fprintf(stderr, "live %d, made %d\n", live, pools().madeParticleCount());
                std::_Exit(bounded ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    // The cap is logged once, however many emissions meet it.
    ESceneElement* element = owner(description("Q 0 0 1\nE 0\nC 2000000\nL 1"));
    clearLogBuffer();
    VyParticleSystemInstance* instance = started(element);
    for (int i = 0; i < 3; i++)
        instance->update(2);
    EXPECT_EQ(instance->particles.count(), VyParticlePools::MAX_PARTICLES);
    EXPECT_EQ(logCount("no more are emitted"), 1) << logText();
    instance->clear();
    pools().giveBackInstance(instance);
}

// An instance without an owner takes its records from the current content's pools, and with no
// content current emits nothing; it never looks for an owner's scene.
TEST_F(ParticleTest, AnInstanceWithoutOwnerUsesTheCurrentContent) {
    VyParticleSystem* system = description("Q 0 0 1\nE 0\nC 3\nL 0.5");
    VyParticleSystemInstance own(system);
    VyParticlePools::setCurrent(&pools());
    own.start(nullptr, false, nullptr, nullptr, 10, 20, -1);
    EXPECT_EQ(own.emitStartedEvent, nullptr);
    own.update(2);
    EXPECT_EQ(own.particles.count(), 3);
    EXPECT_EQ(pools().freeParticleCount(), VyParticlePools::START_PARTICLES - 3);
    own.clear();
    EXPECT_EQ(pools().freeParticleCount(), VyParticlePools::START_PARTICLES);

    VyParticlePools::setCurrent(nullptr);
    own.start(nullptr, false, nullptr, nullptr, 10, 20, -1);
    own.update(2);
    EXPECT_TRUE(own.particles.isEmpty());
}

// The frame region: equal low and high values (the defaults, 10 and 10) have no area, so every
// particle is born on the left edge; all zeros are widened to 0.1.
TEST_F(ParticleTest, DegenerateFrameRegionsBornOnTheLeftEdge) {
    struct Case {
        const char* text;
        float x;
        float yLimit;
    };
    for (const Case& c :
         {Case{"Q 0 0 1\nE 0\nC 20\nL 1", -10.0f, 10.0f}, Case{"Q 0 0 1\nE 0\nC 20\nL 1\nS 0 0\nT 0 0", -0.1f, 0.1f}}) {
        SCOPED_TRACE(c.text);
        VyParticleSystemInstance* instance = started(owner(description(c.text)));
        instance->update(2);
        ASSERT_EQ(instance->particles.count(), 20);
        for (const VyParticle* particle : instance->particles) {
            EXPECT_FLOAT_EQ(particle->birthX, c.x);
            EXPECT_LE(std::fabs(particle->birthY), c.yLimit + 1e-5f);
        }
        instance->clear();
        pools().giveBackInstance(instance);
    }
}

// Option "B": born particles stay where they were born when the attachment moves; without it
// they move with it.
TEST_F(ParticleTest, WorldSpaceParticlesStayWhereTheyWereBorn) {
    for (bool worldSpace : {false, true}) {
        SCOPED_TRACE(worldSpace);
        std::string text = "Q 0 0 1\nE 0\nC 1\nL 1\nS 0 0\nT 0 0\nX 4";
        if (worldSpace)
            text += "\nO B 1";
        ESceneElement* element = owner(description(text), 300, 400);
        VyParticleSystemInstance* instance = started(element);
        instance->update(2);
        element->xValue.setNumber(350);
        element->updateTransform();
        const size_t first = batch->quads.size();
        instance->draw(1.0f, true);
        ASSERT_EQ(batch->quads.size(), first + 1);
        const auto [x, y] = centre(batch->quads[first]);
        // Born at -0.1 (the widened region) from the emitter.
        EXPECT_NEAR(x, (worldSpace ? 300.0f : 350.0f) - 0.1f, 1e-3f);
        EXPECT_NEAR(y, 400.0f, 0.2f);
        instance->clear();
        pools().giveBackInstance(instance);
    }
}

// A width range of 40 draws a quad 20 units wide (half the value); option "A" makes it square.
TEST_F(ParticleTest, QuadsAreHalfTheDescribedSize) {
    ESceneElement* element = owner(description("Q 0 0 1\nE 0\nC 1\nL 1\nX 40\nY 10\nO A 1"));
    VyParticleSystemInstance* instance = started(element);
    instance->update(2);
    const size_t first = batch->quads.size();
    instance->draw(1.0f, true);
    ASSERT_EQ(batch->quads.size(), first + 1);
    const std::array<float, 16>& q = batch->quads[first];
    EXPECT_NEAR(q[10] - q[8], 20.0f, 1e-3f);
    EXPECT_NEAR(q[15] - q[9], 20.0f, 1e-3f);
    // The whole picture is the source.
    EXPECT_FLOAT_EQ(q[0], 0.0f);
    EXPECT_FLOAT_EQ(q[4], 64.0f);
    EXPECT_FLOAT_EQ(q[5], 32.0f);
}

// Where particles are born and which way they head: the ellipse "H 1" (radii from the regions,
// an angle between), the frame, both scaled by the attachment's absolute scale under "M 1";
// the direction from the owner "U 1" is its absolute angle, negated.
TEST_F(ParticleTest, BirthPlacesAndDirections) {
    struct Case {
        const char* name;
        const char* text;
        float sx, sy, angle;
        float radiusX, radiusY;  // ellipse radii; 0: a frame, born at x = -radiusY... see frameX
        float frameX;            // birth x on a degenerate frame (when radiusX is 0)
        float vx, vy;            // every particle's velocity per tick
    };
    const float c30 = std::cos(30.0f * 3.14159265f / 180.0f);
    const Case cases[] = {
        {"ellipse", "H 1\nS 30\nT 10", 1, 1, 0, 30, 10, 0, 0, 0},
        {"ellipse scaled", "H 1\nS 30\nT 10\nM 1", 2, 3, 0, 60, 30, 0, 0, 0},
        {"ellipse not scaled without M", "H 1\nS 30\nT 10", 2, 3, 0, 30, 10, 0, 0, 0},
        {"frame scaled", "M 1", 2, 3, 0, 0, 0, -20, 0, 0},
        {"direction of the description", "D 90\nV 100", 1, 1, 30, 0, 0, -10, 0, 1},
        {"direction from the owner", "U 1\nD 90\nV 100", 1, 1, 30, 0, 0, -10, c30, -0.5f},
        {"direction from a turned-down owner", "U 1\nV 200", 1, 1, -90, 0, 0, -10, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ESceneElement* element = owner(description(std::string("Q 0 0 1\nE 0\nC 20\nL 1\n") + c.text));
        element->sxValue.setNumber(c.sx);
        element->syValue.setNumber(c.sy);
        element->angleValue.setNumber(c.angle);
        element->updateTransform();
        VyParticleSystemInstance* instance = started(element);
        instance->update(2);
        ASSERT_EQ(instance->particles.count(), 20);
        bool leftHalf = false;
        bool rightHalf = false;
        for (const VyParticle* particle : instance->particles) {
            if (c.radiusX > 0) {
                const float ex = particle->birthX / c.radiusX;
                const float ey = particle->birthY / c.radiusY;
                EXPECT_NEAR(ex * ex + ey * ey, 1.0f, 1e-3f) << particle->birthX << ", " << particle->birthY;
                leftHalf = leftHalf || ex < -0.2f;
                rightHalf = rightHalf || ex > 0.2f;
            } else {
                EXPECT_FLOAT_EQ(particle->birthX, c.frameX);
            }
            EXPECT_NEAR(particle->velocityX, c.vx, 1e-3f);
            EXPECT_NEAR(particle->velocityY, c.vy, 1e-3f);
        }
        if (c.radiusX > 0) {
            EXPECT_TRUE(leftHalf && rightHalf) << "the angles spread round the ellipse";
        }
        instance->clear();
        pools().giveBackInstance(instance);
    }
}

// One particle drawn as it ages: it moves by its velocity and by gravity (half g t squared),
// and the triangle waves on x and y swing it between -b/2 and +b/2 once a period.
TEST_F(ParticleTest, GravityAndWavesMoveADrawnParticle) {
    // Gravity 0.1 and -0.2 a tick squared; waves of 10 over 4 ticks on x, 4 over 2 ticks on y.
    ESceneElement* element =
        owner(description("Q 0 0 1\nE 0\nC 1\nZ 1\nL 1\nS 0 0\nT 0 0\nX 4\nV 100\nD 0\nW 1000 -2000\n"
                          "TSX 10\nTFX 0.04\nTSY 4\nTFY 0.02"),
              100, 200);
    VyParticleSystemInstance* instance = started(element);
    // Offsets from the birth point at ages 1 to 4: speed 1 on x, 0.05 g^2 and -0.1 g^2, the waves
    // 0, 5, 0, -5 and 2, -2, 2, -2.
    const float expectedX[] = {1.05f, 7.2f, 3.45f, -0.2f};
    const float expectedY[] = {1.9f, -2.4f, 1.1f, -3.6f};
    for (int age = 1; age <= 4; age++) {
        SCOPED_TRACE(age);
        instance->update(2);
        ASSERT_EQ(instance->particles.count(), 1);
        const VyParticle* particle = instance->particles[0];
        ASSERT_EQ(particle->age, age);
        const size_t first = batch->quads.size();
        instance->draw(1.0f, true);
        ASSERT_EQ(batch->quads.size(), first + 1);
        const auto [x, y] = centre(batch->quads[first]);
        EXPECT_NEAR(x - (100.0f + particle->birthX), expectedX[age - 1], 1e-3f);
        EXPECT_NEAR(y - (200.0f + particle->birthY), expectedY[age - 1], 1e-3f);
    }
    instance->clear();
    pools().giveBackInstance(instance);
}

// Sizes under "M 1" follow the owner's absolute scale, taken anew at every draw, or once at the
// first draw with "K 1"; without "M" the scale is ignored.
TEST_F(ParticleTest, OwnerScaleOfDrawnSizes) {
    struct Case {
        const char* text;
        float width[2];   // drawn at x scale 2 then 4
        float height[2];  // y scale 3 then 1
    };
    const Case cases[] = {
        {"", {20, 20}, {5, 5}},
        {"M 1", {40, 80}, {15, 5}},
        {"M 1\nK 1", {40, 40}, {15, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ESceneElement* element = owner(description(std::string("Q 0 0 1\nE 0\nC 1\nZ 1\nL 1\nX 40\nY 10\n") + c.text));
        VyParticleSystemInstance* instance = started(element);
        instance->update(2);
        const float scales[2][2] = {{2, 3}, {4, 1}};
        for (int i = 0; i < 2; i++) {
            element->sxValue.setNumber(scales[i][0]);
            element->syValue.setNumber(scales[i][1]);
            element->updateTransform();
            const size_t first = batch->quads.size();
            instance->draw(1.0f, true);
            ASSERT_EQ(batch->quads.size(), first + 1);
            const std::array<float, 16>& q = batch->quads[first];
            EXPECT_NEAR(q[10] - q[8], c.width[i], 1e-3f) << i;
            EXPECT_NEAR(q[15] - q[9], c.height[i], 1e-3f) << i;
        }
        instance->clear();
        pools().giveBackInstance(instance);
    }
}

// A particle's drawn alpha over its life of 10 ticks: the birth-to-death lerp, the fade-in and
// fade-out fractions, and option "I" with the attachment's "alpha".
TEST_F(ParticleTest, AlphaOverTheLife) {
    struct Case {
        const char* text;
        int age;
        float attachmentAlpha;
        float expected;
    };
    const Case cases[] = {
        {"F 0.2 0.4", 1, 1, 0.5f},            // fading in: 0.1 / 0.2
        {"F 0.2 0.4", 5, 1, 1.0f},            // between the fades
        {"F 0.2 0.4", 9, 1, 0.25f},           // fading out: (1 - 0.9) / 0.4
        {"F 0.2 0.4\nA 255 0", 5, 1, 0.5f},   // halfway from birth to death
        {"F 0 0\nA 255 51", 8, 1, 0.36f},     // 1 to 0.2 at 0.8, no fades
        {"F 0.2 0.4", 5, 0.5f, 1.0f},         // the attachment's alpha alone changes nothing
        {"F 0.2 0.4\nO I 1", 5, 0.5f, 0.5f},  // option "I": times the attachment's alpha
        {"F 0.2 0.4\nO I 1", 9, 0.5f, 0.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.age));
        ESceneElement* element = owner(description(std::string("Q 0 0 1\nE 0\nC 1\nZ 1\nL 0.1\nX 4\n") + c.text));
        element->alphaValue.setNumber(c.attachmentAlpha);
        VyParticleSystemInstance* instance = started(element);
        for (int i = 0; i < c.age; i++)
            instance->update(2);
        ASSERT_EQ(instance->particles.count(), 1);
        instance->draw(1.0f, true);
        EXPECT_NEAR(lastColour(element)[3], c.expected, 1e-5f);
        instance->clear();
        pools().giveBackInstance(instance);
    }
}

// Two particles of different ages: drawn newest first, or oldest first with "AD 1". Ageing runs
// from the newest to the oldest, so of two that die in one tick the oldest goes back to the
// free list last and is the next record taken.
TEST_F(ParticleTest, DrawingAndAgeingOrders) {
    for (bool oldestFirst : {false, true}) {
        SCOPED_TRACE(oldestFirst);
        ESceneElement* element = owner(description(
            std::string("Q 0 0 1\nE 0\nC 1\nZ 2\nL 1\nS 0 0\nT 0 0\nX 4\nV 100\nD 0") + (oldestFirst ? "\nAD 1" : "")));
        VyParticleSystemInstance* instance = started(element);
        instance->update(2);
        instance->update(2);
        ASSERT_EQ(instance->particles.count(), 2);
        const size_t first = batch->quads.size();
        instance->draw(1.0f, true);
        ASSERT_EQ(batch->quads.size(), first + 2);
        // The older particle has moved one unit further.
        const float firstDrawn = centre(batch->quads[first]).first;
        const float secondDrawn = centre(batch->quads[first + 1]).first;
        EXPECT_NEAR(firstDrawn - secondDrawn, oldestFirst ? 1.0f : -1.0f, 1e-3f);
        instance->clear();
        pools().giveBackInstance(instance);
    }
    VyParticleSystemInstance* instance = started(owner(description("Q 0 0 1\nE 0\nC 2\nZ 2\nL 0.03")));
    instance->update(2);
    ASSERT_EQ(instance->particles.count(), 2);
    VyParticle* older = instance->particles[0];
    VyParticle* newer = instance->particles[1];
    instance->update(2);
    instance->update(2);
    ASSERT_TRUE(instance->particles.isEmpty());
    EXPECT_EQ(pools().takeParticle(), older);
    EXPECT_EQ(pools().takeParticle(), newer);
    pools().giveBackParticle(newer);
    pools().giveBackParticle(older);
    pools().giveBackInstance(instance);
}

// Colours: the description's when the owner's "r", "g", "b" are all 1, else the owner's;
// forced RGBA wins over both, and an instance's own override over everything.
TEST_F(ParticleTest, ColourRules) {
    // Red from 51 to 51 (0.2), green 102 (0.4), blue 255; alpha 1 without fades.
    ESceneElement* element = owner(description("Q 0 0 1\nE 0\nC 1\nL 1\nR 51\nG 102\nB 255\nF 0 0\nX 4"));
    VyParticleSystemInstance* instance = started(element);
    instance->update(2);
    struct Case {
        const char* name;
        float r, g, b;
        bool forced;
        bool override;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {"description", 1, 1, 1, false, false, {0.2f, 0.4f, 1.0f, 0.5f}},
        {"owner", 1, 1, 0.5f, false, false, {1.0f, 1.0f, 0.5f, 0.5f}},
        {"forced rgba", 1, 1, 1, true, false, {0.3f, 0.6f, 0.9f, 0.7f}},
        {"override", 1, 1, 0.5f, true, true, {0.1f, 0.1f, 0.1f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        element->rValue.setNumber(c.r);
        element->gValue.setNumber(c.g);
        element->bValue.setNumber(c.b);
        element->forcedRgba = c.forced;
        element->forcedRed = 0.3f;
        element->forcedGreen = 0.6f;
        element->forcedBlue = 0.9f;
        element->forcedAlpha = 0.7f;
        instance->colourOverride = c.override;
        instance->overrideRed = instance->overrideGreen = instance->overrideBlue = instance->overrideAlpha = 0.1f;
        instance->draw(0.5f, true);
        const std::array<float, 4> colour = lastColour(element);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(colour[i], c.expected[i], 1e-5f) << i;
    }
}

// The content's free-standing emitters: ticked until dead and given back, drawn with their
// scene when their tag is -1, stopped by owner.
TEST_F(ParticleTest, FreeStandingEmittersOfTheContent) {
    ESceneElement* element = owner(description("Q 0 0 0.03\nE 0\nC 1\nL 0.02\nX 4"));
    VyParticleSystemInstance* shown = content->startEmitter(element, nullptr, false, scene.get(), 10, 20, true, -1);
    VyParticleSystemInstance* deep = content->startEmitter(element, nullptr, false, scene.get(), 10, 20, true, 5);
    EXPECT_EQ(content->startEmitter(nullptr, nullptr, false, scene.get(), 0, 0, true, -1), nullptr);
    ASSERT_EQ(pools().running.count(), 2);
    content->updateEmitters();
    size_t first = batch->quads.size();
    content->drawSceneParticles(scene.get());
    // Only the instance tagged -1, one particle, at the emitter (the region's left edge).
    ASSERT_EQ(batch->quads.size(), first + 1);
    EXPECT_NEAR(centre(batch->quads[first]).first, 0.0f, 1e-3f);
    EXPECT_EQ(batch->events.back(), "end");
    // The scene's draw takes the tagged instance into its depth-sorted list and the one tagged
    // -1 after the list, once each.
    const size_t beforeDraw = batch->quads.size();
    scene->draw(1.0f, nullptr, false);
    EXPECT_EQ(batch->quads.size() - beforeDraw, 2u);
    for (int i = 0; i < 10; i++)
        content->updateEmitters();
    EXPECT_TRUE(pools().running.isEmpty());
    EXPECT_EQ(pools().freeInstanceCount(), VyParticlePools::START_INSTANCES);
    (void)shown;
    (void)deep;

    content->startEmitter(element, nullptr, true, scene.get(), 0, 0, true, -1);
    content->startEmitter(owner(description("C 1")), nullptr, true, scene.get(), 0, 0, true, -1);
    content->stopElementEmitters(element);
    ASSERT_EQ(pools().running.count(), 1);
    EXPECT_NE(pools().running[0]->owner, element);
    content->releaseRunningParticles();
    EXPECT_TRUE(pools().running.isEmpty());
    EXPECT_EQ(pools().freeInstanceCount(), VyParticlePools::START_INSTANCES);
}

// A ".particles" element: its description is found through the resource manager, one instance
// is taken from the content's pools, started at the first tick (pre-emitted when visible and
// running) and drawn in place of a picture; a description that cannot be had leaves an
// ordinary element.
TEST_F(ParticleTest, ParticleElementsFromTheirFiles) {
    fixtures::ZipItem description;
    description.name = "data/particles/glitter.particles";
    description.data = "Q 0 0 1\nE 0\nC 2\nL 0.1\nX 4\n";
    fixtures::ZipItem sceneFile;
    sceneFile.name = "data/test/glitter.scene";
    sceneFile.data = "O sparkle:glitter.particles\nO plain:plain.png\n";
    mount({description, sceneFile});
    scene->folder = internString("data/test");
    scene->loadSceneFile("data/test", "glitter");
    ESceneElement* sparkle = scene->findElementByText("sparkle");
    ESceneElement* plain = scene->findElementByText("plain");
    ASSERT_NE(sparkle, nullptr);
    ASSERT_NE(plain, nullptr);
    sparkle->setUpAfterLoad();
    plain->setUpAfterLoad();
    EXPECT_TRUE(sparkle->isParticleElement);
    ASSERT_NE(sparkle->particleSystem, nullptr);
    ASSERT_NE(sparkle->particleInstance, nullptr);
    EXPECT_FALSE(sparkle->particleInstance->started);
    EXPECT_FALSE(plain->isParticleElement);
    EXPECT_EQ(plain->particleInstance, nullptr);
    EXPECT_EQ(pools().freeInstanceCount(), VyParticlePools::START_INSTANCES - 1);

    // Running ("E" track value 1 is mode 2) and visible: started and pre-emitted.
    sparkle->runValue.setNumber(1.0f);
    sparkle->tick();
    EXPECT_TRUE(sparkle->particleInstance->started);
    EXPECT_EQ(sparkle->particleInstance->owner, sparkle);
    EXPECT_EQ(sparkle->particleInstance->particles.count(), 18);

    // Hidden: the particles go back; "active" below 0 clears them and becomes 0.
    sparkle->visible = false;
    sparkle->tick();
    EXPECT_TRUE(sparkle->particleInstance->particles.isEmpty());
    sparkle->visible = true;
    sparkle->tick();
    EXPECT_EQ(bornLastTick(sparkle->particleInstance), 2);
    sparkle->activeValue.setNumber(-1.0f);
    sparkle->tick();
    EXPECT_EQ(sparkle->activeValue.payload.number, 0.0f);
    EXPECT_TRUE(sparkle->particleInstance->particles.isEmpty());
    sparkle->activeValue.setNumber(1.0f);
    for (int i = 0; i < 3; i++)
        sparkle->tick();

    // Drawn in place of a picture, with the description's own picture missing and the
    // element's absent: nothing, but no crash; with a picture on the element, its quads.
    const size_t first = batch->quads.size();
    sparkle->draw(1.0f, false, true);
    EXPECT_EQ(batch->quads.size(), first);
    auto image = std::make_unique<VySceneImage>();
    image->setTexture(picture("dot.png").c_str());
    image->acquireTextures();
    sparkle->picture = image.get();
    sparkle->draw(1.0f, false, true);
    EXPECT_EQ(batch->quads.size(), first + std::size_t(sparkle->particleInstance->particles.count()));
    sparkle->picture = nullptr;

    // The scene unloading gives the instance back.
    scene->unloadContent();
    EXPECT_EQ(pools().freeInstanceCount(), VyParticlePools::START_INSTANCES);
    EXPECT_EQ(pools().freeParticleCount(), VyParticlePools::START_PARTICLES);
}

// Start frames come from the C library's generator, the Windows sequence, seeded by the test;
// mode 2 holds them, below 2 they run with the particle's age.
TEST_F(ParticleTest, StartFramesTakeTheWindowsSequence) {
    std::uint32_t x = 7;  // win32::srand(7) in SetUp
    auto windowsRand = [&x] {
        x = x * 214013u + 2531011u;
        return int((x >> 16) & 0x7FFF);
    };
    VyParticleSystemInstance* instance = started(owner(description("Q 0 0 1\nE 0\nC 3\nL 1\ni 1")));
    instance->update(2);
    ASSERT_EQ(instance->particles.count(), 3);
    for (const VyParticle* particle : instance->particles)
        EXPECT_EQ(particle->startFrame, windowsRand() % 1000);
    instance->clear();
    pools().giveBackInstance(instance);
    instance = started(owner(description("Q 0 0 1\nE 0\nC 1\nL 1")));
    instance->update(2);
    EXPECT_EQ(instance->particles[0]->startFrame, 0);
}

// The scene's draw: running instances of the scene with a depth of their own (tag not -1) are
// drawn in the depth-sorted list among the elements; those at -1 after the list.
TEST_F(ParticleTest, TaggedInstancesJoinTheScenesDrawList) {
    ESceneElement* behind = owner(description("C 1"), 500, 500);
    behind->zValue.setNumber(50);
    behind->particleSystem = nullptr;
    behind->updateTransform();
    scene->elementList().append(behind);
    ESceneElement* emitter = owner(description("Q 0 0 1\nE 0\nC 1\nL 1\nX 4"), 100, 100);
    content->startEmitter(emitter, nullptr, false, scene.get(), 10, 10, true, 80);
    content->startEmitter(emitter, nullptr, false, scene.get(), 20, 20, true, -1);
    content->startEmitter(emitter, nullptr, false, nullptr, 30, 30, true, -1);
    content->updateEmitters();
    const size_t first = batch->quads.size();
    scene->draw(1.0f, nullptr, false);
    // The instance at depth 80 first (further back than the element at 50), then the
    // element, then the scene's instance at -1; the one of no scene is not drawn.
    ASSERT_EQ(batch->quads.size(), first + 3);
    EXPECT_NEAR(centre(batch->quads[first]).first, 0.0f, 1e-3f);
    EXPECT_NEAR(centre(batch->quads[first + 1]).first, 500.0f, 1e-3f);
    EXPECT_NEAR(centre(batch->quads[first + 2]).first, 10.0f, 1e-3f);
    scene->elementList().removeAll();
}

}  // namespace
