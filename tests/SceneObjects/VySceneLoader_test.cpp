// Scene files applied to a scene: what each record does to elements, tracks, polygons and
// groups, includes with their own loader state, the two forms giving the same scene, and the
// content load's zoom-zone frame.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementProperty.h"
#include "source/SceneObjects/elements/EWiggler.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/loading/ESceneLoader.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/LogText.h"
#include "tests/support/ScriptHarness.h"

namespace {

float number(const EValue& value) {
    return value.type == vtNumber ? value.payload.number : -12345.0f;
}

std::string recordBytes(const std::string& text) {
    std::vector<unsigned char> records;
    ESceneLoader::compileText(reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<std::int32_t>(text.size()), &records);
    return std::string(records.begin(), records.end());
}

// A scene of the harness whose file is the text, loaded.
struct LoadedScene {
    explicit LoadedScene(const std::string& text, const std::map<std::string, std::string>& more = {}) {
        auto files = more;
        files["data/test_scene/test_scene.scene"] = text;
        harness.mountFiles(files);
        scene()->loadSceneFile(scene()->folder, scene()->localName);
    }
    VyScene* scene() { return harness.scene(); }
    ESceneElement* element(const char* name) { return scene()->findElementByText(name); }
    ScriptHarness harness;
};

}  // namespace

TEST(SceneFileApply, TrackHeadersAndKeys) {
    LoadedScene loaded(
        "K 0 1\n"                                         // before any element: nothing
        "O one\nX 1\nK 0 100\n"                           // a count of 1 sets "x" and makes no track
        "O three\nX 3\nK 10 1\nK 20 2\nK 30 3\nK 40 4\n"  // the fourth key is dropped
        "O single\nY 2\nK 5\n"                            // one number: frame 0, value 5
        "O red\nr 2\nK 0 255\nK 30 51\n"
        "O late\nK 7\nA 2\nK 50 90\n");
    VyScene* scene = loaded.scene();
    ASSERT_EQ(scene->elements.count(), 5);

    ESceneElement* one = loaded.element("one");
    EXPECT_FLOAT_EQ(number(one->xValue), 100.0f);
    ESceneElement* three = loaded.element("three");
    EXPECT_FLOAT_EQ(number(three->xValue), 1.0f);
    EXPECT_EQ(three->trackLength, 40);  // every key counts toward the length, kept or not

    ASSERT_EQ(scene->tracks.count(), 4);
    ESceneElementProperty* threeTrack = scene->tracks[0];
    EXPECT_EQ(threeTrack->element, three);
    EXPECT_EQ(threeTrack->target, &three->xValue);
    ASSERT_EQ(threeTrack->keyCount, 3);
    EXPECT_EQ(threeTrack->keyFrames[2], 30);
    EXPECT_FLOAT_EQ(threeTrack->keyValues[2], 3.0f);

    ESceneElement* single = loaded.element("single");
    EXPECT_FLOAT_EQ(number(single->yValue), 5.0f);
    ASSERT_EQ(scene->tracks[1]->keyCount, 1);
    EXPECT_EQ(scene->tracks[1]->keyFrames[0], 0);

    ESceneElement* red = loaded.element("red");
    EXPECT_FLOAT_EQ(number(red->rValue), 1.0f);
    EXPECT_FLOAT_EQ(scene->tracks[2]->keyValues[1], 0.2f);

    // A key before any header only stretches the length.
    ESceneElement* late = loaded.element("late");
    EXPECT_EQ(late->trackLength, 50);
    EXPECT_FLOAT_EQ(number(late->angleValue), 90.0f);
}

// Each track header animates its own value of its element; colour keys are given in 0..255.
TEST(SceneFileApply, EachTrackHeaderAnimatesItsValue) {
    struct Case {
        char tag;
        EValue ESceneElement::*value;
        float scale;
    };
    const Case cases[] = {{'X', &ESceneElement::xValue, 1.0f},          {'Y', &ESceneElement::yValue, 1.0f},
                          {'Z', &ESceneElement::zValue, 1.0f},          {'R', &ESceneElement::sxValue, 1.0f},
                          {'S', &ESceneElement::syValue, 1.0f},         {'A', &ESceneElement::angleValue, 1.0f},
                          {'B', &ESceneElement::aValue, 1.0f},          {'E', &ESceneElement::runValue, 1.0f},
                          {'r', &ESceneElement::rValue, 1.0f / 255.0f}, {'g', &ESceneElement::gValue, 1.0f / 255.0f},
                          {'b', &ESceneElement::bValue, 1.0f / 255.0f}};
    std::string text;
    for (int i = 0; i < static_cast<int>(std::size(cases)); i++)
        text += "O e" + std::to_string(i) + "\n" + cases[i].tag + " 2\nK 0 51\nK 10 102\n";
    LoadedScene loaded(text);
    VyScene* scene = loaded.scene();
    ASSERT_EQ(scene->elements.count(), static_cast<int>(std::size(cases)));
    ASSERT_EQ(scene->tracks.count(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < static_cast<int>(std::size(cases)); i++) {
        const Case& c = cases[i];
        ESceneElement* element = scene->elements[i];
        ESceneElementProperty* track = scene->tracks[i];
        EXPECT_EQ(track->element, element) << c.tag;
        EXPECT_EQ(track->target, &(element->*c.value)) << c.tag;
        EXPECT_FLOAT_EQ(number(element->*c.value), 51.0f * c.scale) << c.tag;
        ASSERT_EQ(track->keyCount, 2) << c.tag;
        EXPECT_FLOAT_EQ(track->keyValues[1], 102.0f * c.scale) << c.tag;
        EXPECT_FALSE(track->scriptPath) << c.tag;
    }
}

// The scene's refresh applies the tracks in file order: only those of changed elements, or all.
TEST(SceneFileApply, TracksApplyWhenTheSceneRefreshes) {
    LoadedScene loaded("O a\nX 2\nK 0 10\nK 100 110\nO b\nY 2\nK 0 0\nK 100 200\nZ 2\nK 0 1\nK 100 3\n");
    VyScene* scene = loaded.scene();
    ESceneElement* a = loaded.element("a");
    ESceneElement* b = loaded.element("b");
    ASSERT_TRUE(a && b);
    a->frameTime = 50.0f;
    b->frameTime = 50.0f;
    a->changed = true;
    b->changed = false;
    scene->refreshProperties(true);
    EXPECT_FLOAT_EQ(number(a->xValue), 60.0f);
    EXPECT_FLOAT_EQ(number(b->yValue), 0.0f);
    EXPECT_FLOAT_EQ(number(b->zValue), 1.0f);
    scene->refreshProperties(false);
    EXPECT_FLOAT_EQ(number(b->yValue), 100.0f);
    EXPECT_FLOAT_EQ(number(b->zValue), 2.0f);
}

TEST(SceneFileApply, HitPolygons) {
    LoadedScene loaded(
        "u 5\nq 2\n"  // no element yet
        "O shape\nq 2\nQ 3\nu 1\nv 10\nu 2\nv -20\nu 3\nv 30\nu 99\nv 99\nQ 1\nu 7\nv 8\nQ 4\nu 5\n"
        "O many\nq 150\nQ 120\n");
    ESceneElement* shape = loaded.element("shape");
    ASSERT_EQ(shape->hotspotCount, 2);
    const ESceneElementHotspot& first = shape->hotspots[0];
    ASSERT_EQ(first.count, 3);
    // "v" inverts the sign; points beyond the count are ignored.
    EXPECT_FLOAT_EQ(first.points[1], -10.0f);
    EXPECT_FLOAT_EQ(first.points[3], 20.0f);
    EXPECT_FLOAT_EQ(first.points[4], 3.0f);
    EXPECT_FLOAT_EQ(first.points[5], -30.0f);
    EXPECT_EQ(shape->hotspots[1].count, 1);
    EXPECT_FLOAT_EQ(shape->hotspots[1].points[0], 7.0f);
    EXPECT_FLOAT_EQ(shape->hotspots[1].points[1], -8.0f);

    ESceneElement* many = loaded.element("many");
    EXPECT_EQ(many->hotspotCount, 100);
    EXPECT_EQ(many->hotspots[0].count, 100);
    // Room for the closing copy of the first point.
    many->hotspots[0].points[200] = 1.0f;
    many->hotspots[0].points[201] = 1.0f;
}

TEST(SceneFileApply, ElementValuesNamesAndVariables) {
    LoadedScene loaded(
        "W 5\n"
        "O tile_03_07:pictures/tile.png\nI my pics/tile 1.png\nf 12\ns 2\nd 0.25\nw 0.25\nh 0.5\nm 3\n"
        "W 120\nH 80\nU 0.25\nV 1\nM 1 0\nF 111111111\nt key_text\ny 2 3\np 0.5 1 0 0.2\n"
        "T 12 1 2 4 3 4 513 16777215\nG 2 1 255 51 0 1 0 1.5 1 3 1 2\nP parent\n"
        "O cell_3\ny 100000 7\nF 10110\np 1 2 1 0\nT 4 1 2 12 3 4 0 0\n"
        "D 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n"
        "O parent\n");
    ESceneElement* tile = loaded.element("tile_03_07");
    ASSERT_NE(tile, nullptr);
    EXPECT_FLOAT_EQ(number(tile->indexValue), 7.0f);
    EXPECT_FLOAT_EQ(number(tile->indexJValue), 3.0f);
    ESceneElement* cell = loaded.element("cell_3");
    EXPECT_FLOAT_EQ(number(cell->indexValue), 0.0f);
    EXPECT_FLOAT_EQ(number(cell->indexJValue), 0.0f);
    // Tiles past the most a side has are that many (each is a quad at every draw).
    EXPECT_EQ(cell->tileCountX, ESceneElement::MAX_TILE_COUNT);
    EXPECT_EQ(cell->tileCountY, 7);
    // Each flag character sets the switch of its place; switches past the text stay on, and the
    // third is cleared whatever the text says.
    const std::uint8_t cellFlags[PLACE_FLAG_COUNT] = {1, 0, 0, 1, 0, 1, 1, 1, 1};
    for (int i = 0; i < PLACE_FLAG_COUNT; i++)
        EXPECT_EQ(cell->placementFlags[i], cellFlags[i]) << i;
    // Only 1 turns a parallax axis on; a row count above 10 limits the rows too.
    EXPECT_FALSE(cell->parallaxXEnabled);
    EXPECT_TRUE(cell->parallaxYEnabled);
    EXPECT_EQ(cell->meshColumns, 4);
    EXPECT_EQ(cell->meshRows, 10);
    // The seventeen sway fields in their order.
    ASSERT_NE(cell->wiggler, nullptr);
    const EWiggler::Parameters& sway = cell->wiggler->parameters;
    const float swayFields[] = {
        float(sway.enabled),        sway.swingPeriod,       sway.swingAmplitude, float(sway.swingRandomised),
        sway.scalePeriod,           sway.scaleXAmount,      sway.scaleYAmount,   float(sway.scaleRandomised),
        float(sway.easedWayPoints), sway.driftPeriod,       sway.driftXRange,    sway.driftYRange,
        float(sway.xWayPoints),     float(sway.yWayPoints), sway.alphaPeriod,    sway.alphaAmount,
        float(sway.alphaRandomised)};
    for (int i = 0; i < 17; i++)
        EXPECT_FLOAT_EQ(swayFields[i], float(i + 1)) << "sway field " << i + 1;

    // The picture path keeps its blanks and is taken as it is when it holds a "/".
    ASSERT_NE(tile->picture, nullptr);
    EXPECT_STREQ(tile->picture->name, "my pics/tile 1.png");
    auto* sheet = static_cast<VySceneImage*>(tile->picture);
    EXPECT_FLOAT_EQ(sheet->frameRate, 12.0f);
    EXPECT_EQ(sheet->firstFrame, 2);
    EXPECT_EQ(sheet->delay, 25);
    EXPECT_EQ(sheet->columns, 4);
    EXPECT_EQ(sheet->rows, 2);
    EXPECT_EQ(sheet->blendMode, 3);

    EXPECT_FLOAT_EQ(tile->baseWidth, 120.0f);
    EXPECT_FLOAT_EQ(tile->baseHeight, 80.0f);
    EXPECT_FLOAT_EQ(number(tile->transform.pivotX), 0.25f);
    EXPECT_FLOAT_EQ(number(tile->transform.pivotY), 1.0f);
    EXPECT_FLOAT_EQ(number(tile->flipXValue), 1.0f);
    EXPECT_FLOAT_EQ(number(tile->flipYValue), 0.0f);
    for (int i = 0; i < PLACE_FLAG_COUNT; i++)
        EXPECT_EQ(tile->placementFlags[i], i == PLACE_ADD_DEPTH ? 0 : 1) << i;
    EXPECT_EQ(tile->textKeyValue.type, vtText);
    EXPECT_STREQ(tile->textKeyValue.payload.text, "key_text");
    EXPECT_EQ(tile->tileCountX, 2);
    EXPECT_EQ(tile->tileCountY, 3);
    EXPECT_FLOAT_EQ(tile->parallaxFactor, 0.5f);
    EXPECT_TRUE(tile->parallaxXEnabled);
    EXPECT_FALSE(tile->parallaxYEnabled);
    // Either mesh count above 10 limits both.
    EXPECT_EQ(tile->meshColumns, 10);
    EXPECT_EQ(tile->meshRows, 4);
    EXPECT_EQ(tile->meshShadingMode, 1);
    EXPECT_EQ(tile->meshShadeColour, 16777215);
    EXPECT_EQ(tile->fontId, 2);
    EXPECT_FLOAT_EQ(number(tile->textColorGValue), 0.2f);
    EXPECT_FLOAT_EQ(tile->characterSpacing, 1.5f);
    EXPECT_EQ(tile->outlineThickness, 3);
    EXPECT_TRUE(tile->textOutline);
    EXPECT_FALSE(tile->scaledText);  // only exactly 1 sets it
    EXPECT_STREQ(tile->parentName, "parent");

    // The "$" variable refers to the element and is not saved.
    VyScriptVariable* variable = loaded.harness.context()->findVariable(internString("$tile_03_07"));
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->value->type, vtElement);
    EXPECT_EQ(variable->value->payload.pointer, tile);
    EXPECT_EQ(variable->saved, 0);
}

// Each of an element's records before the first element changes nothing: in a run of them
// (read by the walk's fast path) and each alone in its file (too short for it, read checked).
TEST(SceneFileApply, ElementRecordsBeforeAnyElementChangeNothing) {
    const char* lines[] = {"P parent",
                           "I pic.png",
                           "m 3",
                           "W 5",
                           "H 6",
                           "U 0.5",
                           "V 0.5",
                           "M 1 1",
                           "F 111111111",
                           "t key_text",
                           "G 2 1 255 51 0 1 0 1.5 1 3 1 2",
                           "p 0.5 1 1 0.2",
                           "T 2 1 2 4 3 4 513 255",
                           "y 2 3",
                           "X 2",
                           "K 0 5",
                           "K 10 6",
                           "E 1",
                           "b 2",
                           "q 2",
                           "Q 3",
                           "u 1",
                           "v 2"};
    std::string run;
    for (const char* line : lines)
        run += std::string(line) + "\n";
    std::vector<std::string> files = {run};
    for (const char* line : lines)
        files.push_back(std::string(line) + "\n");
    LoadedScene plain("O a\n");
    const ESceneElement* fresh = plain.element("a");
    for (const std::string& file : files) {
        LoadedScene loaded(file + "O a\n");
        VyScene* scene = loaded.scene();
        ASSERT_EQ(scene->elements.count(), 1) << file;
        EXPECT_EQ(scene->tracks.count(), 0) << file;
        ESceneElement* a = scene->elements[0];
        EXPECT_EQ(a->picture, nullptr) << file;
        EXPECT_EQ(a->parentName, nullptr) << file;
        EXPECT_FLOAT_EQ(a->baseWidth, 0.0f) << file;
        EXPECT_FLOAT_EQ(a->baseHeight, 0.0f) << file;
        EXPECT_EQ(a->hotspotCount, 0) << file;
        EXPECT_EQ(a->tileCountX, 0) << file;
        EXPECT_EQ(a->meshColumns, 0) << file;
        EXPECT_EQ(a->fontId, 0) << file;
        EXPECT_FLOAT_EQ(a->parallaxFactor, 0.0f) << file;
        EXPECT_NE(a->textKeyValue.type, vtText) << file;
        for (int i = 0; i < PLACE_FLAG_COUNT; i++)
            EXPECT_EQ(a->placementFlags[i], fresh->placementFlags[i]) << file << i;
    }
}

// The "$" variable of each element, on the first load and on a reload (where the string table
// gives the "$" name beside the element's name): a name of 63 characters is named whole, a
// longer one by its first 63; a "$" name interned before its element still names it; a later
// element of the same variable name takes the variable over.
TEST(SceneFileApply, ElementVariablesAcrossReloads) {
    const std::string fits = std::string(62, 'a') + "b";
    const std::string longer = std::string(63, 'c') + "d";
    const std::string sameStart = std::string(63, 'c') + "e";
    ScriptHarness harness;
    internString("$lamp");  // used by a script before the element exists
    harness.mountFiles(
        {{"data/test_scene/test_scene.scene",
          "O " + fits + "\nO " + longer + "\nO door\nO gate:gate\nO " + sameStart + "\nO door\nO lamp\n"}});
    VyScene* scene = harness.scene();
    for (int load = 0; load < 2; load++) {
        SCOPED_TRACE(load);
        if (load == 1)
            scene->unloadContent();
        scene->loadSceneFile(scene->folder, scene->localName);
        ASSERT_EQ(scene->elements.count(), 7);
        auto variableOf = [&](const std::string& name) -> void* {
            VyScriptVariable* variable = scene->scriptContext->findVariable(findInternedString(name.c_str()));
            return variable && variable->value && variable->value->type == vtElement ? variable->value->payload.pointer
                                                                                     : nullptr;
        };
        EXPECT_EQ(variableOf("$" + fits), scene->elements[0]);
        EXPECT_EQ(variableOf("$" + longer.substr(0, 63)), scene->elements[4]);
        EXPECT_EQ(findInternedString(("$" + longer).c_str()), nullptr);
        EXPECT_EQ(variableOf("$door"), scene->elements[5]);
        EXPECT_EQ(variableOf("$gate"), scene->elements[3]);
        EXPECT_STREQ(scene->elements[3]->name, "gate");
        EXPECT_EQ(scene->elements[3]->file, scene->elements[3]->name);
        EXPECT_EQ(variableOf("$lamp"), scene->elements[6]);
        for (ESceneElement* element : scene->elements)
            EXPECT_EQ(element->name, internString(element->name));
    }
}

// An element's name and file come from parts of its record's name, on the first load (new
// texts) and on a reload (texts found in the string table).
TEST(SceneFileApply, ElementNamesAndFilesFromTheirRecordName) {
    struct Case {
        const char* record;
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"key.png|2", "key|2", "key.png"},
        {"a|2.png", "a|2", "a.png"},
        {"door:door_open.png", "door", "door_open.png"},
        {"coin_03:inventory|4", "coin_03", "inventory"},
        {"hotspot", "hotspot", "hotspot"},
    };
    std::string text;
    for (const Case& c : cases)
        text += std::string("O ") + c.record + "\n";
    ScriptHarness harness;
    harness.mountFiles({{"data/test_scene/test_scene.scene", text}});
    VyScene* scene = harness.scene();
    for (int load = 0; load < 2; load++) {
        SCOPED_TRACE(load);
        if (load == 1)
            scene->unloadContent();
        scene->loadSceneFile(scene->folder, scene->localName);
        ASSERT_EQ(scene->elements.count(), static_cast<int>(std::size(cases)));
        for (int i = 0; i < scene->elements.count(); i++) {
            const ESceneElement* element = scene->elements[i];
            EXPECT_STREQ(element->name, cases[i].name) << cases[i].record;
            EXPECT_EQ(element->name, internString(cases[i].name)) << cases[i].record;
            EXPECT_STREQ(element->file, cases[i].file) << cases[i].record;
            EXPECT_EQ(element->file, internString(cases[i].file)) << cases[i].record;
        }
    }
}

// Parent names are the interned names, also when an element's parent differs from the one
// given just before.
TEST(SceneFileApply, ParentNamesOfSiblingsAndOthers) {
    LoadedScene loaded("O a\nO b\nP a\nO c\nP a\nO d\nP b\nO e\nP a\nO f\nP ab\nO g\nP a\n");
    const char* expected[] = {nullptr, "a", "a", "b", "a", "ab", "a"};
    VyScene* scene = loaded.scene();
    ASSERT_EQ(scene->elements.count(), 7);
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        if (!expected[i]) {
            EXPECT_EQ(scene->elements[i]->parentName, nullptr);
            continue;
        }
        EXPECT_EQ(scene->elements[i]->parentName, internString(expected[i]));
    }
}

// A group's own range (its two settings, tenths of a second of the frame player's positions that
// "animate" with only a speed plays) is held to an hour either way where the scene file is read,
// with one log line per group: a range of a billion played for years.
TEST(SceneFileApply, AGroupsOwnRangeIsHeldWithinAnHour) {
    clearLogBuffer();
    LoadedScene loaded("C near:2:-36000\nC far:1000000000:-1000000000\nC wide:36001:5\n");
    VyScene* scene = loaded.scene();
    ASSERT_EQ(scene->groups.count(), 3);
    struct Case {
        int first, second;
        bool said;
    };
    const Case cases[] = {{2, -36000, false}, {36000, -36000, true}, {36000, 5, true}};
    for (int i = 0; i < 3; i++) {
        ESceneGroup* group = scene->groups[i];
        SCOPED_TRACE(group->name);
        EXPECT_EQ(group->firstSetting, cases[i].first);
        EXPECT_EQ(group->secondSetting, cases[i].second);
        EXPECT_EQ(logCount(std::string("group ") + group->name + " "), cases[i].said ? 1 : 0) << logText();
    }
}

TEST(SceneFileApply, GroupsAndIncludes) {
    LoadedScene loaded(
        "c nobody\n"
        "O a\nO b\nC plain\nc a\nc missing\nc b\nc a\nc later\n"
        "C crop_x:2:3\n"
        "O outer\nL parts/inner\nW 77\nc outer\nc inner\nO a\nO later\nc a\nc later\n",
        {{"data/test_scene/parts/inner.scene", "W 5\nO inner\nI in.png\nC inner_group\nc inner\nL ../test_scene\n"}});
    VyScene* scene = loaded.scene();
    ASSERT_EQ(scene->groups.count(), 3);
    ESceneGroup* plain = scene->groups[0];
    // An unknown name (or one whose element comes later) is skipped; a repeat is kept.
    ASSERT_EQ(plain->members.count(), 3);
    EXPECT_STREQ(plain->members[2]->name, "a");
    EXPECT_STREQ(scene->groups[1]->name, "crop_x");
    EXPECT_EQ(scene->groups[1]->firstSetting, 2);
    EXPECT_EQ(scene->groups[1]->secondSetting, 3);
    EXPECT_EQ(plain->firstSetting, 0);

    // The include works with its own state: its "W 5" before its first element changes
    // nothing, its picture lives in its own folder, and the outer element and group carry on
    // after it.
    ESceneElement* outer = loaded.element("outer");
    ESceneElement* inner = loaded.element("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_FLOAT_EQ(outer->baseWidth, 77.0f);
    EXPECT_FLOAT_EQ(inner->baseWidth, 0.0f);
    EXPECT_STREQ(inner->picture->name, "data/test_scene/parts/in.png");
    // Members are found among the elements of the include too, and of two elements of one
    // name the first is the member.
    ESceneGroup* crop = scene->groups[1];
    ASSERT_EQ(crop->members.count(), 4);
    EXPECT_EQ(crop->members[0], outer);
    EXPECT_EQ(crop->members[1], inner);
    EXPECT_EQ(crop->members[2], scene->elements[0]);
    EXPECT_EQ(crop->members[3], loaded.element("later"));
    // The include of the outer file again stops there.
    EXPECT_TRUE(logHas("includes itself"));
    EXPECT_EQ(scene->elements.count(), 6);
}

// Includes that fan out (each file including the next twice, fourteen deep: 32,767 loads
// from fifteen small files) stop after a bounded number of files, with one log line.
TEST(SceneFileApply, IncludesThatFanOutStopAtTheirLimit) {
    std::map<std::string, std::string> files;
    for (int level = 1; level <= 14; level++) {
        const std::string next = level < 14 ? "L level" + std::to_string(level + 1) + "\n" : "";
        files["data/test_scene/level" + std::to_string(level) + ".scene"] =
            "O e" + std::to_string(level) + "\n" + next + next;
    }
    clearLogBuffer();
    LoadedScene loaded("O top\nL level1\nL level1\n", files);
    EXPECT_LE(loaded.scene()->elements.count(), SCENE_INCLUDE_FILE_LIMIT + 1);
    EXPECT_GT(loaded.scene()->elements.count(), 14);
    int lines = 0;
    for (std::size_t at = logText().find("includes more than"); at != std::string::npos;
         at = logText().find("includes more than", at + 1))
        lines++;
    EXPECT_EQ(lines, 1) << logText();
}

TEST(SceneFileApply, RecordFormGivesTheSameSceneAndStopsAtABadRecord) {
    const std::string text = "O a:a.png\nI a.png\nW 10\nX 2\nK 0 5\nK 10 6\nq 1\nQ 3\nu 1\nv 2\n";
    std::string records = recordBytes(text);
    // A bad record after the good ones: a string whose length byte reads negative.
    std::string broken = records + std::string("O\0\0\0\0\0\0\0\xF0zz\0", 12) + recordBytes("O after\n");
    ScriptHarness harness;
    VyScene* fromRecords = harness.addScene("rec");
    VyScene* fromBroken = harness.addScene("broken");
    harness.mountFiles({{"data/test_scene/test_scene.scene", text},
                        {"data/rec/rec.sceneb", records},
                        {"data/broken/broken.sceneb", broken}});
    harness.scene()->loadSceneFile(harness.scene()->folder, harness.scene()->localName);
    fromRecords->loadSceneFile(fromRecords->folder, fromRecords->localName);
    clearLogBuffer();
    fromBroken->loadSceneFile(fromBroken->folder, fromBroken->localName);

    for (VyScene* scene : {harness.scene(), fromRecords, fromBroken}) {
        ASSERT_EQ(scene->elements.count(), 1);
        ESceneElement* a = scene->elements[0];
        EXPECT_STREQ(a->file, "a.png");
        EXPECT_FLOAT_EQ(a->baseWidth, 10.0f);
        EXPECT_FLOAT_EQ(number(a->xValue), 5.0f);
        ASSERT_EQ(scene->tracks.count(), 1);
        EXPECT_EQ(scene->tracks[0]->keyCount, 2);
        EXPECT_FLOAT_EQ(a->hotspots[0].points[1], -2.0f);
    }
    EXPECT_TRUE(logHas("broken.sceneb: a bad string in the record at byte " + std::to_string(records.size())));
}

// A load whose group records built the name index orders its elements by that index: parents
// before and after their children, in an include, of a repeated name (the first is the
// parent), the element's own name and no element at all.
TEST(SceneContentLoad, AGroupedSceneOrdersItsElementsParentsFirst) {
    ScriptHarness harness;
    VyScene* scene = harness.addScene("ordered");
    harness.mountFiles({
        {"data/ordered/ordered.scene",
         "O kid\nP late\nO twin\nP root\nC early\nc kid\nO root\nO grandkid\nP kid\n"
         "L parts/more\nO self\nP self\nO orphan\nP nobody\nO twin\nO late\nP twin\nC all\nc twin\nc late\n"},
        {"data/ordered/parts/more.scene", "O inner\nP root\nC inner_group\nc inner\n"},
    });
    scene->loadContent();
    auto named = [scene](const char* name) { return scene->findElementByText(name); };
    std::string order;
    for (ESceneElement* element : scene->updateOrder)
        order += std::string(order.empty() ? "" : " ") + element->name;
    // Roots: root, self, orphan, the second twin; pass 1: the first twin, inner and late (its
    // parent, the first twin, ordered earlier in the same pass); pass 2: kid (its parent late
    // comes after it in the list) and grandkid, which follows kid at once.
    EXPECT_EQ(order, "root self orphan twin twin inner late kid grandkid");
    EXPECT_EQ(named("kid")->parent, named("late"));
    EXPECT_EQ(named("late")->parent, scene->elements[1]);  // the first twin
    EXPECT_EQ(named("grandkid")->parent, named("kid"));
    EXPECT_EQ(named("inner")->parent, named("root"));
    EXPECT_EQ(named("self")->parent, nullptr);
    EXPECT_EQ(named("orphan")->parent, nullptr);
    for (ESceneElement* element : scene->elements)
        EXPECT_TRUE(element->ordered) << element->name;
    // The groups found their members among the elements made so far.
    ASSERT_EQ(scene->groups.count(), 3);
    EXPECT_EQ(scene->groups[0]->members.count(), 1);
    EXPECT_EQ(scene->groups[2]->members.count(), 2);
    EXPECT_EQ(scene->groups[2]->members[0], scene->elements[1]);
}

TEST(SceneContentLoad, AZoomZoneGetsTheFrameOfItsBackgroundSize) {
    ScriptHarness harness;
    VyScene* zone = harness.addScene("zone");
    VyScene* plain = harness.addScene("plain");
    VyScene* backdrop = harness.addScene("backdrop");
    // A width of 399.6 rounds to the frame's 400 (it would not truncate to it).
    VyScene* rounded = harness.addScene("rounded");
    harness.addScene("zz_400_300");
    const std::string zoneText =
        "O BACKGROUND\nW 400.4\nH 299.6\n"
        "O thing\nX 2\nK 0 5\nK 10 6\nY 1\nK 0 -4\nZ 1\nK 3\n"
        "O child\nP thing\nX 1\nK 0 1\nZ 2\nK 0 1\nK 10 2\n";
    harness.mountFiles({
        {"data/zone/zone.scene", zoneText},
        {"data/plain/plain.scene", zoneText},
        {"data/backdrop/backdrop.scene", "O BACKDROP\n" + zoneText},
        {"data/rounded/rounded.scene", "O BACKGROUND\nW 399.6\nH 300.4\n"},
        {"data/zz_400_300/zz_400_300.scene", "O BACKGROUND_ROOT\nX 1\nK 0 100\nY 1\nK 0 50\nZ 1\nK 0 7\nO border\n"},
        {"data/zz_400_300/zz_400_300.script", "init {\n set #framed 1\n}\n"},
    });
    zone->isZoomZone = true;
    backdrop->isZoomZone = true;
    rounded->isZoomZone = true;
    for (VyScene* scene : {zone, plain, backdrop, rounded})
        scene->loadContent();

    EXPECT_TRUE(zone->contentLoaded);
    // The frame's script joins the framed zone's own.
    EXPECT_FALSE(zone->scriptContext->topLevelBlock.commands.isEmpty());
    EXPECT_TRUE(plain->scriptContext->topLevelBlock.commands.isEmpty());
    EXPECT_TRUE(backdrop->scriptContext->topLevelBlock.commands.isEmpty());
    ASSERT_EQ(zone->elements.count(), 5);  // the frame's two elements come after the scene's own
    EXPECT_STREQ(zone->elements[4]->name, "border");
    EXPECT_EQ(plain->elements.count(), 3);
    EXPECT_EQ(backdrop->elements.count(), 4);
    EXPECT_EQ(rounded->elements.count(), 3);

    // The scene's own root elements move with the frame's root; children keep their offsets
    // but every depth is raised.
    ESceneElement* thing = zone->findElementByText("thing");
    ESceneElement* child = zone->findElementByText("child");
    ESceneElement* root = zone->findElementByText("BACKGROUND_ROOT");
    EXPECT_FLOAT_EQ(number(thing->xValue), 105.0f);
    EXPECT_FLOAT_EQ(number(thing->yValue), 46.0f);
    EXPECT_FLOAT_EQ(number(thing->zValue), 10.0f);
    EXPECT_FLOAT_EQ(number(child->xValue), 1.0f);
    EXPECT_FLOAT_EQ(number(child->zValue), 8.0f);
    EXPECT_FLOAT_EQ(number(root->xValue), 100.0f);
    ESceneElement* plainThing = plain->findElementByText("thing");
    EXPECT_FLOAT_EQ(number(plainThing->xValue), 5.0f);

    // Tracks of the scene's own elements move the same way.
    ASSERT_EQ(zone->tracks.count(), 2);
    EXPECT_FLOAT_EQ(zone->tracks[0]->keyValues[1], 106.0f);
    EXPECT_FLOAT_EQ(zone->tracks[1]->keyValues[1], 9.0f);

    // Parents are resolved and ordered parent first.
    EXPECT_EQ(child->parent, thing);
    EXPECT_LT(zone->updateOrder.indexOf(thing), zone->updateOrder.indexOf(child));
    EXPECT_EQ(zone->updateOrder.count(), 5);
}

TEST(SceneFileApply, ShaderElementsLoadTheDescriptionOfTheirNameOrKeepNone) {
    clearLogBuffer();
    // The description is looked up by the element's name, not its file; none is found here, so
    // the element keeps no shader and the log says which description failed.
    LoadedScene loaded("O water:ripples.shader\nO plain:ripples.png\nO short:.shader\n");
    ESceneElement* water = loaded.element("water");
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->shader, nullptr);
    EXPECT_TRUE(logHas("Cannot parse shader"));
    EXPECT_TRUE(logHas("data/shaders/water.shader"));
    EXPECT_FALSE(logHas("ripples.shader"));
    // Files that do not end in ".shader", or are no longer than it, make no shader at all.
    EXPECT_FALSE(logHas("data/shaders/plain.shader"));
    EXPECT_FALSE(logHas("data/shaders/short.shader"));
}

// A sheet's records reach only the sheet of the element they follow: an element without a
// picture of its own leaves the one before untouched, a column or row count of 0 is one cell,
// and only a name that ends in "_" and two digits after something else has an index.
TEST(SceneFileApply, SheetRecordsStayWithTheirElementAndNamesNeedAStemForAnIndex) {
    LoadedScene loaded(
        "O first\nI pictures/first.png\nf 12\ns 2\nd 0.25\nw 0.25\nh 0.5\n"
        "O _07\nf 30\ns 5\nd 1\nw 0.5\nh 1\n"
        "O third\nI pictures/third.png\nw 0\nh 0\n"
        "O a_07\n");
    auto* first = static_cast<VySceneImage*>(loaded.element("first")->picture);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->frameRate, 12.0f);
    EXPECT_EQ(first->firstFrame, 2);
    EXPECT_EQ(first->delay, 25);
    EXPECT_EQ(first->columns, 4);
    EXPECT_EQ(first->rows, 2);

    auto* third = static_cast<VySceneImage*>(loaded.element("third")->picture);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->columns, 1);
    EXPECT_EQ(third->rows, 1);

    EXPECT_FLOAT_EQ(number(loaded.element("_07")->indexValue), 0.0f);
    EXPECT_FLOAT_EQ(number(loaded.element("a_07")->indexValue), 7.0f);
}
