/*
 * Checks what a scene element makes of its record name, how it behaves when read, copied and set
 * up, and which scripts it generates. The ElementInit tests mostly read values by key through
 * property() and compare them with what init() must leave. The GeneratedScripts tests call
 * generateScripts() after init() and look at the text caught by an observer, at the tasks and
 * variables then found in the script contexts, and at the links to other scenes. Scenes and items
 * are added to the harness before that call, because the links are looked up there. Names are
 * interned, so equal names are compared by address.
 */
#include <cstring>
#include <string>
#include <vector>

#include "source/game/VyContent.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/ElementTestSupport.h"
#include "tests/support/LogText.h"

namespace {

using ElementInit = ElementTest;

// A record is "name:file", or one word that serves as both. Without a colon the name loses its
// extension and the file loses its '|' part, wherever that stands: "a|2.png" gives the name a|2
// and the file a.png. A name ending in _picked starts hidden, whether or not an extension follows;
// "door_picked_2" and plain "picked" stay visible.
TEST_F(ElementInit, RecordNamesGiveNameAndFile) {
    struct Case {
        const char* record;
        const char* name;
        const char* file;
        bool visible;
    };
    const Case cases[] = {
        {"key.png", "key", "key.png", true},
        {"key.png|2", "key|2", "key.png", true},
        {"a.png|3", "a|3", "a.png", true},
        {"a|2.png", "a|2", "a.png", true},
        {"door:door_open.png", "door", "door_open.png", true},
        {"coin_03:inventory", "coin_03", "inventory", true},
        {"hotspot", "hotspot", "hotspot", true},
        {"door_picked", "door_picked", "door_picked", false},
        {"door_picked.png", "door_picked", "door_picked.png", false},
        {"door_picked_2", "door_picked_2", "door_picked_2", true},
        {"picked", "picked", "picked", true},
    };
    for (const Case& c : cases) {
        ESceneElement element;
        element.init(harness.scene(), c.record);
        EXPECT_EQ(element.name, harness.intern(c.name)) << c.record;
        EXPECT_EQ(element.file, harness.intern(c.file)) << c.record;
        EXPECT_EQ(element.visible, c.visible) << c.record;
        EXPECT_TRUE(element.changed);
    }
}

TEST_F(ElementInit, LongRecordNamesStayWhole) {
    std::string longName(600, 'n');
    ESceneElement element;
    element.init(harness.scene(), (longName + ":" + longName + ".png").c_str());
    EXPECT_EQ(std::strlen(element.name), 600u);
    EXPECT_EQ(std::string(element.file), longName + ".png");
}

TEST_F(ElementInit, PropertyDefaults) {
    ESceneElement element;
    element.init(harness.scene(), "lamp.png");
    // One row for a key, with the type and number it must have after init(). x and y start at 512
    // and 384, half of 1024 and 768. Rows of type vtNone carry a 0 that is not compared.
    struct Default {
        const char* key;
        EValueType type;
        float number;
    };
    // Keys read before a transform update: the placement values are still reset.
    const Default defaults[] = {
        {"x", vtNumber, 512},
        {"y", vtNumber, 384},
        {"angle", vtNumber, 0},
        {"abs_angle", vtNumber, 0},
        {"alpha", vtNumber, 1},
        {"sx", vtNumber, 1},
        {"sy", vtNumber, 1},
        {"z", vtNumber, 0},
        {"offset_z", vtNumber, 0},
        {"active", vtNumber, 1},
        {"no_hint", vtNumber, 0},
        {"cx", vtNumber, 0},
        {"cy", vtNumber, 0},
        {"index", vtNumber, 0},
        {"index_j", vtNumber, 0},
        {"tooltip_active", vtNumber, 1},
        {"pro_active", vtNumber, 0},
        {"text_key", vtNone, 0},
        {"text", vtNumber, 0},
        {"chars_count", vtNumber, -1},
        {"chars_speed", vtNumber, 0},
        {"chars_trailing", vtNone, 0},
        {"text_offset_x", vtNumber, 0},
        {"text_offset_y", vtNumber, 0},
        {"text_hover_force", vtNumber, 0},
        {"inventory", vtNone, 0},
        {"abs_x", vtNumber, 0},
        {"abs_y", vtNumber, 0},
        {"w", vtNumber, 0},
        {"h", vtNumber, 0},
        {"current_frame", vtNumber, 0},
        {"flip_x", vtNumber, 0},
        {"flip_y", vtNumber, 0},
        {"vspace", vtNone, 0},
        {"text_color_r", vtNumber, 1},
        {"text_color_g", vtNumber, 1},
        {"text_color_b", vtNumber, 1},
        {"disable_wiggler", vtNumber, 0},
        {"x1", vtNumber, 0},
        {"x2", vtNumber, 1},
        {"y1", vtNumber, 0},
        {"y2", vtNumber, 1},
        {"no_serialize", vtNumber, 0},
        {"r", vtNumber, 1},
        {"g", vtNumber, 1},
        {"b", vtNumber, 1},
        {"a", vtNumber, 1},
        {"ignore_camera", vtNumber, 0},
        {"highlight", vtNumber, 0},
    };
    for (const Default& d : defaults) {
        EValue* value = property(element, d.key);
        ASSERT_NE(value, nullptr) << d.key;
        EXPECT_EQ(value->type, d.type) << d.key;
        // The payload can also hold a text or a pointer, so the number is read only when the type
        // says it is one.
        if (d.type == vtNumber) {
            EXPECT_EQ(value->payload.number, d.number) << d.key;
        }
    }
    // The keys whose values are references.
    EXPECT_EQ(property(element, "scene")->type, vtScene);
    EXPECT_EQ(property(element, "scene")->payload.pointer, harness.scene());
    EXPECT_EQ(property(element, "name")->type, vtText);
    EXPECT_EQ(property(element, "name")->payload.text, harness.intern("lamp"));
    EXPECT_EQ(property(element, "parent")->type, vtElement);
    EXPECT_EQ(property(element, "parent")->payload.pointer, nullptr);
    // Without hidden-object info its two keys are unknown.
    EXPECT_EQ(property(element, "ho_text_x"), nullptr);
    EXPECT_EQ(property(element, "ho_text_y"), nullptr);
    EXPECT_EQ(property(element, "no_such_key"), nullptr);
    EXPECT_EQ(element.pointerIndex, ELEMENT_NO_POINTER);
    for (std::uint8_t flag : element.placementFlags)
        EXPECT_EQ(flag, 1);
}

TEST_F(ElementInit, InitAgainGivesEveryDefaultBack) {
    // A new element holds its defaults from its constructor and its first init keeps them; an
    // element written since, or copied from one, must get them all from init again.
    const char* keys[] = {"x",
                          "y",
                          "angle",
                          "sx",
                          "sy",
                          "z",
                          "offset_z",
                          "active",
                          "no_hint",
                          "cx",
                          "cy",
                          "index",
                          "index_j",
                          "tooltip_active",
                          "pro_active",
                          "text_key",
                          "text",
                          "chars_count",
                          "chars_speed",
                          "chars_trailing",
                          "text_offset_x",
                          "text_offset_y",
                          "text_hover_force",
                          "inventory",
                          "current_frame",
                          "flip_x",
                          "flip_y",
                          "vspace",
                          "text_color_r",
                          "text_color_g",
                          "text_color_b",
                          "disable_wiggler",
                          "no_serialize",
                          "r",
                          "g",
                          "b",
                          "a",
                          "alpha",
                          "ignore_camera",
                          "highlight",
                          "name",
                          "scene"};
    ESceneElement fresh;
    fresh.init(harness.scene(), "lamp.png");
    ESceneElement used;
    used.init(harness.scene(), "door_picked");
    // setNumber() replaces the type as well, so text, scene and empty values all become the number
    // 42. init() has to restore both the type and the payload of these keys, not just the number.
    for (const char* key : keys)
        property(used, key)->setNumber(42.0f);
    used.runValue.setNumber(42.0f);
    used.frameSpeed = 3.0f;
    used.frameFrom = 4;
    used.frameTo = 5;
    used.frameTime = 6.0f;
    used.customAlpha = 0.5f;
    used.blendFactor = 0.25f;
    used.tooltipText = harness.intern("tip");
    used.pointerIndex = 3;
    for (std::uint8_t& flag : used.placementFlags)
        flag = 0;
    // The copy is taken after the writes and so carries the changed settings. It starts from its
    // source and not from the constructor's defaults, which is why init() may not count on those
    // being in place.
    ESceneElement copy(used);
    ESceneElement* again[] = {&used, &copy};
    for (ESceneElement* element : again) {
        element->init(harness.scene(), "lamp.png");
        for (const char* key : keys) {
            const EValue* want = property(fresh, key);
            const EValue* got = property(*element, key);
            EXPECT_EQ(got->type, want->type) << key;
            // The raw word covers numbers, texts and pointers alike. It works for the name because
            // both elements hold the same interned "lamp", and for the scene because both were
            // given the same one.
            EXPECT_EQ(got->payload.word, want->payload.word) << key;
        }
        EXPECT_EQ(element->runValue.payload.word, fresh.runValue.payload.word);
        EXPECT_EQ(element->frameSpeed, fresh.frameSpeed);
        EXPECT_EQ(element->frameFrom, fresh.frameFrom);
        EXPECT_EQ(element->frameTo, fresh.frameTo);
        EXPECT_EQ(element->frameTime, fresh.frameTime);
        EXPECT_EQ(element->customAlpha, fresh.customAlpha);
        EXPECT_EQ(element->blendFactor, fresh.blendFactor);
        EXPECT_EQ(element->tooltipText, nullptr);
        EXPECT_EQ(element->pointerIndex, ELEMENT_NO_POINTER);
        EXPECT_TRUE(element->visible);
        for (std::uint8_t flag : element->placementFlags)
            EXPECT_EQ(flag, 1);
    }
}

// The ranges stay unallocated until a crop key is read. Reading x2 makes the pair for x, with x1
// at index 0 and x2 at index 1 holding 0 and 1, the whole width. Later reads must return the same
// pair: the 0.5 written here would be lost if it were made again. The y pair is separate and stays
// null.
TEST_F(ElementInit, CropRangesAreMadeTogetherOnFirstRead) {
    ESceneElement element;
    element.init(harness.scene(), "bar.png");
    EXPECT_EQ(element.cropX, nullptr);
    EValue* x2 = property(element, "x2");
    ASSERT_NE(x2, nullptr);
    ASSERT_NE(element.cropX, nullptr);
    EXPECT_EQ(x2, element.cropX + 1);
    EXPECT_EQ(element.cropX[0].payload.number, 0.0f);
    EXPECT_EQ(x2->payload.number, 1.0f);
    x2->setNumber(0.5f);
    EXPECT_EQ(property(element, "x1"), element.cropX);
    EXPECT_EQ(property(element, "x2"), x2);
    EXPECT_EQ(x2->payload.number, 0.5f);
    EXPECT_EQ(element.cropY, nullptr);
}

// A lookup hands out a writable value, so it counts as a possible change and marks the element and
// its chain of parents, even when the key is unknown.
TEST_F(ElementInit, ReadingAKeyMarksTheElementAndItsAncestors) {
    ESceneElement root;
    ESceneElement middle;
    ESceneElement leaf;
    ESceneElement other;
    for (ESceneElement* e : {&root, &middle, &leaf, &other})
        e->init(harness.scene(), "e");
    middle.parent = &root;
    leaf.parent = &middle;
    for (ESceneElement* e : {&root, &middle, &leaf, &other})
        e->changed = false;
    EXPECT_EQ(property(leaf, "no_such_key"), nullptr);
    EXPECT_TRUE(leaf.changed);
    EXPECT_TRUE(middle.changed);
    EXPECT_TRUE(root.changed);
    EXPECT_FALSE(other.changed);
    EXPECT_EQ(property(leaf, "parent")->payload.pointer, &middle);

    // A parent chain that loops does not hang the walk.
    root.parent = &leaf;
    // The chain now runs middle, root, leaf and back to middle. Middle is still marked from the
    // reads above and root must be reached all the same, so the mark of the starting element
    // cannot be what ends the walk.
    root.changed = false;
    property(middle, "x");
    EXPECT_TRUE(root.changed);
}

TEST_F(ElementInit, SetUpClosesPolygonsAndFindsTheCentroid) {
    // Each array has room for one point more than its polygon counts, because setUpAfterLoad()
    // writes a copy of the first point behind the last. The square's points come as right, left,
    // down, up, an order whose sides would cross.
    float square[2 * 5] = {10, 0, -10, 0, 0, 10, 0, -10};
    float triangle[2 * 4] = {0, 0, 30, 0, 0, 30};
    ESceneElementHotspot polygons[2] = {{square, 4}, {triangle, 3}};
    ESceneElement element;
    element.init(harness.scene(), "_hud_box:journal");
    element.hotspots = polygons;
    element.hotspotCount = 2;
    element.setUpAfterLoad();
    // The square is put in angle order around its centre: right, up (y smaller), left, down.
    const float ordered[] = {10, 0, 0, -10, -10, 0, 0, 10, 10, 0};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(square[i], ordered[i]) << i;
    // The triangle keeps its order; both are closed.
    EXPECT_EQ(triangle[6], 0.0f);
    EXPECT_EQ(triangle[7], 0.0f);
    // The mean of the seven points, closing copies not counted.
    EXPECT_FLOAT_EQ(element.centroidX, 30.0f / 7.0f);
    // The square's coordinates sum to 0 and the triangle's to 30 on each axis, so the mean is 30 /
    // 7, about 4.29. With the closing copies counted, x would be 40 / 9, about 4.44.
    EXPECT_FLOAT_EQ(element.centroidY, 30.0f / 7.0f);
    EXPECT_TRUE(element.isHud);
    EXPECT_TRUE(element.isJournal);
    EXPECT_FALSE(element.isHoHud);
}

// A name is an edit field when it begins with KUIEdit_, underscore included; the same letters
// further on do not count. When "email" follows, as in KUIEdit_email_2, the field is a VyEditEmail
// with up to 255 characters. The others take 12, and "mail" is not enough to change that.
TEST_F(ElementInit, EditFieldNamesGiveTheirKindAndLength) {
    struct Case {
        const char* record;
        bool field;
        bool email;
        int maximum;
    };
    const Case cases[] = {
        {"KUIEdit_name", true, false, 12}, {"KUIEdit_email", true, true, 255}, {"KUIEdit_email_2", true, true, 255},
        {"KUIEdit_mail", true, false, 12}, {"KUIEditname", false, false, 0},   {"name_KUIEdit_", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        ESceneElement element;
        element.init(harness.scene(), c.record);
        element.setUpAfterLoad();
        EXPECT_EQ(element.isEditFieldName, c.field);
        ASSERT_EQ(element.editField != nullptr, c.field);
        if (!c.field)
            continue;
        EXPECT_EQ(dynamic_cast<VyEditEmail*>(element.editField) != nullptr, c.email);
        EXPECT_EQ(element.editField->maximumCharacters, c.maximum);
        EXPECT_EQ(element.editField->element, &element);
        EXPECT_TRUE(element.editField->lettersAndDigitsOnly);
    }
}

// Settings, interned names and links to shared records may be held by two elements at once. The
// hit mask bits belong to one element, so the copy starts with none and with width 0, and the
// source keeps its own.
TEST_F(ElementInit, CopiesShareSettingsButNotOwnedThings) {
    ESceneElement source;
    source.init(harness.scene(), "door.png");
    source.xValue.setNumber(40.0f);
    source.hitMaskBits = static_cast<std::uint8_t*>(std::calloc(4, 1));
    source.hitMaskWidth = 4;
    source.hitMaskHeight = 4;
    // The links to other elements and the scene's records are shared; being a mask is not.
    ESceneElement mask;
    mask.init(harness.scene(), "frame.png");
    ESceneElement crop;
    crop.init(harness.scene(), "window.png");
    VySceneElementHoInfo info;
    source.maskElement = &mask;
    source.maskSource = true;
    source.cropElement = &crop;
    source.hoInfo = &info;
    ESceneElement copy(source);
    EXPECT_EQ(copy.maskElement, &mask);
    EXPECT_FALSE(copy.maskSource);
    EXPECT_EQ(copy.cropElement, &crop);
    EXPECT_EQ(copy.hoInfo, &info);
    EXPECT_EQ(copy.name, source.name);
    EXPECT_EQ(copy.xValue.payload.number, 40.0f);
    // The value by which an element refers to itself must name the copy; taken over as it is, it
    // would lead back to the source.
    EXPECT_EQ(copy.selfValue.payload.pointer, &copy);
    EXPECT_EQ(copy.hitMaskBits, nullptr);
    EXPECT_EQ(copy.hitMaskWidth, 0);
    EXPECT_NE(source.hitMaskBits, nullptr);
}

// --- Generated scripts ---

struct GeneratedScript {
    std::string text;
    std::string source;
};

// The observer is a plain function and cannot carry a fixture, so this pointer leads it to the
// running test's list. It is null outside GeneratedScripts.
std::vector<GeneratedScript>* capturedScripts = nullptr;

void captureScript(const char* text, const char* source) {
    if (capturedScripts)
        capturedScripts->push_back({text, source});
}

// Catches the scripts that elements generate during one test. The constructor sets the list before
// the observer, and the destructor takes them away in the opposite order, so the observer is not
// left without a list and the pointer does not outlive the list.
class GeneratedScripts : public ElementTest {
protected:
    GeneratedScripts() {
        capturedScripts = &scripts;
        ESceneElement::generatedScriptObserver = captureScript;
    }
    ~GeneratedScripts() override {
        ESceneElement::generatedScriptObserver = nullptr;
        capturedScripts = nullptr;
    }
    std::vector<GeneratedScript> scripts;
};

// In "portal_hall:back" the scene's name follows the prefix, and the word after the colon marks
// the way back. The result is looked at from both ends: the text passed to the observer, and the
// task portal_hall that the script context holds afterwards, with hall as its target scene.
TEST_F(GeneratedScripts, PortalsOfLocations) {
    VyScene* hall = harness.addScene("hall");
    harness.scene()->isGameplay = true;
    ESceneElement portal;
    portal.init(harness.scene(), "portal_hall:back");
    portal.generateScripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].text, "action portal_hall $portal_hall { include task_portal }");
    EXPECT_EQ(scripts[0].source, "inline task_portal");
    EXPECT_EQ(portal.portalScene, hall);
    EXPECT_TRUE(portal.portalBack);
    ENamedValue* pointer = portal.findCustomProperty("pointer_index", false);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->value.payload.number, 7.0f);
    EXPECT_EQ(portal.findCustomProperty("portal_scene", false)->value.payload.pointer, hall);
    VyScriptTask* task = harness.context()->tasks.find(harness.intern("portal_hall"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->targetScene, hall);

    // A portal to a scene that does not exist generates nothing.
    scripts.clear();
    ESceneElement nowhere;
    // No scene for "attic" was added, so neither a script nor a link may come out. The list was
    // emptied just before to make that visible.
    nowhere.init(harness.scene(), "portal_attic:up");
    nowhere.generateScripts();
    EXPECT_TRUE(scripts.empty());
    EXPECT_EQ(nowhere.portalScene, nullptr);
}

TEST_F(GeneratedScripts, InventoryElementsCountTheirItem) {
    VyInventoryItem coin(harness.intern("coin"));
    // The list gets the address of a local item, so it is emptied at the end of the test, before
    // coin goes away.
    harness.content()->inventoryItems.append(&coin);
    ESceneElement first;
    // The item is found by the name without its number: coin_03, coin_04 and coin_05 all belong to
    // coin. The word after the colon selects the inventory task.
    first.init(harness.scene(), "coin_03:inventory");
    first.generateScripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].text, "task coin_03 $coin_03 { include task_inventory }");
    EXPECT_EQ(scripts[0].source, "inline task_inventory");
    EXPECT_EQ(first.inventoryValue.type, vtInventoryItem);
    EXPECT_EQ(first.inventoryValue.payload.pointer, &coin);
    EXPECT_TRUE(coin.hasPieces);

    // An unknown item still gets its task.
    ESceneElement unknown;
    unknown.init(harness.scene(), "gem:inventory");
    unknown.generateScripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[1].text, "task gem $gem { include task_inventory }");
    EXPECT_EQ(unknown.inventoryValue.type, vtNone);

    // Each element of the item counts one more piece: the total (read rounded) and the
    // maximum both become the new count.
    EValue* total = coin.getValue(harness.intern("total_count"));
    EValue* maximum = coin.getValue(harness.intern("max_count"));
    ASSERT_NE(total, nullptr);
    ASSERT_NE(maximum, nullptr);
    EXPECT_EQ(total->payload.number, 1.0f);
    EXPECT_EQ(maximum->payload.number, 1.0f);
    // 2.5 is read as 3, and the second element adds one, which makes 4. The maximum was 1 and is
    // set to the same 4; it is not raised by one to 2.
    total->setNumber(2.5f);
    ESceneElement second;
    second.init(harness.scene(), "coin_04:inventory");
    second.generateScripts();
    EXPECT_EQ(total->payload.number, 4.0f);
    EXPECT_EQ(maximum->payload.number, 4.0f);
    // A content that loads its scenes lazily links the item but counts nothing.
    harness.content()->lazyLoad = true;
    ESceneElement lazy;
    lazy.init(harness.scene(), "coin_05:inventory");
    lazy.generateScripts();
    EXPECT_EQ(lazy.inventoryValue.payload.pointer, &coin);
    EXPECT_EQ(total->payload.number, 4.0f);
    harness.content()->lazyLoad = false;
    harness.content()->inventoryItems.removeAll();
}

// The two elements find their scenes under different names: zz_crate under the element's own name,
// boathouse with the current scene's name and an underscore in front, test_scene_boathouse.
TEST_F(GeneratedScripts, ZoomZonesAndHiddenObjectScenes) {
    VyScene* crate = harness.addScene("zz_crate", harness.scene());
    VyScene* boathouse = harness.addScene("test_scene_boathouse");
    ESceneElement zoom;
    zoom.init(harness.scene(), "zz_crate");
    zoom.generateScripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].text, "task zz_crate $zz_crate { include task_zz }");
    EXPECT_EQ(scripts[0].source, "inline task_zz");
    EXPECT_EQ(zoom.zoomScene, crate);
    EXPECT_EQ(zoom.findCustomProperty("zz_scene", false)->value.payload.pointer, crate);
    VyScriptTask* zoomTask = harness.context()->tasks.find(harness.intern("zz_crate"));
    ASSERT_NE(zoomTask, nullptr);
    EXPECT_EQ(zoomTask->targetScene, crate);
    // The link also runs backwards: the opened scene's own context gets a variable #zz_task
    // holding the task that leads to it. The hidden-object scene gets #ho_task in the same way.
    VyScriptVariable* zzTask = crate->scriptContext->findVariable(harness.intern("#zz_task"));
    ASSERT_NE(zzTask, nullptr);
    EXPECT_EQ(zzTask->value->type, vtTask);
    EXPECT_EQ(zzTask->value->payload.pointer, zoomTask);

    // The part after the colon begins with ho_ and selects the hidden-object script. Its init
    // block stores the scene found, written as c'test_scene_boathouse, ahead of the include of
    // task_ho. The text is compared whole, so spaces and line breaks count too.
    ESceneElement ho;
    ho.init(harness.scene(), "boathouse:ho_boat");
    ho.generateScripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(
        scripts[1].text,
        "task boathouse $boathouse { \n init { \n set #@.ho_scene c'test_scene_boathouse \n } \n include task_ho \n }");
    EXPECT_EQ(scripts[1].source, "inline task_ho");
    EXPECT_EQ(ho.hoScene, boathouse);
    VyScriptVariable* hoTask = boathouse->scriptContext->findVariable(harness.intern("#ho_task"));
    ASSERT_NE(hoTask, nullptr);
    EXPECT_EQ(hoTask->value->payload.pointer, harness.context()->tasks.find(harness.intern("boathouse")));
}

// For ho_anchor|2 in boathouse, whose parent is test_scene, the key is test_scene_ho_anchor. The
// name boathouse plays no part in it, and neither does the number. The missing text gives a log
// line, and the element generates no script.
TEST_F(GeneratedScripts, HiddenObjectNamesNeedALocalizedText) {
    VyScene* boathouse = harness.addScene("boathouse", harness.scene());
    boathouse->isHiddenObject = true;
    ESceneElement item;
    item.init(boathouse, "ho_anchor|2");
    item.generateScripts();
    EXPECT_TRUE(scripts.empty());
    // The key is the parent scene's name and the element's, cut at its '|'.
    EXPECT_TRUE(logHas("Missing localization for test_scene_ho_anchor\n")) << logText();
    // Without a parent scene the key is the element's name alone.
    VyScene* attic = harness.addScene("attic");
    attic->isHiddenObject = true;
    ESceneElement alone;
    alone.init(attic, "ho_lamp|1");
    alone.generateScripts();
    EXPECT_TRUE(logHas("Missing localization for ho_lamp\n")) << logText();
}

// The sub-scene rules of a location: an interactive hidden-object scene's task includes its own
// script under the hidden-object source name; a zoom zone opened from a hidden-object scene gets
// that scene as its parent.
TEST_F(GeneratedScripts, InteractiveHiddenObjectsAndZoomZonesOfHiddenObjectScenes) {
    VyScene* shed = harness.addScene("test_scene_shed");
    ESceneElement iho;
    iho.init(harness.scene(), "shed:iho");
    iho.generateScripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].text,
              "task shed $shed { \n init { \n set #@.iho_scene c'test_scene_shed \n } \n include task_iho \n }");
    EXPECT_EQ(scripts[0].source, "inline task_ho");
    EXPECT_EQ(harness.context()->tasks.find(harness.intern("shed"))->targetScene, shed);
    EXPECT_EQ(iho.hoScene, nullptr);

    VyScene* desk = harness.addScene("desk");
    desk->isHiddenObject = true;
    // A zoom scene may also carry the name of the scene it opens from: desk, an underscore,
    // zz_drawer. It is added without a parent, so the parent found below can only come from
    // generateScripts().
    VyScene* drawer = harness.addScene("desk_zz_drawer");
    ESceneElement zone;
    zone.init(desk, "zz_drawer");
    zone.generateScripts();
    EXPECT_EQ(zone.zoomScene, drawer);
    EXPECT_EQ(drawer->parentScene, desk);
    // From a scene that is not a hidden-object scene the zoom scene keeps its parent.
    VyScene* hall = harness.addScene("hall");
    VyScene* cupboard = harness.addScene("hall_zz_cupboard");
    ESceneElement door;
    door.init(hall, "zz_cupboard");
    door.generateScripts();
    EXPECT_EQ(door.zoomScene, cupboard);
    EXPECT_EQ(cupboard->parentScene, nullptr);
}

// Two things must hold for a record: the scene is a hidden-object scene, and the name begins with
// ho_, picked_ho_ or target_ho_. "xho_anchor" shows that ho_ further on is not enough, and the
// last two rows show that the name alone is not enough either.
TEST_F(GeneratedScripts, HiddenObjectElementsGetARecordFromTheScenesPool) {
    VyScene* boathouse = harness.addScene("boathouse", harness.scene());
    boathouse->isHiddenObject = true;
    struct Case {
        VyScene* scene;
        const char* name;
        bool record;
    };
    const Case cases[] = {
        {boathouse, "ho_anchor|2", true},
        {boathouse, "picked_ho_anchor|2", true},
        {boathouse, "target_ho_anchor|2", true},
        {boathouse, "anchor", false},
        {boathouse, "xho_anchor", false},
        {harness.scene(), "ho_anchor", false},
        {harness.scene(), "target_ho_anchor", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ESceneElement element;
        element.init(c.scene, c.name);
        element.generateScripts();
        ASSERT_EQ(element.hoInfo != nullptr, c.record);
        // No record, no "ho_text_x".
        EXPECT_EQ(property(element, "ho_text_x") != nullptr, c.record);
        if (!c.record)
            continue;
        EXPECT_EQ(element.hoInfo->picked, &element);
        EXPECT_EQ(element.hoInfo->maxX, 1024.0f);
        EXPECT_EQ(element.hoInfo->disappearType, 1);
    }
    // The three elements have gone out of scope by now, yet the pool still counts three records:
    // they belong to the scene, not to the elements. All three fit in one block.
    EXPECT_EQ(boathouse->hoInfoPool.blockCount(), 1);
    EXPECT_EQ(boathouse->hoInfoPool.blocks()[0]->count, 3);
}

// The two keys exist only while the element has a record. Their numbers come from the listed item
// that the record points to, so moving the item is enough to change them.
TEST_F(ElementInit, HiddenObjectTextPositionFollowsTheListedName) {
    ESceneElement element;
    element.init(harness.scene(), "ho_cup");
    EXPECT_EQ(property(element, "ho_text_x"), nullptr);
    VySceneElementHoInfo record;
    record.reset(&element);
    element.hoInfo = &record;
    // Listed nowhere yet: 0.
    EXPECT_EQ(number(element, "ho_text_x"), 0.0f);
    VySceneHOItem cup;
    cup.x = 312.0f;
    cup.y = 700.0f;
    record.object = &cup;
    EXPECT_EQ(number(element, "ho_text_x"), 312.0f);
    EXPECT_EQ(number(element, "ho_text_y"), 700.0f);
    // Refreshed at every read.
    cup.x = 480.0f;
    EXPECT_EQ(number(element, "ho_text_x"), 480.0f);
    // A copy shares the record.
    ESceneElement copy(element);
    EXPECT_EQ(copy.hoInfo, &record);
}

// Both scripts follow from the prefix of the name, without a colon part. An iz_ element gets an
// action and a tooltip key made of the scene's name and its own, test_scene_iz_window; a dialog_
// element gets a task.
TEST_F(GeneratedScripts, TooltipsAndDialogues) {
    ESceneElement tip;
    tip.init(harness.scene(), "iz_window");
    tip.generateScripts();
    EXPECT_EQ(tip.tooltipKey, harness.intern("test_scene_iz_window"));
    ESceneElement talk;
    talk.init(harness.scene(), "dialog_keeper");
    talk.generateScripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].text, "action iz_window $iz_window { include task_iz }");
    EXPECT_EQ(scripts[0].source, "inline task_iz");
    EXPECT_EQ(scripts[1].text, "task dialog_keeper $dialog_keeper { include task_dialog }");
    EXPECT_EQ(scripts[1].source, "inline task_dialog");
}

}  // namespace

namespace {

TEST_F(GeneratedScripts, DialoguesMinigamesAndHiddenObjectZoomZones) {
    VyScene* talk = harness.addScene("test_scene_keeper");
    VyScene* puzzle = harness.addScene("test_scene_mg_ropes");
    VyScene* shelf = harness.addScene("test_scene_shelf");
    ESceneElement dialogue;
    dialogue.init(harness.scene(), "keeper:dia");
    dialogue.generateScripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].text,
              "task keeper $keeper { \n init { \n set #@.dia_scene c'test_scene_keeper \n } \n include task_dia \n }");
    EXPECT_EQ(scripts[0].source, "inline task_dia");
    VyScriptVariable* diaTask = talk->scriptContext->findVariable(harness.intern("#dia_task"));
    ASSERT_NE(diaTask, nullptr);
    EXPECT_EQ(diaTask->value->payload.pointer, harness.context()->tasks.find(harness.intern("keeper")));

    // A minigame entry links its scene; the task of its name, when there is one, targets it.
    harness.context()->findOrCreateTask(harness.intern("mg_ropes"));
    ESceneElement game;
    game.init(harness.scene(), "mg_ropes");
    game.generateScripts();
    EXPECT_EQ(scripts.size(), 1u);
    EXPECT_EQ(game.findCustomProperty("goto_scene", false)->value.payload.pointer, puzzle);
    EXPECT_EQ(harness.context()->tasks.find(harness.intern("mg_ropes"))->targetScene, puzzle);

    // An mho_ entry is a zoom zone and a hidden-object scene at once: one script is generated,
    // zoomScene and hoScene lead to the same scene, and that scene's variables #ho_task and
    // #zz_task hold the same task.
    ESceneElement zoom;
    zoom.init(harness.scene(), "shelf:mho_shelf");
    zoom.generateScripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[1].text,
              "task shelf $shelf { \n init { \n set #@.ho_scene c'test_scene_shelf \n } \n include task_mho \n }");
    EXPECT_EQ(scripts[1].source, "inline task_mho");
    EXPECT_EQ(zoom.zoomScene, shelf);
    EXPECT_EQ(zoom.hoScene, shelf);
    VyScriptVariable* hoTask = shelf->scriptContext->findVariable(harness.intern("#ho_task"));
    VyScriptVariable* zzTask = shelf->scriptContext->findVariable(harness.intern("#zz_task"));
    ASSERT_NE(hoTask, nullptr);
    ASSERT_NE(zzTask, nullptr);
    EXPECT_EQ(hoTask->value->payload.pointer, zzTask->value->payload.pointer);
}

}  // namespace
