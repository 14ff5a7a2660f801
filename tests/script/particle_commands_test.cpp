// The particle commands on the harness scene: "particles" with its fading instance (the one it
// replaces goes back to the pools), "emit", "pre_emit", "emit_stop", "if_particle", and a
// looping emitter calling "e_emit_started" of its owner's scene.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/game/KRandom.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/ElementTestSupport.h"

namespace {

class ParticleCommands : public ElementTest {
protected:
    ParticleCommands() {
        seedRandom(99);
        system.readText("Q 0 0 1 3\nE 0\nC 1\nL 0.02\n", "data/particles/", nullptr);
        source = add("src", 300, 200);
        source->particleSystem = &system;
        target = add("tgt", 500, 100);
    }
    ~ParticleCommands() override {
        harness.content()->releaseRunningParticles();
        harness.scene()->elements.removeAll();
        harness.scene()->updateOrder.removeAll();
    }
    ESceneElement* add(const char* name, float x, float y) {
        ESceneElement* element = harness.addElement(name);
        setPlacement(element, x, y, 40, 20);
        harness.scene()->updateOrder.append(element);
        return element;
    }
    void run(const std::string& statements) {
        harness.context()->topLevelBlock.commands.removeAll();
        harness.load("init {\n" + statements + "\n}\n");
    }
    VyParticlePools& pools() { return harness.content()->particles; }
    std::string text(const char* name) { return harness.text(harness.variable(name)); }
    static int bornLastTick(const VyParticleSystemInstance* instance) {
        int born = 0;
        for (const VyParticle* particle : instance->particles)
            born += particle->age == 1 ? 1 : 0;
        return born;
    }

    VyParticleSystem system;
    ESceneElement* source = nullptr;
    ESceneElement* target = nullptr;
};

// Emission for 100 ticks, a pause of 200, then "e_emit_started" with the owner and the next
// 100 ticks.
TEST_F(ParticleCommands, ALoopingEmitterCallsEmitStartedAtEachCycle) {
    run("set #starts 0\n}\nfun e_emit_started {\n add #starts 1");
    VyParticleSystemInstance* instance = pools().takeInstance();
    instance->start(source, true, nullptr, source, 0, 0, -1);
    ASSERT_NE(instance->emitStartedEvent, nullptr);
    std::string pattern;
    for (int tick = 1; tick <= 400; tick++) {
        instance->update(2);
        const int born = bornLastTick(instance);
        if (tick == 1 || tick == 99 || tick == 100 || tick == 299 || tick == 300 || tick == 399 || tick == 400)
            pattern += std::to_string(tick) + ":" + std::to_string(born) + " ";
        if (tick == 299) {
            EXPECT_EQ(text("#starts"), "0");
        }
    }
    EXPECT_EQ(pattern, "1:1 99:1 100:0 299:0 300:1 399:1 400:0 ");
    EXPECT_EQ(text("#starts"), "1");
    instance->clear();
    pools().giveBackInstance(instance);
}

// "particles": the running instance becomes the fading one and a new one runs the source's
// description; the fading instance it replaces goes back to the pools, and without a source
// only the fading one is left.
TEST_F(ParticleCommands, ParticlesReplacesAndFadesTheEmitter) {
    run("particles $tgt $src");
    VyParticleSystemInstance* first = target->particleInstance;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(target->isParticleElement);
    EXPECT_EQ(first->owner, source);
    EXPECT_EQ(first->attachment, target);
    EXPECT_TRUE(first->loop);
    EXPECT_EQ(target->secondParticleInstance, nullptr);

    run("particles $tgt $src 2");
    EXPECT_EQ(target->secondParticleInstance, first);
    EXPECT_FALSE(first->loop);
    EXPECT_TRUE(first->emissionOver);
    EXPECT_FLOAT_EQ(target->secondInstanceFadePerTick, 1.0f / 200.0f);
    ASSERT_NE(target->particleInstance, nullptr);
    EXPECT_NE(target->particleInstance, first);
    const int made = pools().madeInstanceCount();

    // The fading instance still running is replaced: it goes back to the free list, and the
    // new emitter takes it from there (no record is made).
    run("particles $tgt $src");
    EXPECT_EQ(pools().madeInstanceCount(), made);
    EXPECT_EQ(pools().freeInstanceCount(), 0);
    EXPECT_FLOAT_EQ(target->secondInstanceFadePerTick, 1.0f / 5000.0f);

    run("particles $tgt");
    EXPECT_EQ(target->particleInstance, nullptr);
    EXPECT_NE(target->secondParticleInstance, nullptr);
    EXPECT_EQ(pools().freeInstanceCount(), 1);

    // The element fades the second instance while it lives and gives it back when it dies.
    run("particles $tgt $src");
    system.lifetimeMin = system.lifetimeMax = 50;
    target->runValue.setNumber(1.0f);
    for (int i = 0; i < 3; i++)
        target->tick();
    run("particles $tgt $src 0.5");
    VyParticleSystemInstance* fading = target->secondParticleInstance;
    ASSERT_NE(fading, nullptr);
    ASSERT_FALSE(fading->particles.isEmpty());
    target->tick();
    EXPECT_FLOAT_EQ(fading->alphaFactor, 1.0f - 1.0f / 50.0f);
    for (int i = 0; i < 60 && target->secondParticleInstance; i++)
        target->tick();
    EXPECT_EQ(target->secondParticleInstance, nullptr);
    EXPECT_TRUE(fading->particles.isEmpty());
}

// An emitter started from an element of another scene ("particles" with a source from a zoom
// scene) reads that element's description at every tick: when that scene unloads, the emitter
// stops and its records go back before the element goes, and emitters that read nothing from it
// run on.
TEST_F(ParticleCommands, AnEmitterWhoseSourceSceneUnloadsIsGivenBack) {
    VyScene* zoom = harness.addScene("zoom");
    auto* smoke = new ESceneElement();
    smoke->init(zoom, harness.intern("smoke"));
    zoom->elements.append(smoke);
    smoke->particleSystem = &system;
    ESceneElement* lamp = add("lamp", 100, 100);
    for (ESceneElement* element : {target, lamp}) {
        VyParticleSystemInstance* instance = pools().takeInstance();
        element->particleInstance = instance;
        instance->start(element == target ? smoke : source, true, nullptr, element, 0, 0, -1);
        instance->update(2);
        ASSERT_FALSE(instance->particles.isEmpty());
    }
    VyParticleSystemInstance* fromZoom = target->particleInstance;
    const int freeBefore = pools().freeInstanceCount();
    // The zoom scene unloads: its emitters go back, then its elements end.
    harness.content()->releaseSceneParticles(zoom);
    zoom->elements.removeAll();
    delete smoke;
    EXPECT_EQ(target->particleInstance, nullptr);
    EXPECT_TRUE(fromZoom->particles.isEmpty());
    EXPECT_EQ(pools().freeInstanceCount(), freeBefore + 1);
    ASSERT_NE(lamp->particleInstance, nullptr);
    EXPECT_FALSE(lamp->particleInstance->particles.isEmpty());
    // The element ticks on without reading the element that went.
    target->runValue.setNumber(1.0f);
    target->tick();
    EXPECT_EQ(target->particleInstance, nullptr);
}

// "emit" places or attaches a free-standing emitter; "emit_stop" ends the element's emitters;
// "pre_emit" runs an element's emitter forward; "if_particle" tests for a description.
// An element running another's emitter stands for that element; a fade of 0 seconds or less
// leaves the old emitter at its alpha until its particles die.
TEST_F(ParticleCommands, ParticlesTakesTheSourceOfARunningEmitterAndANonPositiveFade) {
    add("relay", 100, 100);
    run("particles $relay $src");
    run("particles $tgt $relay");
    ASSERT_NE(target->particleInstance, nullptr);
    EXPECT_EQ(target->particleInstance->owner, source);
    for (const char* seconds : {"0", "-3", "0.004"}) {
        run(std::string("particles $tgt $src ") + seconds);
        EXPECT_EQ(target->secondInstanceFadePerTick, 0.0f) << seconds;
    }
    run("particles $tgt $src 0.006");
    EXPECT_FLOAT_EQ(target->secondInstanceFadePerTick, 1.0f);
}

TEST_F(ParticleCommands, EmitPreEmitStopAndTest) {
    run("emit $src $tgt 5 6");
    ASSERT_EQ(pools().running.count(), 1);
    VyParticleSystemInstance* placed = pools().running[0];
    EXPECT_EQ(placed->attachment, nullptr);
    EXPECT_FLOAT_EQ(placed->emitterX, 505.0f);
    EXPECT_FLOAT_EQ(placed->emitterY, 106.0f);
    EXPECT_EQ(placed->scene, harness.scene());
    EXPECT_FALSE(placed->loop);
    EXPECT_EQ(placed->tag, -1.0f);

    run("emit $src $tgt 5 6 1 1 3");
    ASSERT_EQ(pools().running.count(), 2);
    VyParticleSystemInstance* attached = pools().running[1];
    EXPECT_EQ(attached->attachment, target);
    EXPECT_FLOAT_EQ(attached->emitterX, 5.0f);
    EXPECT_TRUE(attached->loop);
    EXPECT_EQ(attached->tag, 3.0f);

    run("emit $src 5\nemit 5 $tgt");
    EXPECT_EQ(pools().running.count(), 2);
    run("emit_stop $tgt\nemit_stop 5");
    EXPECT_EQ(pools().running.count(), 2);
    run("emit_stop $src");
    EXPECT_TRUE(pools().running.isEmpty());

    run("particles $tgt $src\npre_emit $tgt");
    EXPECT_EQ(target->particleInstance->particles.count(), 1);
    EXPECT_GT(target->particleInstance->clock, 0);

    run("if_particle $src {\n set #r yes\n } else {\n set #r no\n }");
    EXPECT_EQ(text("#r"), "yes");
    run("if_particle $tgt {\n set #r yes\n } else {\n set #r no\n }");
    EXPECT_EQ(text("#r"), "no");
    run("if_particle 5 {\n set #r yes\n } else {\n set #r no\n }");
    EXPECT_EQ(text("#r"), "no");
}

// Scripts stop and restart an element's sway through its "disable_wiggler" value.
TEST_F(ParticleCommands, ScriptsHoldTheSwayThroughDisableWiggler) {
    run("set $tgt.disable_wiggler 1");
    EXPECT_EQ(target->disableWigglerValue.payload.number, 1.0f);
    run("set $tgt.disable_wiggler 0");
    EXPECT_EQ(target->disableWigglerValue.payload.number, 0.0f);
}

}  // namespace
