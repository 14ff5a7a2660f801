// A scene's and its elements' state in saves: the round trip of a changed scene in both forms
// into a freshly made content, the binary form's version gates and damage, and the flush of
// pending actions before a save.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/save/VySaveWriter.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/LogText.h"
#include "tests/support/SavedState.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptHarness.h"

namespace {

// Everything a scene save holds, as text.
struct SceneSnapshot {
    std::vector<std::vector<std::string>> elements;
    std::vector<std::string> script;
};

// The fixture: the scene "hall" with five elements and two groups, as its file would make it.
struct HallWorld {
    explicit HallWorld(ScriptHarness& harness) {
        hall = harness.addScene("hall");
        for (const char* name : {"lamp", "door", "crate", "crop_box", "ghost"})
            elements.push_back(harness.addElement(name, hall));
        for (const char* name : {"crop_box", "row"}) {
            ESceneGroup* group = hall->groupPool.produce();
            group->init(hall, harness.intern(name));
            hall->groups.append(group);
        }
        hall->groups[0]->members.append(lamp());
        lamp()->cropElement = element("crop_box");
        hall->groups[1]->members.append(door());
        hall->groups[1]->members.append(lamp());
    }
    ESceneElement* lamp() { return elements[0]; }
    ESceneElement* door() { return elements[1]; }
    ESceneElement* element(const char* name) {
        for (ESceneElement* e : elements) {
            if (std::strcmp(e->name, name) == 0)
                return e;
        }
        return nullptr;
    }

    // What a player's session changed.
    void change(ScriptHarness& harness) {
        ESceneElement* e = lamp();
        e->savedState = true;
        e->frameFrom = 3;
        e->frameTo = 40;
        e->frameSpeed = 0.5f;
        e->frameTime = 12.25f;
        e->isAnimating = true;
        e->forcedPosition = true;
        e->forcedX = 120.5f;
        e->forcedY = -3.0f;
        e->forcedZ = true;
        e->forcedZValue = 7.0f;
        e->forcedRgba = true;
        e->forcedRgb = true;
        e->forcedRed = 0.25f;
        e->forcedGreen = 0.5f;
        e->forcedBlue = 0.75f;
        e->forcedAlpha = 0.125f;
        e->forcedAngle = true;
        e->forcedAngleValue = 90.0f;
        e->customAlpha = 0.5f;
        e->parent = door();
        e->visible = false;
        e->activeValue.setNumber(0.0f);
        e->proActiveValue.setPointer(vtElement, door());
        e->isLookable = 1;
        e->isTakeable = 1;
        e->isSlidable = 1;
        e->forcedBounder = element("crate");
        e->movingType = 2;
        e->pointerIndex = 7;
        e->noHintValue.setNumber(1.0f);
        e->imageElement = element("crate");
        e->hoverVolume = 0.75f;
        e->textValue.setText(harness.intern("lit"));
        e->textKeyValue.setText(harness.intern("lamp_key"));
        e->textColorGValue.setNumber(0.5f);
        e->customProperties.findOrAdd(harness.intern("weight"), true)->value.setNumber(3.0f);
        e->customProperties.findOrAdd(harness.intern("label"), true)->value.setText(harness.intern("brass"));
        // Changed but never saved.
        element("ghost")->savedState = true;
        element("ghost")->noSerializeValue.setNumber(1.0f);
        element("ghost")->customAlpha = 0.0f;

        VyScriptContext* context = hall->scriptContext;
        context->findOrCreateVariable("#gold")->value->setNumber(7.0f);
        context->findOrCreateVariable("#motto")->value->setText(harness.intern("ahoy"));
        VyScriptTask* quest = context->findOrCreateTask(harness.intern("quest"));
        quest->setState(TASK_ENABLED);
        quest->properties.findOrAdd(harness.intern("stage"), true)->value.setNumber(2.0f);
        VyScriptSignal* bell = context->findOrCreateSignal(harness.intern("bell"));
        bell->countdown = 5;
        bell->firePending = true;
        // Raised for the next pass only: pending too.
        context->findOrCreateSignal(harness.intern("gong"))->firePending = true;
        context->findOrCreateSignal(harness.intern("quiet"));
        // The crop group now holds the door instead of the lamp; the row is reversed.
        ESceneGroup* crop = hall->groups[0];
        crop->members.removeAll();
        crop->members.append(door());
        door()->cropElement = element("crop_box");
        lamp()->cropElement = nullptr;
        crop->changed = true;
        ESceneGroup* row = hall->groups[1];
        row->members.removeAll();
        row->members.append(lamp());
        row->members.append(door());
        row->changed = true;
    }

    SceneSnapshot snapshot() {
        SceneSnapshot shot;
        for (ESceneElement* e : elements)
            shot.elements.push_back(savedElementFields(e));
        VyScriptContext* context = hall->scriptContext;
        for (const char* name : {"#gold", "#motto"}) {
            VyScriptVariable* variable = context->findVariable(internString(name));
            shot.script.push_back(std::string(name) + " = " + (variable ? savedValueText(*variable->value) : "(none)"));
        }
        VyScriptTask* quest = context->findOrCreateTask(internString("quest"));
        ENamedValue* stage = quest->properties.findOrAdd(internString("stage"), false);
        shot.script.push_back("quest " + std::to_string(quest->state) + " stage " +
                              (stage ? savedValueText(stage->value) : ""));
        VyScriptSignal* bell = context->findOrCreateSignal(internString("bell"));
        shot.script.push_back("bell " + std::to_string(bell->countdown) + " " + std::to_string(bell->firePending));
        for (ESceneGroup* group : hall->groups) {
            std::string members = std::string(group->name) + ":";
            for (ESceneElement* member : group->members)
                members += " " + savedElementName(member);
            shot.script.push_back(members + " changed " + std::to_string(group->changed));
        }
        return shot;
    }

    VyScene* hall = nullptr;
    std::vector<ESceneElement*> elements;
};

class SceneStateTest : public ::testing::Test {
protected:
    // The hall saved in both forms: a binary scene part and an XML save folder.
    void saveHall(ScriptHarness& harness, HallWorld& world) {
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(world.hall->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(binary.c_str()) && stream.close());
        VySaveArchive archive(harness.content());
        ASSERT_TRUE(archive.beginWrite(xmlFolder.c_str()));
        archive.currentNode = archive.sceneRoot("hall");
        archive.serializeScene(*world.hall);
        archive.writeAll();
        // The content waits for its files before it goes.
    }

    void readHall(ScriptHarness& harness, HallWorld& world, bool xml) {
        if (xml) {
            VySaveArchive archive(harness.content());
            ASSERT_TRUE(archive.beginRead(xmlFolder.c_str(), false));
            archive.currentNode = *archive.openSceneDocument("hall");
            ASSERT_TRUE(archive.enterChild("Scene"));
            EXPECT_TRUE(world.hall->serializeXml(&archive));
        } else {
            VySaveStream stream(harness.content());
            ASSERT_TRUE(stream.openRead(binary.c_str()));
            EXPECT_TRUE(readScenePart(stream, world.hall));
            stream.close();
        }
    }

    ScratchFolder folder;
    const std::string binary = folder.at("hall.sav");
    const std::string xmlFolder = folder.at("xml");
};

TEST_F(SceneStateTest, AChangedSceneRoundTripsInBothFormsIntoAFreshContent) {
    SceneSnapshot expected;
    {
        ScriptHarness harness;
        HallWorld world(harness);
        world.change(harness);
        expected = world.snapshot();
        saveHall(harness, world);
    }
    // The saved state differs from a fresh scene's, or the round trip would prove nothing.
    {
        ScriptHarness harness;
        HallWorld world(harness);
        EXPECT_NE(world.snapshot().elements, expected.elements);
    }
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        ScriptHarness harness;
        HallWorld world(harness);
        readHall(harness, world, xml);
        const SceneSnapshot read = world.snapshot();
        // The lamp shows the crate's picture now; the ghost's "no_serialize" kept it out.
        ASSERT_EQ(read.elements.size(), expected.elements.size());
        for (size_t i = 0; i < read.elements.size(); i++) {
            if (world.elements[i] != world.element("ghost")) {
                EXPECT_EQ(read.elements[i], expected.elements[i]) << world.elements[i]->name;
            }
        }
        EXPECT_EQ(read.script, expected.script);
        EXPECT_EQ(world.element("ghost")->customAlpha, 1.0f);
        // Elements read from a save are written by every later save.
        EXPECT_TRUE(world.lamp()->savedState);
        EXPECT_FALSE(world.door()->savedState);
        // Only the pending signal travelled.
        EXPECT_EQ(world.hall->scriptContext->signals.find(harness.intern("quiet")), nullptr);
    }
}

// A scene of a lazily loaded tree reads its saved state after its init blocks ran, so what the
// player changed is what the scene comes back with, not what its init sets.
TEST_F(SceneStateTest, ALazySceneReadsItsSaveOverWhatItsInitSets) {
    ScriptHarness harness;
    harness.mountFiles({{"data/cellar/cellar.script", "init {\n set #gold 1\n}\n"}});
    VyContent* content = harness.content();
    content->contentReady = true;
    VyScene* cellar = harness.addScene("cellar");
    cellar->lazy = true;
    auto gold = [&]() { return cellar->scriptContext->findOrCreateVariable("#gold")->value->payload.number; };
    cellar->loadTree();
    ASSERT_TRUE(cellar->loaded);
    ASSERT_FLOAT_EQ(gold(), 1.0f);
    cellar->scriptContext->findOrCreateVariable("#gold")->value->setNumber(7.0f);
    {
        VySaveArchive archive(content);
        ASSERT_TRUE(archive.beginWrite(xmlFolder.c_str()));
        archive.currentNode = archive.sceneRoot("cellar");
        archive.serializeScene(*cellar);
        archive.writeAll();
    }
    content->waitForQueuedSaves();
    cellar->unloadTree();
    ASSERT_FALSE(cellar->loaded);

    VySaveArchive archive(content);
    ASSERT_TRUE(archive.beginRead(xmlFolder.c_str(), false));
    content->xmlSaveMode = true;
    content->saveArchive = &archive;
    cellar->loadTree();
    content->saveArchive = nullptr;
    content->xmlSaveMode = false;
    EXPECT_TRUE(cellar->loaded);
    EXPECT_FLOAT_EQ(gold(), 7.0f);
}

// A save lists every signal that was pending when it was made, so a signal the scene's boot
// raised and the save does not hold had fired by then: after the load it is pending no more,
// or its handlers would run a second time over the loaded state.
TEST_F(SceneStateTest, ALoadedSceneKeepsOnlyTheSavedPendingSignals) {
    {
        ScriptHarness harness;
        HallWorld world(harness);
        world.change(harness);
        saveHall(harness, world);
    }
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        ScriptHarness harness;
        HallWorld world(harness);
        VyScriptContext* context = world.hall->scriptContext;
        // What a fresh boot left pending: a signal raised for the next tick, one counting down,
        // and the saved one with another countdown.
        context->findOrCreateSignal(harness.intern("ho_init"))->firePending = true;
        context->findOrCreateSignal(harness.intern("chime"))->countdown = 4;
        context->findOrCreateSignal(harness.intern("bell"))->countdown = 9;
        readHall(harness, world, xml);
        std::vector<std::string> pending;
        for (VyScriptSignal* signal : context->signals) {
            if (signal->countdown > 0 || signal->firePending)
                pending.push_back(std::string(signal->name) + " " + std::to_string(signal->countdown) + " " +
                                  std::to_string(signal->firePending));
        }
        EXPECT_EQ(pending, (std::vector<std::string>{"bell 5 1", "gong 0 1"}));
    }
}

// A "mask_" group read back masks exactly its saved members, as a "crop_" group crops them: the
// member a script took out before the save is drawn unmasked after the load too.
TEST_F(SceneStateTest, AMaskGroupReadBackMasksExactlyItsSavedMembers) {
    // Pictures only by identity: nothing draws or releases them here.
    int fogPicture = 0;
    auto addFog = [&](ScriptHarness& harness, HallWorld& world, ESceneElement* member) {
        ESceneElement* fog = harness.addElement("mask_fog", world.hall);
        fog->picture = reinterpret_cast<VyRenderable*>(&fogPicture);
        ESceneGroup* group = world.hall->groupPool.produce();
        group->init(world.hall, harness.intern("mask_fog"));
        group->members.append(member);
        world.hall->groups.append(group);
        group->applyNameRules();
        return group;
    };
    {
        ScriptHarness harness;
        HallWorld world(harness);
        ESceneGroup* group = addFog(harness, world, world.door());
        group->changed = true;
        saveHall(harness, world);
        world.hall->findElementByText("mask_fog")->picture = nullptr;
    }
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        ScriptHarness harness;
        HallWorld world(harness);
        addFog(harness, world, world.lamp());
        ESceneElement* fog = world.hall->findElementByText("mask_fog");
        ASSERT_EQ(world.lamp()->maskElement, fog);
        readHall(harness, world, xml);
        EXPECT_EQ(world.lamp()->maskElement, nullptr);
        EXPECT_EQ(world.door()->maskElement, fog);
        fog->picture = nullptr;
    }
}

TEST_F(SceneStateTest, AnUnchangedSceneWritesOnlyItsNameAndEnd) {
    ScriptHarness harness;
    HallWorld world(harness);
    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.beginWrite());
    ASSERT_TRUE(world.hall->serializeBinary(&stream));
    ASSERT_TRUE(stream.openWrite(folder.at("plain.sav").c_str()) && stream.close());
    VySaveStream reader(harness.content());
    ASSERT_TRUE(reader.openRead(folder.at("plain.sav").c_str()));
    std::uint8_t tag = 0;
    EInternedString name = nullptr;
    ASSERT_TRUE(reader.serializeByte(tag) && reader.serializeString(name));
    EXPECT_EQ(tag, 'S');
    ASSERT_TRUE(reader.serializeByte(tag));
    EXPECT_EQ(tag, 'X');
    EXPECT_EQ(reader.remainingBytes(), 0);
}

// The element payload of older streams: each gate keeps the fields of newer versions as they
// were.
TEST_F(SceneStateTest, ElementPayloadFollowsTheStreamVersion) {
    struct Case {
        std::int32_t version;
        bool fromTo, frameState, parent, takeable, colour;
    };
    const Case cases[] = {
        {9, false, false, false, false, false}, {24, true, false, false, false, false},
        {25, true, true, false, false, false},  {28, true, true, false, false, false},
        {29, true, true, true, false, false},   {30, true, true, true, false, false},
        {33, true, true, true, false, false},   {34, true, true, true, true, false},
        {35, true, true, true, true, false},    {36, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ScriptHarness harness;
        HallWorld world(harness);
        const std::string path = folder.at("v" + std::to_string(c.version) + ".sav");
        ESceneElement* lamp = world.lamp();
        lamp->frameFrom = 3;
        lamp->frameSpeed = 0.5f;
        lamp->parent = world.door();
        lamp->isTakeable = 1;
        lamp->forcedRgb = true;
        lamp->forcedRed = 0.25f;
        // Forced RGB alone carries three colour floats: the alpha stays out of the file.
        lamp->forcedAlpha = 0.75f;
        {
            VySaveStream stream(harness.content());
            ASSERT_TRUE(stream.beginWrite(c.version));
            ASSERT_TRUE(lamp->serializeBinary(&stream));
            ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
        }
        ESceneElement* fresh = world.door();
        fresh->forcedRgb = true;  // the flag alone decides nothing before version 36
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.openRead(path.c_str()));
        EXPECT_TRUE(fresh->serializeBinary(&stream));
        EXPECT_TRUE(fresh->savedState);
        EXPECT_EQ(stream.remainingBytes(), 0) << "the reader walked what the writer wrote";
        EXPECT_EQ(fresh->frameFrom, c.fromTo ? 3 : 0);
        EXPECT_EQ(fresh->frameSpeed, c.frameState ? 0.5f : 1.0f);
        EXPECT_EQ(fresh->parent, c.parent ? world.door() : nullptr);
        EXPECT_EQ(fresh->isTakeable, c.takeable ? 1 : 0);
        EXPECT_EQ(fresh->forcedRed, c.colour ? 0.25f : 0.0f);
        EXPECT_EQ(fresh->forcedAlpha, 0.0f);
    }
}

// An animation read from a save ends, in both forms, as one the game plays does: a speed below the
// slowest the frame player takes, a time outside its range or positions beyond an hour would keep
// the element playing, and the content busy, for ever. Each held animation is logged once.
TEST_F(SceneStateTest, ASavedAnimationIsHeldToOneThatEnds) {
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::int32_t from, to;
        float speed, time;
        // The ticks it ends within, and whether it was held.
        int ticks;
        bool held;
    };
    const Case cases[] = {
        {"in range", -10, 0, 0.5f, -5.0f, 10, false},
        {"descending in range", 0, -10, 2.0f, 0.0f, 5, false},
        {"no speed", -10, 0, 0.0f, -10.0f, 1000, true},
        {"a speed below the slowest", -10, 0, 1e-30f, -10.0f, 1000, true},
        {"a backward speed", 0, -10, -1.0f, 0.0f, 1000, true},
        {"a speed that is no number", -10, 0, notANumber, -10.0f, 10, true},
        {"a time far past its start", 0, -10, 1.0f, 1e30f, 10, true},
        {"a time far before its start", -10, 0, 1.0f, -1e30f, 10, true},
        {"a time that is no number", -10, 0, 1.0f, notANumber, 10, true},
        {"positions across the whole int", INT_MIN, INT_MAX, 1.0f, static_cast<float>(INT_MIN), 720000, true},
    };
    constexpr int TICK_BOUND = 800000;
    for (const bool xml : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (xml ? " (XML)" : " (binary)"));
            ScriptHarness harness;
            HallWorld world(harness);
            ESceneElement* lamp = world.lamp();
            lamp->savedState = true;
            lamp->activeValue.setNumber(1.0f);
            lamp->isAnimating = true;
            lamp->frameFrom = c.from;
            lamp->frameTo = c.to;
            lamp->frameSpeed = c.speed;
            lamp->frameTime = c.time;
            saveHall(harness, world);
            VySaveWriter::shared().waitAll();

            ScriptHarness fresh;
            HallWorld loaded(fresh);
            clearLogBuffer();
            readHall(fresh, loaded, xml);
            ESceneElement* read = loaded.lamp();
            ASSERT_TRUE(read->isAnimating);
            EXPECT_EQ(logHas("Saved animation of lamp out of range"), c.held) << logText();
            int ticks = 0;
            // As the scene's tick steps its elements.
            while (read->isAnimating && ticks < TICK_BOUND) {
                read->stepFrames();
                read->tick();
                ticks++;
            }
            EXPECT_FALSE(read->isAnimating) << "still playing after " << TICK_BOUND << " ticks at " << read->frameTime;
            EXPECT_LE(ticks, c.ticks + 2);
        }
    }
}

// Scenes read one after the other from one file, their elements referring to each other's:
// a reference met in the middle of a scene's records (here the lamp's parent in the cellar)
// reaches a scene not looked at yet, and the elements after it still read into their own.
TEST_F(SceneStateTest, ScenesReferringToEachOthersElementsReadBackTogether) {
    const std::string path = folder.at("two.sav");
    auto make = [](ScriptHarness& harness) {
        VyScene* cellar = harness.addScene("cellar");
        harness.addElement("barrel", cellar);
        harness.addElement("cask", cellar);
        return cellar;
    };
    {
        ScriptHarness harness;
        HallWorld world(harness);
        VyScene* cellar = make(harness);
        ESceneElement* barrel = cellar->findElement(harness.intern("barrel"));
        world.lamp()->savedState = true;
        world.lamp()->parent = barrel;
        world.door()->savedState = true;
        world.door()->frameFrom = 17;
        barrel->savedState = true;
        barrel->parent = world.door();
        barrel->frameFrom = 5;
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(world.hall->serializeBinary(&stream) && cellar->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
    }
    ScriptHarness harness;
    HallWorld world(harness);
    VyScene* cellar = make(harness);
    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    ASSERT_TRUE(readScenePart(stream, world.hall));
    ASSERT_TRUE(readScenePart(stream, cellar));
    EXPECT_EQ(stream.remainingBytes(), 0);
    ESceneElement* barrel = cellar->findElement(harness.intern("barrel"));
    EXPECT_EQ(world.lamp()->parent, barrel);
    EXPECT_EQ(world.door()->frameFrom, 17);
    EXPECT_EQ(barrel->parent, world.door());
    EXPECT_EQ(barrel->frameFrom, 5);
    EXPECT_FALSE(cellar->findElement(harness.intern("cask"))->savedState);
}

// Hundreds of elements, each a little different (flags, small numbers and the length of its
// text), so that the stream's runs of records end at every place within an element's fields:
// read back into a fresh content, every element holds what was written.
TEST_F(SceneStateTest, ManyElementsReadBackWhereverTheStreamsRunsEnd) {
    constexpr int COUNT = 400;
    const std::string path = folder.at("many.sav");
    auto make = [](ScriptHarness& harness) {
        VyScene* yard = harness.addScene("yard");
        for (int i = 0; i < COUNT; i++)
            harness.addElement(("e" + std::to_string(i)).c_str(), yard);
        return yard;
    };
    std::vector<std::string> expected;
    {
        ScriptHarness harness;
        VyScene* yard = make(harness);
        for (int i = 0; i < COUNT; i++) {
            ESceneElement* e = yard->elements[i];
            e->savedState = true;
            e->frameFrom = i;
            e->frameTo = -i;
            e->frameSpeed = 0.25f * static_cast<float>(i);
            e->isAnimating = i % 2 != 0;
            e->animateIsEffect = i % 3 != 0;
            e->forcedPosition = i % 5 != 0;
            e->forcedX = static_cast<float>(i) + 0.5f;
            // The colour travels only with its flag.
            e->forcedRgb = i % 7 == 0;
            e->forcedRed = e->forcedRgb ? 0.125f * static_cast<float>(i % 8) : 0.0f;
            e->forcedAngle = i % 4 == 1;
            e->forcedAngleValue = static_cast<float>(i % 360);
            e->isLookable = static_cast<std::uint8_t>(i % 4);
            e->isMovable = static_cast<std::uint8_t>(i % 3);
            e->movingType = static_cast<std::uint8_t>(i % 6);
            e->isSlidable = static_cast<std::uint8_t>(i % 2);
            e->pointerIndex = static_cast<std::uint8_t>(i % 11);
            e->textValue.setText(harness.intern(std::string(static_cast<std::size_t>(i % 29), 'a' + i % 26).c_str()));
        }
        expected = savedSceneFields(yard);
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(yard->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
    }
    ScriptHarness harness;
    VyScene* yard = make(harness);
    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    ASSERT_TRUE(readScenePart(stream, yard));
    EXPECT_EQ(stream.remainingBytes(), 0);
    const std::vector<std::string> read = savedSceneFields(yard);
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); i++)
        ASSERT_EQ(read[i], expected[i]) << "field " << i;
}

TEST_F(SceneStateTest, AFailedRecordStoresNothingIntoItsField) {
    ScriptHarness harness;
    HallWorld world(harness);
    const std::string path = folder.at("cut.sav");
    world.lamp()->frameFrom = 3;
    {
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(world.lamp()->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
    }
    // The header's three records (5 bytes each), then two bytes of the first field's record.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, 17);
    world.door()->frameFrom = 11;
    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    EXPECT_FALSE(world.door()->serializeBinary(&stream));
    EXPECT_EQ(world.door()->frameFrom, 11);
}

// A damaged byte anywhere in an element's state fails the read at the record it lies in, just
// as a file cut short at that byte does: the fields before that record are read, the others
// keep what they held.
TEST_F(SceneStateTest, DamageInsideAnElementFailsAtItsOwnRecord) {
    const std::string path = folder.at("element.sav");
    std::string bytes;
    {
        ScriptHarness harness;
        HallWorld world(harness);
        world.change(harness);
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(world.lamp()->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The crate's fields after reading these bytes into a fresh hall, and whether the read held.
    auto readIntoCrate = [&](const std::string& file, bool& read) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
        ScriptHarness harness;
        HallWorld world(harness);
        VySaveStream stream(harness.content());
        read = stream.openRead(path.c_str()) && world.element("crate")->serializeBinary(&stream);
        return savedElementFields(world.element("crate"));
    };
    bool read = false;
    const auto whole = readIntoCrate(bytes, read);
    ASSERT_TRUE(read);
    // After the header's three records.
    constexpr std::size_t BODY = 15;
    bool cutRead = true;
    const auto untouched = readIntoCrate(bytes.substr(0, BODY), cutRead);
    EXPECT_FALSE(cutRead);
    EXPECT_NE(whole, untouched);
    for (std::size_t at = BODY; at < bytes.size(); at++) {
        SCOPED_TRACE("byte " + std::to_string(at));
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        bool damagedRead = true;
        const auto fromDamaged = readIntoCrate(damaged, damagedRead);
        const auto fromCut = readIntoCrate(bytes.substr(0, at), cutRead);
        EXPECT_FALSE(damagedRead);
        EXPECT_FALSE(cutRead);
        EXPECT_EQ(fromDamaged, fromCut);
    }
}

TEST_F(SceneStateTest, ASecondLoadKeepsTheElementsOwnPicture) {
    ScriptHarness harness;
    HallWorld world(harness);
    // Pictures only by identity: nothing draws or releases them here.
    int ownPicture = 0, cratePicture = 0;
    ESceneElement* crate = world.element("crate");
    crate->picture = reinterpret_cast<VyRenderable*>(&cratePicture);
    world.lamp()->imageElement = crate;
    world.lamp()->savedState = true;
    const std::string path = folder.at("image.sav");
    {
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(world.lamp()->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
    }
    ESceneElement* door = world.door();
    door->picture = reinterpret_cast<VyRenderable*>(&ownPicture);
    for (int load = 0; load < 2; load++) {
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.openRead(path.c_str()));
        ASSERT_TRUE(door->serializeBinary(&stream));
        EXPECT_EQ(door->imageElement, crate);
        EXPECT_EQ(door->picture, crate->picture);
        EXPECT_EQ(door->previousPicture, reinterpret_cast<VyRenderable*>(&ownPicture)) << "load " << load;
    }
    door->picture = door->previousPicture = crate->picture = nullptr;
}

TEST_F(SceneStateTest, VariablesOfVersionNineCarryNoValues) {
    ScriptHarness harness;
    HallWorld world(harness);
    VyScriptContext* context = world.hall->scriptContext;
    context->findOrCreateVariable("#gold")->value->setNumber(7.0f);
    const std::string path = folder.at("v9.sav");
    {
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.beginWrite(9));
        ASSERT_TRUE(world.hall->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
    }
    context->findOrCreateVariable("#gold")->value->setNumber(1.0f);
    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    EXPECT_TRUE(readScenePart(stream, world.hall));
    EXPECT_EQ(context->findOrCreateVariable("#gold")->value->payload.number, 1.0f);
}

// Hand-made record sequences that a damaged or edited save may hold.
TEST_F(SceneStateTest, DamagedScenePartsFailTheRead) {
    struct Case {
        const char* what;
        std::vector<std::string> records;  // a tag letter, then names; "#n" an int
        bool ok;
    };
    const Case cases[] = {
        {"a property before any element", {"R", "weight"}, false},
        {"a task property before any task", {"P", "stage"}, false},
        {"an element that does not exist", {"E", "nothing"}, false},
        {"an unknown record", {"Q", "x"}, false},
        {"a group count beyond the file", {"G", "row", "#100000000"}, false},
        {"a negative group count", {"G", "row", "#-1"}, false},
        {"a group of members that do not exist", {"G", "row", "#1", "nobody", "X"}, true},
        {"a missing group takes nobody", {"G", "nothing", "#1", "lamp", "X"}, true},
        // The element list is no group a save can name.
        {"the main group is not a saved group", {"G", "*", "#1", "lamp", "X"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptHarness harness;
        HallWorld world(harness);
        const std::string path = folder.at("damaged.sav");
        {
            VySaveStream stream(harness.content());
            ASSERT_TRUE(stream.beginWrite());
            bool tag = true;
            for (const std::string& record : c.records) {
                if (record[0] == '#') {
                    std::int32_t number = std::stoi(record.substr(1));
                    stream.serializeInt(number);
                } else if (tag || record == "X") {
                    std::uint8_t letter = static_cast<std::uint8_t>(record[0]);
                    stream.serializeByte(letter);
                    tag = false;
                } else {
                    EInternedString name = harness.intern(record.c_str());
                    stream.serializeString(name);
                }
            }
            ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
        }
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.openRead(path.c_str()));
        EXPECT_EQ(world.hall->serializeBinary(&stream), c.ok);
        // Whatever the save holds, the scene keeps its elements.
        EXPECT_EQ(world.hall->elementList().count(), 5);
    }
}

TEST_F(SceneStateTest, TheFlushRunsOnlyWhatWasPendingWhenItBegan) {
    ScriptHarness harness;
    // A delayed closure that queues itself again whenever it runs, and an element fading out
    // with an end block.
    ESceneElement* lamp = harness.addElement("lamp");
    harness.load(
        "fun again {\n after 0.01 {\n  call again\n }\n}\n"
        "init {\n call again\n fadeout lamp 0.5 {\n  set #gone yes\n }\n}\n");
    VyScene* scene = harness.scene();
    ASSERT_EQ(scene->scriptContext->delayedClosures.count(), 1);
    ASSERT_TRUE(scene->hasPendingElementActions());
    // The fade ends first (it is moved to the delayed list), then the two delayed closures run.
    EXPECT_EQ(scene->flushPendingActions(), 3);
    EXPECT_FALSE(lamp->visible);
    EXPECT_FALSE(scene->hasPendingElementActions());
    EXPECT_EQ(harness.text(harness.variable("#gone")), "yes");
    // What the closure queued waits for the next tick.
    EXPECT_EQ(scene->scriptContext->delayedClosures.count(), 1);
    EXPECT_EQ(scene->flushPendingActions(), 1);
}

// A fade without an end block ends at the flush even when nothing else waits: the save then
// holds the element as the fade leaves it, not half faded out and visible for good.
TEST_F(SceneStateTest, TheFlushEndsAFadeThatHasNoEndBlock) {
    ScriptHarness harness;
    ESceneElement* sail = harness.addElement("sail");
    ESceneElement* flag = harness.addElement("flag");
    harness.load("init {\n fadeout sail 0.5\n fadein flag 0.5\n}\n");
    VyScene* scene = harness.scene();
    ASSERT_GT(sail->fadeTotal, 0);
    ASSERT_EQ(sail->fadeClosure, nullptr);
    EXPECT_EQ(scene->flushPendingActions(), 0);
    EXPECT_FALSE(sail->visible);
    EXPECT_EQ(sail->fadeTotal, 0);
    EXPECT_TRUE(flag->visible);
    EXPECT_EQ(flag->fadeTotal, 0);
}

// The flush runs the soonest action first: the closure due in 20 ticks, then the shortest fade
// (its end closure runs in the pass after the fade ends), then of two fades that end together
// the one of the element earlier in the list.
TEST_F(SceneStateTest, TheFlushRunsTheSoonestActionFirst) {
    ScriptHarness harness;
    for (const char* name : {"lamp", "door", "gate"})
        harness.addElement(name);
    harness.load(
        "init {\n set #n 0\n"
        " fadeout lamp 0.5 {\n  add #n 1\n  set #lamp #n\n }\n"
        " fadeout door 0.5 {\n  add #n 1\n  set #door #n\n }\n"
        " fadeout gate 0.3 {\n  add #n 1\n  set #gate #n\n }\n"
        " after 0.2 {\n  add #n 1\n  set #after #n\n }\n"
        " after 0.1 {\n  add #n 1\n  set #early_a #n\n }\n"
        " after 0.1 {\n  add #n 1\n  set #early_b #n\n }\n}\n");
    // Each fade takes a pass to end and one for its closure; of two closures due together the
    // one queued later runs first.
    EXPECT_EQ(harness.scene()->flushPendingActions(), 9);
    EXPECT_EQ(harness.text(harness.variable("#early_b")), "1");
    EXPECT_EQ(harness.text(harness.variable("#early_a")), "2");
    EXPECT_EQ(harness.text(harness.variable("#after")), "3");
    EXPECT_EQ(harness.text(harness.variable("#gate")), "4");
    EXPECT_EQ(harness.text(harness.variable("#lamp")), "5");
    EXPECT_EQ(harness.text(harness.variable("#door")), "6");
}

}  // namespace
