// Living pictures end to end on the quiet_harbour fixture game's "slipway": a ".particles"
// element glitters from the first tick, a click on the crate puffs dust through "emit" (a
// free-standing emitter the content ticks and draws until it dies), the buoy swings, the foam
// scrolls, and every particle and instance record is accounted for in the content's pools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "compat/win32/Win32Input.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/EngineHarness.h"

namespace {

class LivingSlipway : public EngineTest {
protected:
    void SetUp() override {
        setRestartTarget("slipway");
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        ASSERT_NE(boot(), nullptr);
        runUntil([this] { return game()->engine() && game()->engine()->currentContent; }, 600);
        ASSERT_NE(game()->engine(), nullptr);
        content = game()->engine()->currentContent;
        ASSERT_NE(content, nullptr);
        slipway = content->findScene("slipway");
        ASSERT_NE(slipway, nullptr);
        for (int i = 0; i < 200 && (content->transitionState != 0 || content->activeScene != slipway); i++)
            tick();
        ASSERT_EQ(content->activeScene, slipway);
    }
    void TearDown() override { setRestartTarget(""); }

    void tick() {
        content->forcedTickCount = 1;
        ASSERT_EQ(runFrames(1), 1);
    }
    ESceneElement* element(const char* name) {
        ESceneElement* found = slipway->findElementByText(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    float number(const char* name) const {
        EInternedString interned = findInternedString(name);
        VyScriptVariable* variable = interned ? slipway->scriptContext->findVariable(interned) : nullptr;
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number : NAN;
    }
    // Live particles of every instance in use: the elements' and the running ones.
    int liveParticles() {
        int live = 0;
        for (ESceneElement* e : slipway->elementList()) {
            if (e->particleInstance)
                live += e->particleInstance->liveParticleCount();
            if (e->secondParticleInstance)
                live += e->secondParticleInstance->liveParticleCount();
        }
        for (VyParticleSystemInstance* instance : content->particles.running)
            live += instance->liveParticleCount();
        return live;
    }
    // Every particle record the pools made is live or free.
    void expectRecordsAccountedFor() {
        VyParticlePools& pools = content->particles;
        EXPECT_EQ(pools.freeParticleCount() + liveParticles(), pools.madeParticleCount());
    }
    static bool near(std::uint32_t pixel, int r, int g, int b, int tolerance) {
        return std::abs(CapturedFrame::channel(pixel, 0) - r) <= tolerance &&
               std::abs(CapturedFrame::channel(pixel, 1) - g) <= tolerance &&
               std::abs(CapturedFrame::channel(pixel, 2) - b) <= tolerance;
    }

    VyContent* content = nullptr;
    VyScene* slipway = nullptr;
};

}  // namespace

TEST_F(LivingSlipway, ParticlesSwayAndScrollingTick) {
    // The glitter runs from the scene's first tick (its "E" track is 1): two sparks a tick,
    // each living 30 ticks, all at the emitter.
    ESceneElement* glitter = element("glitter");
    ASSERT_TRUE(glitter->isParticleElement);
    ASSERT_NE(glitter->particleInstance, nullptr);
    EXPECT_TRUE(glitter->particleInstance->started);
    for (int i = 0; i < 40; i++)
        tick();
    EXPECT_EQ(glitter->particleInstance->particles.count(), 58);
    EXPECT_EQ(content->particles.madeParticleCount(), VyParticlePools::START_PARTICLES);
    expectRecordsAccountedFor();
    keepFrames(true);
    tick();
    keepFrames(false);
    // An 8 x 8 white spark over the dark water.
    EXPECT_TRUE(near(lastFrame().at(40, 40), 255, 255, 255, 12));
    EXPECT_TRUE(near(lastFrame().at(60, 40), 20, 40, 90, 8));

    // The buoy swings: 1 s and 20 degrees, so 100 ticks from its start angle down by 40.
    ESceneElement* buoy = element("buoy");
    ASSERT_NE(buoy->wiggler, nullptr);
    float previous = buoy->angleValue.payload.number;
    int changed = 0;
    for (int i = 0; i < 20; i++) {
        tick();
        changed += buoy->angleValue.payload.number != previous ? 1 : 0;
        previous = buoy->angleValue.payload.number;
    }
    // Every tick but a turn (one each 100 ticks) moves it.
    EXPECT_GE(changed, 19);
    EXPECT_GE(previous, -40.0f);
    EXPECT_LE(previous, 0.0f);

    // The foam scrolls one picture every 5 s of its frame time: drawn at a whole cycle it shows
    // the picture as it is (yellow left, blue right), at half a cycle the halves swapped.
    ESceneElement* foam = element("foam");
    ASSERT_NE(foam->animateTexture, nullptr);
    for (int phase : {0, 250}) {
        SCOPED_TRACE(phase);
        for (int i = 0; i < 600 && std::lround(foam->frameTime) % 500 != phase; i++)
            tick();
        ASSERT_EQ(std::lround(foam->frameTime) % 500, phase);
        keepFrames(true);
        tick();
        keepFrames(false);
        const bool swapped = phase == 250;
        EXPECT_TRUE(near(lastFrame().at(110, 116), swapped ? 0 : 255, swapped ? 0 : 255, swapped ? 255 : 0, 12));
        EXPECT_TRUE(near(lastFrame().at(154, 116), swapped ? 255 : 0, swapped ? 255 : 0, swapped ? 0 : 255, 12));
    }
}

TEST_F(LivingSlipway, AClickOnTheCratePuffsDustThatDiesAndGoesBack) {
    const int freeInstances = content->particles.freeInstanceCount();
    compat::win32::pushMouseMove(900, 700);
    tick();
    compat::win32::pushMouseButton(1, true, 900, 700);
    compat::win32::pushMouseButton(1, false, 900, 700);
    for (int i = 0; i < 3 && content->particles.running.isEmpty(); i++)
        tick();
    EXPECT_EQ(number("#puffs"), 1.0f);
    ASSERT_EQ(content->particles.running.count(), 1);
    VyParticleSystemInstance* puff = content->particles.running[0];
    EXPECT_EQ(puff->owner, element("puff"));
    EXPECT_EQ(puff->scene, slipway);
    EXPECT_EQ(puff->attachment, nullptr);
    EXPECT_FLOAT_EQ(puff->emitterX, 900.0f);
    EXPECT_EQ(content->particles.freeInstanceCount(), freeInstances - 1);
    for (int i = 0; i < 12; i++)
        tick();
    EXPECT_EQ(puff->liveParticleCount(), 30);
    EXPECT_TRUE(puff->emissionOver);
    expectRecordsAccountedFor();
    // Thirty specks, three a tick, each living 0.5 s: gone after about 60 ticks, and the
    // instance with them.
    for (int i = 0; i < 80 && !content->particles.running.isEmpty(); i++)
        tick();
    EXPECT_TRUE(content->particles.running.isEmpty());
    EXPECT_EQ(content->particles.freeInstanceCount(), freeInstances);
    expectRecordsAccountedFor();
}
