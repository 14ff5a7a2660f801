// The demo's locations saved and read back: the harbour (and every other demo location that
// exists), changed as a session would change it, is written in the binary and in the XML form
// and read into a freshly booted game, where it equals what was saved, field by field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/DemoGameTest.h"
#include "tests/support/SavedState.h"

namespace {

// The demo's locations that saves are checked on.
const char* const LOCATIONS[] = {"harbour", "lighthouse_base"};

// Checks that scene state survives a save and a load. One boot changes the scenes, records their
// fields as text in `saved` and writes both save forms; then each form is read into a newly booted
// game and the fields are compared. Only those strings and the files carry over between boots,
// since each boot ends in resetProcessState. Scenes are matched by position, so every boot must
// yield them in the same order.
class DemoSaveRoundTripTest : public DemoGameTest {
protected:
    // Names the content doesn't have are skipped, so the result can be shorter than LOCATIONS but
    // keeps its order, which is also the order of the scenes in the binary file.
    std::vector<VyScene*> locations(VyContent* content) {
        std::vector<VyScene*> found;
        for (const char* name : LOCATIONS) {
            if (VyScene* scene = content->findScene(internString(name)))
                found.push_back(scene);
        }
        return found;
    }

    std::string binaryPath() { return stateFolder("LanternKeeper") + "/round_trip.sav"; }
    std::string xmlFolder() { return stateFolder("LanternKeeper") + "/round_trip"; }
};

TEST_F(DemoSaveRoundTripTest, TheLocationsReadBackIntoAFreshGameEqual) {
    std::vector<std::vector<std::string>> saved;
    {
        VyContent* content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        std::vector<VyScene*> scenes = locations(content);
        ASSERT_FALSE(scenes.empty());
        ASSERT_EQ(scenes[0]->fullName, internString("harbour"));
        // Counts on across scenes, so that neighbouring elements get different values. The sixth
        // element, for example, gets a forced position, forcedX 60, alpha 0.56 and, as 6 divides
        // by 3, is hidden.
        int n = 0;
        for (VyScene* scene : scenes) {
            scene->flushPendingActions();
            for (ESceneElement* element : scene->elements) {
                n++;
                element->savedState = true;
                element->forcedPosition = n % 2 == 0;
                element->forcedX = 10.0f * n;
                element->customAlpha = 0.5f + 0.01f * (n % 10);
                element->visible = n % 3 != 0;
                element->customProperties.findOrAdd(internString("visits"), true)->value.setNumber(1.0f * n);
            }
            VyScriptContext* context = scene->scriptContext;
            context->findOrCreateVariable("#round_trip")->value->setText(internString("kept"));
            VyScriptSignal* signal = context->findOrCreateSignal(internString("round_trip_bell"));
            signal->countdown = 40;
            // Taken after the last change and before either form is written, so both are held to
            // the same expected fields.
            saved.push_back(savedSceneFields(scene));
        }
        VySaveStream stream(content);
        ASSERT_TRUE(stream.beginWrite());
        for (VyScene* scene : scenes)
            ASSERT_TRUE(scene->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(binaryPath().c_str()) && stream.close());
        VySaveArchive archive(content);
        ASSERT_TRUE(archive.beginWrite(xmlFolder().c_str()));
        for (VyScene* scene : scenes) {
            archive.currentNode = archive.sceneRoot(scene->fullName);
            archive.serializeScene(*scene);
        }
        archive.writeAll();
        // The files must be complete before the process state is reset and the next boot reads
        // them.
        content->waitForQueuedSaves();
        resetProcessState();
    }
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        VyContent* content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        std::vector<VyScene*> scenes = locations(content);
        // The comparisons below index both lists together, so a differing count has to stop the
        // test here.
        ASSERT_EQ(scenes.size(), saved.size());
        // A fresh game differs, or the round trip would prove nothing.
        EXPECT_NE(savedSceneFields(scenes[0]), saved[0]);
        if (xml) {
            VySaveArchive archive(content);
            ASSERT_TRUE(archive.beginRead(xmlFolder().c_str(), false));
            for (VyScene* scene : scenes) {
                archive.currentNode = *archive.openSceneDocument(scene->fullName);
                ASSERT_TRUE(archive.enterChild("Scene"));
                EXPECT_TRUE(scene->serializeXml(&archive));
            }
        } else {
            VySaveStream stream(content);
            ASSERT_TRUE(stream.openRead(binaryPath().c_str()));
            for (VyScene* scene : scenes) {
                // Writing needed only serializeBinary, but on reading the tag and name that
                // precede each scene are taken off first, and the name shows that the stream
                // stands at the expected scene.
                std::uint8_t tag = 0;
                EInternedString name = nullptr;
                ASSERT_TRUE(stream.serializeByte(tag) && stream.serializeString(name));
                ASSERT_EQ(name, scene->fullName);
                EXPECT_TRUE(scene->serializeBinary(&stream));
            }
            // Nothing left over means the scenes read exactly as many bytes as were written.
            EXPECT_EQ(stream.remainingBytes(), 0);
        }
        // Compared only once all scenes are read, so a later load that disturbed an earlier scene
        // would show too.
        for (size_t i = 0; i < scenes.size(); i++)
            EXPECT_EQ(savedSceneFields(scenes[i]), saved[i]) << scenes[i]->fullName;
        resetProcessState();
    }
}

}  // namespace
