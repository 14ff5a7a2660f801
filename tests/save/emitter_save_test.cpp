// A particle element's emitter in saves: the owner of the running emitter travels in both forms
// and restarts the emitter when a freshly loaded scene reads it; no emitter, an emitter not
// started yet, and an owner the loaded scene no longer has leave the loaded element's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/game/KRandom.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/game/VyContent.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptHarness.h"
#include "tests/support/SavedState.h"

namespace {

// What the session before the save did to the lamp's emitter.
enum class Session {
    // "particles $lamp $torch" and "particles $stone $torch": the lamp, and the stone that is
    // no particle element of its own, emit the torch's description.
    TorchEmitter,
    // The lamp was never given an emitter.
    NoEmitter,
    // The lamp's emitter was taken but never ticked: the record still names its last user.
    UnstartedEmitter,
};

// The test scene as its file makes it: a torch whose description differs from the lamp's, the
// lamp (a ".particles" element: a description and an instance not started yet), and a stone.
// The torch is named torchName, so a later game can lack the element a save names.
struct Hall {
    explicit Hall(ScriptHarness& harness, const char* torchName = "torch") : harness(harness) {
        torchSystem.readText("Q 0 0 1 3\nE 0\nC 1\nL 0.5\n", "data/particles/", nullptr);
        lampSystem.readText("Q 0 0 1 3\nE 0\nC 1\nL 0.5\n", "data/particles/", nullptr);
        torch = add(torchName);
        torch->particleSystem = &torchSystem;
        lamp = add("lamp");
        lamp->particleSystem = &lampSystem;
        lamp->isParticleElement = true;
        lamp->particleInstance = pools().takeInstance();
        stone = add("stone");
    }
    ~Hall() {
        for (ESceneElement* element : {torch, lamp, stone}) {
            if (VyParticleSystemInstance* instance = element->particleInstance) {
                instance->clear(&pools());
                pools().giveBackInstance(instance);
                element->particleInstance = nullptr;
            }
        }
    }
    ESceneElement* add(const char* name) {
        ESceneElement* element = harness.addElement(name);
        element->runValue.setNumber(1.0f);
        harness.scene()->updateOrder.append(element);
        return element;
    }
    VyParticlePools& pools() { return harness.content()->particles; }

    ScriptHarness& harness;
    VyParticleSystem torchSystem;
    VyParticleSystem lampSystem;
    ESceneElement* torch = nullptr;
    ESceneElement* lamp = nullptr;
    ESceneElement* stone = nullptr;
};

class EmitterSaveTest : public ::testing::Test {
protected:
    EmitterSaveTest() { seedRandom(7); }

    // Plays the session, then saves the test scene in both forms.
    void save(Session session) {
        ScriptHarness harness;
        Hall hall(harness);
        switch (session) {
        case Session::TorchEmitter:
            harness.load("init {\nparticles $lamp $torch\nparticles $stone $torch\n}\n");
            for (ESceneElement* element : {hall.lamp, hall.stone}) {
                for (int i = 0; i < 5; i++)
                    element->tick();
                ASSERT_NE(element->particleInstance, nullptr);
                ASSERT_EQ(element->particleInstance->owner, hall.torch);
            }
            break;
        case Session::NoEmitter:
            hall.pools().giveBackInstance(hall.lamp->particleInstance);
            hall.lamp->particleInstance = nullptr;
            break;
        case Session::UnstartedEmitter: hall.lamp->particleInstance->owner = hall.stone; break;
        }
        hall.lamp->savedState = true;
        // Only the lamp is written ("particles" marked the torch too), so that a scene without
        // the torch can read the save: a binary record of an element the scene lacks fails it.
        hall.torch->savedState = false;
        VyScene* scene = harness.scene();

        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(scene->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(binaryPath().c_str()) && stream.close());

        VySaveArchive archive(harness.content());
        ASSERT_TRUE(archive.beginWrite(xmlFolder().c_str()));
        archive.currentNode = archive.sceneRoot(scene->fullName);
        archive.serializeScene(*scene);
        archive.writeAll();
    }

    // Reads the save in one form into the freshly loaded scene.
    void load(ScriptHarness& harness, bool xml) {
        VyScene* scene = harness.scene();
        if (xml) {
            VySaveArchive archive(harness.content());
            ASSERT_TRUE(archive.beginRead(xmlFolder().c_str(), false));
            archive.currentNode = *archive.openSceneDocument(scene->fullName);
            ASSERT_TRUE(archive.enterChild("Scene"));
            EXPECT_TRUE(scene->serializeXml(&archive));
        } else {
            VySaveStream stream(harness.content());
            ASSERT_TRUE(stream.openRead(binaryPath().c_str()));
            EXPECT_TRUE(readScenePart(stream, scene));
            stream.close();
        }
    }

    std::string binaryPath() { return folder.at("hall.sav"); }
    std::string xmlFolder() { return folder.at("xml"); }

    ScratchFolder folder;
};

// The lamp and the stone emitted the torch's description: after the load, before any tick,
// each runs a looping emitter of the loaded torch attached to itself, and its ticks emit the
// torch's particles. The stone, a plain element in the loaded scene, draws them again.
TEST_F(EmitterSaveTest, TheEmitterRestartsFromTheRestoredOwner) {
    save(Session::TorchEmitter);
    for (bool xml : {false, true}) {
        ScriptHarness harness;
        Hall hall(harness);
        EXPECT_FALSE(hall.stone->isParticleElement);
        load(harness, xml);
        for (ESceneElement* element : {hall.lamp, hall.stone}) {
            SCOPED_TRACE(std::string(element->name) + (xml ? " XML" : " binary"));
            EXPECT_TRUE(element->isParticleElement);
            VyParticleSystemInstance* instance = element->particleInstance;
            ASSERT_NE(instance, nullptr);
            EXPECT_TRUE(instance->started);
            EXPECT_EQ(instance->owner, hall.torch);
            EXPECT_TRUE(instance->loop);
            EXPECT_EQ(instance->scene, nullptr);
            EXPECT_EQ(instance->attachment, element);
            EXPECT_EQ(instance->emitterX, 0.0f);
            EXPECT_EQ(instance->emitterY, 0.0f);
            EXPECT_EQ(instance->tag, -1.0f);
            EXPECT_EQ(element->secondParticleInstance, nullptr);

            for (int i = 0; i < 20; i++)
                element->tick();
            ASSERT_EQ(element->particleInstance, instance);
            EXPECT_EQ(instance->owner, hall.torch);
            EXPECT_EQ(instance->activeDescription(), &hall.torchSystem);
            EXPECT_GT(instance->liveParticleCount(), 0);
            // Saved again, the element names the torch again.
            EXPECT_EQ(element->savedEmitterOwner(), hall.torch);
        }
        // The instance the loaded lamp had went back to the pools and came out again: only
        // the stone's emitter needed a new record.
        EXPECT_EQ(hall.pools().madeInstanceCount(), 2);
    }
}

// Nothing to restart: the loaded lamp keeps the instance its file gave it, which its first tick
// starts with the lamp's own description.
TEST_F(EmitterSaveTest, WithoutAnOwnerTheLoadedEmitterIsTheElementsOwn) {
    struct Case {
        const char* what;
        Session session;
        // The name the loaded scene gives the torch.
        const char* torchName;
    };
    const Case cases[] = {
        {"no emitter", Session::NoEmitter, "torch"},
        {"emitter never started", Session::UnstartedEmitter, "torch"},
        {"owner gone from the loaded scene", Session::TorchEmitter, "brazier"},
    };
    for (const Case& c : cases) {
        save(c.session);
        for (bool xml : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (xml ? " XML" : " binary"));
            ScriptHarness harness;
            Hall hall(harness, c.torchName);
            VyParticleSystemInstance* own = hall.lamp->particleInstance;
            load(harness, xml);
            EXPECT_TRUE(hall.lamp->savedState);
            ASSERT_EQ(hall.lamp->particleInstance, own);
            EXPECT_FALSE(own->started);

            for (int i = 0; i < 20; i++)
                hall.lamp->tick();
            ASSERT_EQ(hall.lamp->particleInstance, own);
            EXPECT_EQ(own->owner, hall.lamp);
            EXPECT_EQ(own->activeDescription(), &hall.lampSystem);
            EXPECT_GT(own->liveParticleCount(), 0);
            EXPECT_EQ(hall.stone->particleInstance, nullptr);
            EXPECT_FALSE(hall.stone->isParticleElement);
        }
    }
}

}  // namespace
