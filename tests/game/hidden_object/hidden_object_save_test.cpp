// The saved state of a hidden-object game in both forms: a round trip in the middle of a
// disappear animation, a finished game, streams of an older version, and damaged streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "platform/game/KRandom.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/LogText.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Watchdog.h"

namespace {

class HiddenObjectSaveTest : public SceneTest {
protected:
    HiddenObjectSaveTest() {
        seedRandom(3);
        win32::srand(1);
        scene = adoptScene<VySceneHo>("ho_attic");
        for (const char* name : {"ho_cup", "ho_fan", "ho_key", "ho_rope|a", "ho_rope|b", "ho_lamp"})
            item(name);
        item("target_ho_lamp");
        item("picked_ho_cup");
        addElement(scene, "shelf", 10, 10, 10, 10);
        scene->buildUpdateOrder();
        define("fun ho_finished {\nadd #finished 1\n}\n");
        scene->initGame(0, 12, 0, 0);
    }

    ESceneElement* item(const char* name) {
        ESceneElement* element = addElement(scene, name, 200, 150, 40, 40, 1);
        element->hoInfo = scene->hoInfoPool.produce();
        element->hoInfo->reset(element);
        return element;
    }
    ESceneElement* named(const char* name) { return scene->findElementByText(name); }
    void define(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, "ho_save_test", false);
        context->link();
        context->runInitBlocks();
    }
    float var(const char* name) {
        EValue* value = scene->scriptContext->findOrCreateVariable(name)->value;
        return value && value->type == vtNumber ? value->payload.number : 0.0f;
    }
    void ticks(int n) {
        for (int i = 0; i < n; i++) {
            scene->refreshAll();
            scene->tick();
        }
    }

    // Everything the game keeps, as text: the round, the objects in list order and every
    // element's record with its links.
    std::string state() {
        char line[512];
        std::string text;
        std::snprintf(line, sizeof line, "started %d finished %d iteration %d/%d slots %d total %g\n", scene->started,
                      scene->finished, scene->currentIteration, scene->totalIterations, scene->listSlots,
                      scene->totalItems.type == vtNumber ? scene->totalItems.payload.number : -1.0f);
        text += line;
        for (VySceneHOItem* o : scene->objects) {
            std::snprintf(line, sizeof line,
                          "object %s slot %d at %g,%g picked %d done %d target %d alpha %g:", o->name, o->Index, o->x,
                          o->y, o->lastFoundIndex, o->foundCount, o->hasTarget, o->alpha);
            text += line;
            for (ESceneElement* e : o->instances)
                text += std::string(" ") + e->name;
            text += "\n";
        }
        for (ESceneElement* e : scene->elements) {
            VySceneElementHoInfo* r = e->hoInfo;
            if (!r)
                continue;
            std::snprintf(line, sizeof line,
                          "%s found %d/%d/%d disappearing %d strikeout %d timer %d height %g bounds %g %g "
                          "%g %g width %g in %d object %s picked %s target %s source %s\n",
                          e->name, r->found, r->foundIndex, r->foundTriggered, r->disappearing, r->strikingOut,
                          r->disappearTimer, r->disappearHeight, r->minX, r->minY, r->maxX, r->maxY, r->strikeoutWidth,
                          r->inThisGame, r->object ? r->object->name : "-", r->picked ? r->picked->name : "-",
                          r->target ? r->target->name : "-", r->source ? r->source->name : "-");
            text += line;
        }
        return text;
    }
    // What an unload and a fresh load leave: no game, blank records.
    void forget() {
        scene->clearObjects();
        scene->started = scene->finished = false;
        scene->currentIteration = scene->totalIterations = 0;
        scene->listSlots = 12;
        scene->totalItems.setNumber(0.0f);
        for (ESceneElement* e : scene->elements) {
            e->visible = true;
            if (e->hoInfo) {
                e->hoInfo->reset(e);
                e->hoInfo->inThisGame = 0;
            }
        }
    }

    bool writeBinary(const std::string& path, std::int32_t version = SAVE_STREAM_VERSION,
                     const std::function<bool(VySaveStream&)>& body = nullptr) {
        VySaveStream stream(content());
        if (!stream.beginWrite(version))
            return false;
        const bool written = body ? body(stream) : scene->serializeBinary(&stream);
        return written && stream.openWrite(path.c_str()) && stream.close();
    }
    bool readBinary(const std::string& path) {
        VySaveStream stream(content());
        if (!stream.openRead(path.c_str()))
            return false;
        std::uint8_t tag = 0;
        EInternedString name = nullptr;
        const bool read = stream.serializeByte(tag) && stream.serializeString(name) && scene->serializeBinary(&stream);
        stream.close();
        return read;
    }
    void writeXml(pugi::xml_document& document) {
        VySaveArchive archive(content());
        archive.writing = 1;
        archive.currentNode = document;
        archive.serializeScene(*scene);
    }
    bool readXml(pugi::xml_document& document) {
        VySaveArchive archive(content());
        archive.reading = 1;
        archive.currentNode = document.child("Scene");
        return scene->serializeXml(&archive);
    }

    // Saves the scene as it stands in one form and loads it back into the scene forgotten.
    bool saveAndLoad(bool xml, std::int32_t version = SAVE_STREAM_VERSION) {
        if (xml) {
            pugi::xml_document document;
            writeXml(document);
            forget();
            return readXml(document);
        }
        const std::string path = folder.at("edited.sav");
        if (!writeBinary(path, version))
            return false;
        forget();
        return readBinary(path);
    }
    VySceneHOItem* object(const char* name) { return scene->findObject(name); }

    VySceneHo* scene = nullptr;
    ScratchFolder folder;
};

TEST_F(HiddenObjectSaveTest, AGameSavedMidDisappearLoadsBackInBothFormsWithoutItsParticles) {
    ASSERT_EQ(scene->objects.count(), 5);
    // Found: the cup (its twin plays the animation), one of the two ropes; the lamp is on
    // its way to the target.
    named("ho_cup")->pickUp();
    named("ho_rope|a")->pickUp();
    ticks(30);
    VySceneElementHoInfo* sweep = named("picked_ho_cup")->hoInfo;
    ASSERT_TRUE(sweep->disappearing);
    ASSERT_GT(sweep->disappearTimer, -70);
    ASSERT_GT(sweep->maxX, sweep->minX);
    const std::string expected = state();
    VyParticleSystemInstance dissolve;

    const std::string path = folder.at("ho.sav");
    ASSERT_TRUE(writeBinary(path));
    pugi::xml_document document;
    writeXml(document);
    ASSERT_TRUE(document.child("Scene").child("HO_ITEMS").child("VyItem"));
    ASSERT_TRUE(document.child("Scene").child("HO_ELEMENTS").child("VyElement").child("VyInfo"));

    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        forget();
        ASSERT_NE(state(), expected);
        // A particle still running in the scene the save loads into is let go.
        dissolve.loop = true;
        named("ho_cup")->hoInfo->dissolveParticles[0] = &dissolve;
        ASSERT_TRUE(xml ? readXml(document) : readBinary(path));
        EXPECT_EQ(state(), expected);
        EXPECT_EQ(named("ho_cup")->hoInfo->dissolveParticles[0], nullptr);
        EXPECT_FALSE(dissolve.loop);
        // Found instances are hidden; the one still to find is not.
        EXPECT_FALSE(named("ho_cup")->visible);
        EXPECT_FALSE(named("ho_rope|a")->visible);
        EXPECT_TRUE(named("ho_rope|b")->visible);
    }
    // And the animation goes on from where it was.
    const int timer = sweep->disappearTimer;
    ticks(1);
    EXPECT_EQ(sweep->disappearTimer, timer + 1);

    // Counters a hostile save sets at their largest hold there, never overflowing.
    sweep->disappearTimer = std::numeric_limits<std::int32_t>::max();
    ticks(1);
    EXPECT_EQ(sweep->disappearTimer, std::numeric_limits<std::int32_t>::max());
    VySceneElementHoInfo* rope = named("ho_rope|b")->hoInfo;
    rope->object->lastFoundIndex = std::numeric_limits<std::int32_t>::max();
    named("ho_rope|b")->pickUp();
    EXPECT_EQ(rope->foundIndex, std::numeric_limits<std::int32_t>::max());
}

TEST_F(HiddenObjectSaveTest, AFinishedGameLoadsFinishedAndDoesNotEndAgain) {
    for (VySceneHOItem* object : std::vector<VySceneHOItem*>(scene->objects.begin(), scene->objects.end()))
        for (ESceneElement* instance : object->instances)
            instance->hoInfo->target ? instance->collect() : instance->pickUp();
    // The lamp was only placed: the script completes a placement by collecting it again.
    named("target_ho_lamp")->visible = false;
    named("ho_lamp")->collect();
    ticks(600);
    ASSERT_TRUE(scene->finished);
    ASSERT_EQ(var("#finished"), 1.0f);
    const std::string path = folder.at("done.sav");
    ASSERT_TRUE(writeBinary(path));
    pugi::xml_document document;
    writeXml(document);
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        forget();
        ASSERT_TRUE(xml ? readXml(document) : readBinary(path));
        EXPECT_TRUE(scene->finished);
        EXPECT_FALSE(scene->started);
        ticks(20);
        EXPECT_EQ(var("#finished"), 1.0f);
    }
}

// A scene saved before its script started a game loads with no game: it has nothing to finish
// and does not report "ho_finished" while it waits for its start.
TEST_F(HiddenObjectSaveTest, ASceneSavedBeforeItsGameLoadsWithNothingToFinish) {
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        forget();
        ASSERT_TRUE(saveAndLoad(xml));
        EXPECT_EQ(scene->objects.count(), 0);
        ticks(20);
        EXPECT_FALSE(scene->finished);
        EXPECT_EQ(var("#finished"), 0.0f);
    }
}

TEST_F(HiddenObjectSaveTest, AVersion23StreamLoadsIntoOneColumn) {
    const std::string path = folder.at("v23.sav");
    ASSERT_TRUE(writeBinary(path, 23));
    forget();
    ASSERT_TRUE(readBinary(path));
    ASSERT_EQ(scene->objects.count(), 5);
    // Placed as for a list of no objects: one column.
    for (VySceneHOItem* object : scene->objects)
        EXPECT_EQ(object->x, scene->objects[0]->x) << object->name;
    EXPECT_TRUE(scene->started);
}

TEST_F(HiddenObjectSaveTest, DamagedStreamsFailTheRead) {
    // The base scene's part, then a hidden-object block built by hand.
    auto block = [this](std::int32_t count, const std::string& objectName, bool end) {
        return [=, this](VySaveStream& stream) {
            std::uint8_t tag = 'H';
            std::uint8_t one = 1;
            std::uint8_t zero = 0;
            std::int32_t n = 0;
            std::int32_t slots = 12;
            std::int32_t saved = count;
            EValue total;
            total.setNumber(1.0f);
            bool ok = scene->VyScene::serializeBinary(&stream) && stream.serializeByte(tag) &&
                      stream.serializeByte(one) && stream.serializeByte(zero) && stream.serializeInt(n) &&
                      stream.serializeInt(n) && stream.serializeInt(slots) && stream.serializeInt(saved) &&
                      stream.serializeValue(total);
            tag = 'O';
            EInternedString name = internString(objectName.c_str());
            std::int32_t index = 0;
            float alpha = 1.0f;
            ok = ok && stream.serializeByte(tag) && stream.serializeString(name) && stream.serializeInt(index) &&
                 stream.serializeInt(n) && stream.serializeInt(n) && stream.serializeByte(zero) &&
                 stream.serializeByte(zero) && stream.serializeFloat(alpha);
            tag = end ? 'X' : 'Q';
            return ok && stream.serializeByte(tag);
        };
    };
    const std::string name63(63, 'n');
    const std::string name64(64, 'n');
    const struct {
        const char* what;
        std::int32_t count;
        std::string name;
        bool end;
        bool reads;
    } cases[] = {
        {"well formed", 1, "ho_cup", true, true},      {"longest name", 1, name63, true, true},
        {"name too long", 1, name64, true, false},     {"huge count", 1 << 30, "ho_cup", true, false},
        {"negative count", -1, "ho_cup", true, false}, {"unknown tag", 1, "ho_cup", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.at("damaged.sav");
        ASSERT_TRUE(writeBinary(path, SAVE_STREAM_VERSION, block(c.count, c.name, c.end)));
        forget();
        EXPECT_EQ(readBinary(path), c.reads);
        if (c.reads) {
            ASSERT_EQ(scene->objects.count(), 1);
            EXPECT_EQ(std::string(scene->objects[0]->name), c.name);
        }
    }

    // A stream cut short anywhere fails.
    const std::string whole = folder.at("whole.sav");
    ASSERT_TRUE(writeBinary(whole));
    std::FILE* file = std::fopen(whole.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<char> bytes(1 << 16);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    for (size_t cut : {bytes.size() - 1, bytes.size() - 7, bytes.size() / 2}) {
        const std::string path = folder.at("cut.sav");
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, cut, out);
        std::fclose(out);
        forget();
        EXPECT_FALSE(readBinary(path)) << cut;
    }
}

// What a load shows: an instance whose find was under way when the game was saved stays hidden,
// the twin that plays a found animation is hidden until it plays, and an element the script
// keeps out of saves ("no_serialize") keeps the record it has instead of the saved one.
TEST_F(HiddenObjectSaveTest, ALoadHidesWhatTheSaveFoundAndLeavesOutWhatTheScriptKeepsOut) {
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        forget();
        scene->initGame(0, 12, 0, 0);
        named("ho_fan")->hoInfo->foundTriggered = 1;
        ESceneElement* key = named("ho_key");
        key->noSerializeValue.setNumber(1.0f);
        key->hoInfo->found = 1;
        key->hoInfo->foundIndex = 7;
        ASSERT_TRUE(saveAndLoad(xml));
        EXPECT_FALSE(named("ho_fan")->visible);
        EXPECT_TRUE(named("ho_fan")->hoInfo->foundTriggered);
        EXPECT_FALSE(named("picked_ho_cup")->visible);
        EXPECT_EQ(named("ho_cup")->hoInfo->picked, named("picked_ho_cup"));
        EXPECT_TRUE(named("ho_lamp")->visible);
        EXPECT_EQ(key->hoInfo->found, 0);
        EXPECT_EQ(key->hoInfo->foundIndex, 0);
        EXPECT_TRUE(key->visible);
        key->noSerializeValue.setNumber(0.0f);
    }
}

// A stored binary save is read item by item in a fixed order: the header, each object, each
// element's record and the end tag. The block written is walked here in that order.
TEST_F(HiddenObjectSaveTest, TheBinaryBlockKeepsItsItemsInTheirOrder) {
    named("ho_cup")->pickUp();
    ticks(30);
    VySceneHOItem* rope = object("ho_rope");
    ASSERT_NE(rope, nullptr);
    rope->lastFoundIndex = 2;
    rope->foundCount = 1;
    rope->alpha = 0.25f;
    object("ho_fan")->nameDrawn = true;
    named("ho_key")->hoInfo->foundTriggered = 1;
    char line[512];
    std::string expected;
    std::snprintf(line, sizeof line, "H %d %d %d %d %d %d\n", scene->started, scene->finished, scene->currentIteration,
                  scene->totalIterations, scene->listSlots, scene->objects.count());
    expected += line;
    for (VySceneHOItem* o : scene->objects) {
        std::snprintf(line, sizeof line, "O %s %d %d %d %d %d %g\n", o->name, o->Index, o->lastFoundIndex,
                      o->foundCount, o->hasTarget, o->nameDrawn, o->alpha);
        expected += line;
    }
    for (ESceneElement* e : scene->elements) {
        VySceneElementHoInfo* r = e->hoInfo;
        std::snprintf(line, sizeof line, "L %s %d", e->name, r ? 1 : 0);
        expected += line;
        if (r) {
            std::snprintf(line, sizeof line, " %d %d %d %d %d %g %g %g %g %g %g %d %d %s", r->found, r->foundIndex,
                          r->disappearing, r->strikingOut, r->disappearTimer, r->strikeoutWidth, r->disappearHeight,
                          r->minX, r->minY, r->maxX, r->maxY, r->foundTriggered, r->inThisGame,
                          r->object ? r->object->name : "-");
            expected += line;
        }
        expected += "\n";
    }
    expected += "X\n";

    const std::string path = folder.at("layout.sav");
    ASSERT_TRUE(writeBinary(path));
    VySaveStream stream(content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    std::uint8_t tag = 0;
    EInternedString name = nullptr;
    ASSERT_TRUE(stream.serializeByte(tag) && stream.serializeString(name) && scene->VyScene::serializeBinary(&stream));
    std::string walked;
    std::uint8_t a = 0, b = 0;
    std::int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0;
    float f[6] = {};
    EValue total;
    ASSERT_TRUE(stream.serializeByte(tag) && stream.serializeByte(a) && stream.serializeByte(b) &&
                stream.serializeInt(i1) && stream.serializeInt(i2) && stream.serializeInt(i3) &&
                stream.serializeInt(i4) && stream.serializeValue(total));
    ASSERT_EQ(tag, 'H');
    std::snprintf(line, sizeof line, "H %d %d %d %d %d %d\n", a, b, i1, i2, i3, i4);
    walked += line;
    while (stream.serializeByte(tag) && tag == 'O') {
        ASSERT_TRUE(stream.serializeString(name) && stream.serializeInt(i1) && stream.serializeInt(i2) &&
                    stream.serializeInt(i3) && stream.serializeByte(a) && stream.serializeByte(b) &&
                    stream.serializeFloat(f[0]));
        std::snprintf(line, sizeof line, "O %s %d %d %d %d %d %g\n", name, i1, i2, i3, a, b, f[0]);
        walked += line;
    }
    while (tag == 'L') {
        std::uint8_t has = 0;
        ASSERT_TRUE(stream.serializeString(name) && stream.serializeByte(has));
        std::snprintf(line, sizeof line, "L %s %d", name, has);
        walked += line;
        if (has) {
            std::uint8_t d = 0, s = 0, t = 0, in = 0;
            EInternedString objectName = nullptr;
            ASSERT_TRUE(stream.serializeByte(a) && stream.serializeInt(i1) && stream.serializeByte(d) &&
                        stream.serializeByte(s) && stream.serializeInt(i2));
            for (float& value : f)
                ASSERT_TRUE(stream.serializeFloat(value));
            ASSERT_TRUE(stream.serializeByte(t) && stream.serializeByte(in) && stream.serializeString(objectName));
            std::snprintf(line, sizeof line, " %d %d %d %d %d %g %g %g %g %g %g %d %d %s", a, i1, d, s, i2, f[0], f[1],
                          f[2], f[3], f[4], f[5], t, in, objectName ? objectName : "-");
            walked += line;
        }
        walked += "\n";
        ASSERT_TRUE(stream.serializeByte(tag));
    }
    if (tag == 'X')
        walked += "X\n";
    stream.close();
    EXPECT_EQ(walked, expected);
}

TEST_F(HiddenObjectSaveTest, AnXmlObjectWithTooLongANameIsSkipped) {
    pugi::xml_document document;
    writeXml(document);
    pugi::xml_node item = document.child("Scene").child("HO_ITEMS").child("VyItem");
    ASSERT_TRUE(item);
    item.child("Name").attribute("value").set_value(std::string(200, 'x').c_str());
    forget();
    EXPECT_TRUE(readXml(document));
    EXPECT_EQ(scene->objects.count(), 4);
}

// The object count of an XML save places the objects read; a count no list can have (negative,
// or past every int the slot rule adds to) places them as the objects themselves do.
TEST_F(HiddenObjectSaveTest, AnXmlObjectCountOutOfRangePlacesByTheObjectsRead) {
    pugi::xml_document document;
    writeXml(document);
    forget();
    ASSERT_TRUE(readXml(document));
    std::vector<std::pair<float, float>> placed;
    for (VySceneHOItem* object : scene->objects)
        placed.emplace_back(object->x, object->y);
    for (const char* count : {"2147483647", "-2147483648", "-5"}) {
        SCOPED_TRACE(count);
        document.child("Scene").child("VyItemsCount").attribute("value").set_value(count);
        forget();
        EXPECT_TRUE(readXml(document));
        ASSERT_EQ(scene->objects.count(), int(placed.size()));
        for (int i = 0; i < scene->objects.count(); i++) {
            EXPECT_EQ(scene->objects[i]->x, placed[size_t(i)].first) << i;
            EXPECT_EQ(scene->objects[i]->y, placed[size_t(i)].second) << i;
        }
    }
}

// Found counts a hostile save sets at the ends of the int range are held to the object's
// instances when read: the strikeout that completes a find, and the list's remaining count,
// never step past the range.
// A picked item's disappearance counts its timer up from where a pick starts it to its end; a saved
// timer far below that start would keep the item disappearing, its name never struck out and the
// game never finished. It is held to the start, with one log line, in both forms.
TEST_F(HiddenObjectSaveTest, ASavedDisappearanceStartsNoEarlierThanAPickStartsIt) {
    const struct {
        const char* what;
        std::int32_t saved;
        bool held;
    } cases[] = {
        {"as the pick left it", 0, false},
        {"the smallest timer", std::numeric_limits<std::int32_t>::min(), true},
        {"a day before its start", -8640000, true},
    };
    constexpr int TICK_BOUND = 5000;
    for (bool xml : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (xml ? " XML" : " binary"));
            forget();
            scene->initGame(0, 12, 0, 0);
            named("ho_fan")->pickUp();
            VySceneElementHoInfo* fan = named("ho_fan")->hoInfo;
            ASSERT_TRUE(fan->disappearing);
            if (c.saved != 0)
                fan->disappearTimer = c.saved;
            clearLogBuffer();
            ASSERT_TRUE(saveAndLoad(xml));
            EXPECT_EQ(logHas("Saved hidden-object count out of range: disappear timer"), c.held) << logText();
            int ticked = 0;
            while (object("ho_fan")->foundCount < 1 && ticked < TICK_BOUND) {
                ticks(1);
                ticked++;
            }
            EXPECT_EQ(object("ho_fan")->foundCount, 1) << "the fan still disappearing after " << TICK_BOUND
                                                       << " ticks, timer " << named("ho_fan")->hoInfo->disappearTimer;
        }
    }
}

TEST_F(HiddenObjectSaveTest, FoundCountsAtTheEndsOfTheRangeAreHeldToTheInstances) {
    const struct {
        const char* what;
        const char* object;
        std::int32_t saved;
        int held;
        const char* listed;
    } cases[] = {
        {"smallest, two instances", "ho_rope", std::numeric_limits<std::int32_t>::min(), 0, "rope (2)"},
        {"largest, mid-strikeout", "ho_fan", std::numeric_limits<std::int32_t>::max(), 1, "fan"},
    };
    for (bool xml : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (xml ? " XML" : " binary"));
            forget();
            clearLogBuffer();
            scene->initGame(0, 12, 0, 0);
            // The fan's one instance is picked and its name is being struck out, its sweep done.
            named("ho_fan")->pickUp();
            VySceneElementHoInfo* fan = named("ho_fan")->hoInfo;
            fan->disappearing = 0;
            fan->strikingOut = 1;
            fan->strikeoutWidth = -1.0f;
            object(c.object)->foundCount = c.saved;
            object(c.object)->lastFoundIndex = c.saved;
            ASSERT_TRUE(saveAndLoad(xml));
            VySceneHOItem* loaded = object(c.object);
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->foundCount, c.held);
            EXPECT_EQ(loaded->lastFoundIndex, c.held);
            EXPECT_TRUE(logHas("Saved hidden-object count out of range")) << logText();
            EXPECT_EQ(scene->listText(loaded), c.listed);
            ticks(5);
            EXPECT_GE(loaded->foundCount, 0);
            EXPECT_LE(loaded->foundCount, loaded->instances.count());
            EXPECT_LE(loaded->lastFoundIndex, loaded->instances.count());
        }
    }
}

// An old stream leaves the total item count to be worked out at the next set-up, which walks
// the rounds: a round count no start could give is held to the largest one can, so that a
// finished round of such a save goes on to the next instead of walking two billion rounds.
TEST_F(HiddenObjectSaveTest, AnOldStreamsRoundCountIsHeldSoTheNextRoundStarts) {
    for (VySceneHOItem* o : scene->objects)
        o->foundCount = o->lastFoundIndex = o->instances.count();
    scene->currentIteration = 1;
    scene->totalIterations = std::numeric_limits<std::int32_t>::max();
    clearLogBuffer();
    const std::string path = folder.at("v31.sav");
    ASSERT_TRUE(writeBinary(path, 31));
    forget();
    scene->totalPending = true;
    ASSERT_TRUE(readBinary(path));
    EXPECT_EQ(scene->totalIterations, std::numeric_limits<std::int16_t>::max());
    EXPECT_TRUE(logHas("Saved hidden-object count out of range")) << logText();
    Watchdog watchdog(std::chrono::seconds(60));
    watchdog.doing("ticking a finished round of a save with two billion rounds");
    ticks(5);
    EXPECT_EQ(scene->currentIteration, 2);
    EXPECT_FALSE(scene->totalPending);
}

}  // namespace
