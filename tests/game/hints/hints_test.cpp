// The hint button, the glitter hint and the location check on a small graph of scenes: the
// location the player stands in, a close-up it opens, a portal to another location, a
// minigame, and the HUD whose variables carry the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/game/KRandom.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/ETaskInfo.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ScriptHarness.h"

namespace {

class Hints : public ::testing::Test {
protected:
    Hints() {
        hud = harness.addScene("hud");
        content()->hudScene = hud;
        content()->hintShownValue = hudVariable("#hint_shown");
        content()->hintForGlitterValue = hudVariable("#hint_for_glitter");
        content()->hintElementValue = hudVariable("#hint_element");
        content()->hintElementItemValue = hudVariable("#hint_element_item");
        content()->hintGlitterElementValue = hudVariable("#hint_glitter_element");
        loc1 = location("loc1");
        loc2 = location("loc2");
        enter(loc1);
    }
    ~Hints() override {
        content()->activeScene = content()->mainScene = nullptr;
        for (VyInventoryItem* item : items)
            content()->inventoryItems.remove(item);
    }

    VyContent* content() { return harness.content(); }
    EValue* hudVariable(const char* name) { return hud->scriptContext->findOrCreateVariable(name)->value; }
    VyScene* location(const char* name) {
        VyScene* scene = harness.addScene(name);
        scene->isLocation = true;
        return scene;
    }
    VyScene* closeUp(const char* name, VyScene* parent) {
        VyScene* scene = harness.addScene(name, parent);
        scene->isZoomZone = true;
        return scene;
    }
    ESceneElement* element(VyScene* scene, const char* name) { return harness.addElement(name, scene); }
    void enter(VyScene* scene) { content()->activeScene = content()->mainScene = scene; }
    // The scene's script, linked and initialised (which sets the active scene for a while).
    void script(VyScene* scene, const std::string& text) {
        VyScene* active = content()->activeScene;
        VyScriptContext* context = scene->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, scene->fullName, false);
        context->link();
        context->runInitBlocks();
        enter(active);
    }
    // An enabled task that offers its element for picking.
    static std::string pickTask(const char* task, const char* element) {
        return std::string("task ") + task + " $" + element + " {\n init {\n  enable\n }\n on_pick {\n }\n}\n";
    }
    static std::string gotoAction(const char* action, const char* element) {
        return std::string("action ") + action + " $" + element + " {\n init {\n  enable\n }\n on_goto {\n }\n}\n";
    }
    VyInventoryItem* item(const char* name, bool picked) {
        auto owned = std::make_unique<VyInventoryItem>(harness.intern(name));
        owned->VyInventoryItemBase::picked.setNumber(picked ? 1.0f : 0.0f);
        items.push_back(owned.get());
        content()->inventoryItems.append(owned.get());
        ownedItems.push_back(std::move(owned));
        return items.back();
    }
    float shown() { return number(content()->hintShownValue); }
    static float number(const EValue* value) {
        return value && value->type == vtNumber ? value->payload.number : -999.0f;
    }
    template <class T>
    T* pointer(const EValue* value, EValueType type) {
        return value && value->type == type ? static_cast<T*>(value->payload.pointer) : nullptr;
    }
    ESceneElement* hintElement() { return pointer<ESceneElement>(content()->hintElementValue, vtElement); }
    VyScene* hudScene(const char* name) { return pointer<VyScene>(hudVariable(name), vtScene); }

    ScriptHarness harness;
    VyScene* hud = nullptr;
    VyScene* loc1 = nullptr;
    VyScene* loc2 = nullptr;
    std::vector<VyInventoryItem*> items;
    std::vector<std::unique_ptr<VyInventoryItem>> ownedItems;
};

}  // namespace

// The graph: loc1 holds a crate to pick, a box that opens a close-up with a note to pick, and a
// door to loc2, which holds a lamp to pick. Work is taken away from the nearest end, and each
// time the hint points at the nearest work left.
TEST_F(Hints, TheNearestWorkIsHintedFirst) {
    VyScene* box = closeUp("box", loc1);
    ESceneElement* crate = element(loc1, "crate");
    ESceneElement* opener = element(loc1, "box_opener");
    ESceneElement* door = element(loc1, "door");
    ESceneElement* note = element(box, "note");
    ESceneElement* lamp = element(loc2, "lamp");
    opener->zoomScene = box;
    door->portalScene = loc2;
    script(loc1, pickTask("take_crate", "crate") + gotoAction("open_box", "box_opener") + gotoAction("leave", "door"));
    script(box, pickTask("take_note", "note"));
    script(loc2, pickTask("take_lamp", "lamp"));
    auto disable = [](VyScene* scene, const char* task) {
        scene->scriptContext->findOrCreateTask(internString(task))->setState(TASK_DISABLED);
    };

    content()->requestHint();
    EXPECT_EQ(shown(), 1.0f);
    EXPECT_EQ(hintElement(), crate);

    // The close-up's work is shown by the element that opens it.
    disable(loc1, "take_crate");
    content()->requestHint();
    EXPECT_EQ(shown(), 1.0f);
    EXPECT_EQ(hintElement(), opener);

    // Work only behind the portal: a route hint naming the portal, the place and the way.
    disable(box, "take_note");
    content()->requestHint();
    EXPECT_EQ(shown(), 2.0f);
    EXPECT_EQ(hintElement(), door);
    EXPECT_EQ(hudScene("#hint_scene"), loc2);
    EXPECT_EQ(hudScene("#hint_scene2"), loc2);

    // Nothing left anywhere.
    disable(loc2, "take_lamp");
    content()->requestHint();
    EXPECT_EQ(shown(), 0.0f);
    EXPECT_EQ(hintElement(), nullptr);
    EXPECT_TRUE(content()->openRoutes.isEmpty() && content()->pendingRoutes.isEmpty());
    EXPECT_FALSE(content()->scriptError) << harness.messageText();
    (void)note;
    (void)lamp;
}

TEST_F(Hints, AnItemToUseAndATaskOfItsOwnAreHinted) {
    ESceneElement* lock = element(loc1, "lock");
    VyInventoryItem* key = item("key", true);
    key->count.setNumber(1.0f);
    key->maxCount.setNumber(1.0f);
    key->totalCount.setNumber(1.0f);
    script(loc1,
           "task open_lock $lock {\n init {\n  enable\n }\n on_use ^key {\n }\n}\n"
           "task think {\n init {\n  enable\n }\n on_hint {\n }\n}\n");
    content()->requestHint();
    EXPECT_EQ(shown(), 1.0f);
    EXPECT_EQ(hintElement(), lock);
    EXPECT_EQ(pointer<VyInventoryItemBase>(content()->hintElementItemValue, vtInventoryItem), key);

    // Without the key in hand, only the task's own hint is left.
    key->VyInventoryItemBase::picked.setNumber(0.0f);
    content()->requestHint();
    EXPECT_EQ(shown(), 3.0f);
    VyScriptTask* think = loc1->scriptContext->findOrCreateTask(internString("think"));
    EXPECT_EQ(pointer<VyScriptTask>(content()->hintElementValue, vtTask), think);
    EXPECT_FALSE(content()->scriptError) << harness.messageText();
}

// An element to use on another is hinted together with the element it goes on.
TEST_F(Hints, AnElementToUseIsHintedWithWhereItGoes) {
    ESceneElement* lever = element(loc1, "lever");
    ESceneElement* socket = element(loc1, "socket");
    script(loc1, "task fit_lever $socket {\n init {\n  enable\n }\n on_use $lever {\n }\n}\n");
    content()->requestHint();
    EXPECT_EQ(shown(), 1.0f);
    EXPECT_EQ(hintElement(), lever);
    EXPECT_EQ(pointer<ESceneElement>(hudVariable("#hint_element_2"), vtElement), socket);
    EXPECT_FALSE(content()->scriptError) << harness.messageText();
}

// A minigame the player may skip counts as work: the element that opens it is the hint.
TEST_F(Hints, ASkippableMinigameIsHintedThroughItsPortal) {
    VyScene* tides = harness.addScene("mg_tides");
    tides->isMiniGame = true;
    element(tides, "board");
    ESceneElement* entrance = element(loc1, "mg_tides_entrance");
    entrance->findCustomProperty("goto_scene", true)->value.setPointer(vtScene, tides);
    script(loc1, "task play $mg_tides_entrance {\n init {\n  enable\n }\n on_look {\n }\n}\n");

    content()->requestHint();
    EXPECT_EQ(shown(), 0.0f) << "no skip offered yet";

    tides->scriptContext->findOrCreateVariable("#skip_enabled")->value->setNumber(1.0f);
    content()->requestHint();
    EXPECT_EQ(shown(), 2.0f);
    EXPECT_EQ(hintElement(), entrance);
    EXPECT_EQ(hudScene("#hint_scene2"), tides);
}

// A close-up the player may skip counts as work as well: the element that opens it is hinted.
TEST_F(Hints, ASkippableCloseUpIsHintedThroughItsOpener) {
    VyScene* box = closeUp("box", loc1);
    element(box, "lid");
    ESceneElement* opener = element(loc1, "box_opener");
    opener->zoomScene = box;
    script(loc1, gotoAction("open_box", "box_opener"));
    content()->requestHint();
    EXPECT_EQ(shown(), 0.0f) << "no skip offered yet";
    box->scriptContext->findOrCreateVariable("#skip_started")->value->setNumber(1.0f);
    content()->requestHint();
    EXPECT_EQ(shown(), 1.0f);
    EXPECT_EQ(hintElement(), opener);
    EXPECT_FALSE(content()->scriptError) << harness.messageText();
}

// A portal whose name begins "zz_" is hinted as itself, not as a way to another location; so
// is a portal of the place the player stands in, however far it leads.
TEST_F(Hints, SomePortalsAreHintedAsPlainElements) {
    struct Case {
        const char* door;
        bool overMain;  // the player looks at a place over the main scene
        float shown;
    };
    const Case cases[] = {
        {"door", false, 2.0f},
        {"zz_door", false, 1.0f},
        {"gate", true, 1.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.door);
        // Places of its own for each case.
        n++;
        VyScene* here = location(("here" + std::to_string(n)).c_str());
        VyScene* there = location(("there" + std::to_string(n)).c_str());
        ESceneElement* door = element(here, c.door);
        door->portalScene = there;
        if (c.overMain) {
            // The gate itself is the work, in a place outside the main scene.
            script(here, pickTask("take_gate", c.door));
            content()->mainScene = there;
            content()->activeScene = here;
        } else {
            element(there, "lamp");
            script(here, gotoAction("leave", c.door));
            script(there, pickTask("take_lamp", "lamp"));
            enter(here);
        }
        content()->requestHint();
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(hintElement(), door);
        EXPECT_FALSE(content()->scriptError) << harness.messageText();
    }
}

// Work in a place inside the one the player looks at (over another main scene): the route hint
// names that inner place, not the one the player already stands in.
TEST_F(Hints, ARouteInsideThePlaceLookedAtNamesTheInnerPlace) {
    VyScene* map = location("map");
    VyScene* cellar = harness.addScene("cellar", map);
    cellar->isLocation = true;
    ESceneElement* stairs = element(map, "stairs");
    stairs->portalScene = cellar;
    element(cellar, "lamp");
    script(map, gotoAction("go_down", "stairs"));
    script(cellar, pickTask("take_lamp", "lamp"));
    content()->mainScene = loc1;
    content()->activeScene = map;
    content()->requestHint();
    EXPECT_EQ(shown(), 2.0f);
    EXPECT_EQ(hintElement(), stairs);
    EXPECT_EQ(hudScene("#hint_scene"), cellar);
    EXPECT_EQ(hudScene("#hint_scene2"), cellar);
    EXPECT_FALSE(content()->scriptError) << harness.messageText();
}

// A task of each scene's script starts with a command that counts the walk's probes of its
// scene. A walk that went round would never end: past a few probes of one scene the openers are
// cut, so that the test ends and fails on the count instead.
class HintWalk : public Hints {
protected:
    HintWalk() {
        rows[0] = {SCRIPT_COMMAND_EVENT_HANDLER, harness.intern("hint_walk_probe"), "", &HintWalk::probe, 0};
        rows[1] = {SCRIPT_COMMAND_ORDINARY, "", "", nullptr, 0};
        scriptCommandTables().append(rows);
        probes().clear();
        openers().clear();
    }
    ~HintWalk() override { scriptCommandTables().remove(rows); }

    static std::map<VyScene*, int>& probes() {
        static std::map<VyScene*, int> counts;
        return counts;
    }
    static std::vector<ESceneElement*>& openers() {
        static std::vector<ESceneElement*> list;
        return list;
    }
    static void probe(VyScriptContext* context, VyScriptCommand*) {
        if (++probes()[context->scene] > 3)
            for (ESceneElement* opener : openers())
                opener->zoomScene = nullptr;
    }
    // The task's block with the counting command at its head.
    static std::string counted(const std::string& task) {
        const size_t open = task.find("{\n");
        return task.substr(0, open + 2) + " hint_walk_probe\n" + task.substr(open + 2);
    }
    ESceneElement* opener(VyScene* scene, const char* name, VyScene* opens) {
        ESceneElement* e = element(scene, name);
        e->zoomScene = opens;
        openers().push_back(e);
        return e;
    }

    VyScriptCommandDescription rows[2]{};
};

// A close-up that opens itself, and two close-ups that open each other, are probed once each.
TEST_F(HintWalk, ScenesThatOpenEachOtherEndTheWalk) {
    VyScene* a = closeUp("a", loc1);
    VyScene* b = closeUp("b", loc1);
    opener(loc1, "to_a", a);
    opener(a, "to_b", b);
    opener(a, "again", a);
    opener(b, "back", a);
    script(loc1, counted(gotoAction("go_a", "to_a")));
    script(a, counted(gotoAction("go_b", "to_b")) + gotoAction("go_again", "again"));
    script(b, counted(gotoAction("go_back", "back")));
    for (bool glitter : {false, true}) {
        SCOPED_TRACE(glitter ? "glitter" : "hint");
        probes().clear();
        if (glitter)
            content()->requestGlitterHint();
        else
            content()->requestHint();
        EXPECT_EQ(shown(), 0.0f);
        // The place, the close-up it opens and the one that one opens, once each.
        EXPECT_EQ(probes(), (std::map<VyScene*, int>{{loc1, 1}, {a, 1}, {b, 1}}));
        for (ESceneElement* e : openers())
            ASSERT_NE(e->zoomScene, nullptr) << "the walk went round";
    }
    EXPECT_FALSE(content()->scriptError) << harness.messageText();
}

// In a panning scene a hinted element off the visible part is reached by the pan button
// toward it.
TEST_F(Hints, APanningSceneHintsThePanTowardTheElement) {
    auto place = [this](const char* name, float cx, float cy, float w, float h) {
        ESceneElement* e = element(loc1, name);
        e->cxValue.setNumber(cx);
        e->cyValue.setNumber(cy);
        e->transform.width.setNumber(w);
        e->transform.height.setNumber(h);
        return e;
    };
    place("BACKDROP", 512, 384, 1024, 768);
    place("pan_scene_11", 512, 384, 1024, 768);
    place("pan_scene_12", 1536, 384, 1024, 768);
    ESceneElement* right = place("pan_right", 1000, 384, 40, 40);
    ESceneElement* left = place("pan_left", 24, 384, 40, 40);
    place("pan_scene_21", 512, 1152, 1024, 768);
    ESceneElement* down = place("pan_down", 512, 740, 40, 40);
    ESceneElement* far = place("shell", 1700, 400, 30, 30);
    ESceneElement* near = place("cup", 300, 400, 30, 30);
    place("anchor", 300, 1200, 30, 30);
    loc1->scriptContext->findOrCreateVariable("#e_is_panning")->value->setNumber(1.0f);
    script(loc1, pickTask("take_cup", "cup") + pickTask("take_shell", "shell") + pickTask("take_anchor", "anchor"));

    content()->requestHint();
    EXPECT_EQ(hintElement(), near) << "a visible element needs no pan";
    loc1->scriptContext->findOrCreateTask(internString("take_cup"))->setState(TASK_DISABLED);
    content()->requestHint();
    EXPECT_EQ(shown(), 2.0f);
    EXPECT_EQ(hintElement(), right);
    EXPECT_EQ(number(&right->findCustomProperty("pointer_index", false)->value), 3.0f);
    EXPECT_EQ(number(hudVariable("#hint_x")), 1000.0f);

    // An element that ignores panning is hinted where it is.
    far->findCustomProperty("ignore_panning", true)->value.setNumber(1.0f);
    content()->requestHint();
    EXPECT_EQ(shown(), 1.0f);
    EXPECT_EQ(hintElement(), far);
    EXPECT_EQ(number(hudVariable("#hint_x")), 1700.0f);

    // Below the visible part: the pan down, whose pointer points down.
    loc1->scriptContext->findOrCreateTask(internString("take_shell"))->setState(TASK_DISABLED);
    content()->requestHint();
    EXPECT_EQ(shown(), 2.0f);
    EXPECT_EQ(hintElement(), down);
    EXPECT_EQ(number(&down->findCustomProperty("pointer_index", false)->value), 7.0f);
    (void)left;
}

// With two candidates as with three, the glitter alternates and shows each in turn.
TEST_F(Hints, TheGlitterNeverRepeatsItsLastChoice) {
    const std::vector<std::pair<VyScene*, std::vector<const char*>>> cases = {
        {loc1, {"shell", "cup", "rope"}},
        {loc2, {"lamp", "oar"}},
    };
    for (const auto& [place, names] : cases) {
        SCOPED_TRACE(std::to_string(names.size()) + " candidates");
        std::string text;
        for (const char* name : names) {
            element(place, name);
            text += pickTask((std::string("take_") + name).c_str(), name);
        }
        script(place, text);
        enter(place);
        seedRandom(5);
        ESceneElement* previous = nullptr;
        std::vector<ESceneElement*> seen;
        for (int i = 0; i < 30; i++) {
            content()->requestGlitterHint();
            EXPECT_EQ(number(content()->hintForGlitterValue), 1.0f);
            auto* chosen = pointer<ESceneElement>(content()->hintGlitterElementValue, vtElement);
            ASSERT_NE(chosen, nullptr);
            EXPECT_NE(chosen, previous);
            if (std::find(seen.begin(), seen.end(), chosen) == seen.end())
                seen.push_back(chosen);
            previous = chosen;
        }
        EXPECT_EQ(seen.size(), names.size());
    }
}

// "check_location_tasks" probes the location it is given: an element that needs an item the
// player has not found is no work yet.
TEST_F(Hints, TheLocationCheckAnswersWorkOrNone) {
    ESceneElement* chest = element(loc2, "chest");
    VyInventoryItem* key = item("key", false);
    chest->findCustomProperty("inventory_item", true)->value.setPointer(vtInventoryItem, key);
    script(loc2, pickTask("open_chest", "chest"));
    script(harness.scene(),
           "fun check {\n check_location_tasks #state loc2\n}\n"
           "fun check_none {\n check_location_tasks #state nowhere\n}\n");
    auto check = [this]() {
        harness.context()->findOrCreateFunction(harness.intern("check"))->call(true, nullptr);
        return number(harness.variable("#state"));
    };
    EXPECT_EQ(check(), -1.0f);
    key->VyInventoryItemBase::picked.setNumber(1.0f);
    EXPECT_EQ(check(), 0.0f);
    loc2->scriptContext->findOrCreateTask(internString("open_chest"))->setState(TASK_DISABLED);
    EXPECT_EQ(check(), -1.0f);

    // Without a scene the error is reported and the root's state variable takes the answer.
    harness.clearMessages();
    harness.context()->findOrCreateFunction(harness.intern("check_none"))->call(true, nullptr);
    EXPECT_NE(harness.messageText().find("input scene is invalid or missing!"), std::string::npos);
}

// Nothing to do in loaded scenes: the records of the places the active scene leads to name
// where work waits, and the portal toward it is the hint.
TEST_F(Hints, TheRecordsPointThroughThePortalWhenScenesHaveNoWork) {
    ESceneElement* portal = element(loc1, "portal_loc2");
    auto* toLoc2 = new ETaskInfo;
    toLoc2->name = harness.intern("portal_loc2");
    toLoc2->states = "2";
    toLoc2->noHintMask = "0";
    toLoc2->scene = loc2;
    loc1->taskInfos.append(toLoc2);
    auto* lamp = new ETaskInfo;
    lamp->name = harness.intern("take_lamp");
    lamp->states = "2";
    lamp->noHintMask = "0";
    loc2->taskInfos.append(lamp);

    content()->requestHint();
    EXPECT_EQ(shown(), 2.0f);
    EXPECT_EQ(hintElement(), portal);
    EXPECT_EQ(hudScene("#hint_scene2"), loc2);
    // The same tick again: the search has a number of its own and finds it again.
    content()->requestHint();
    EXPECT_EQ(hintElement(), portal);

    // In a zoom zone the records are not searched.
    VyScene* zone = closeUp("drawer", loc1);
    enter(zone);
    content()->requestHint();
    EXPECT_EQ(shown(), 0.0f);
}

// In a hidden-object scene the objects still to find are the hint, each one the scene lists
// and nobody has found; the glitter sparkles on where a carried object belongs.
TEST_F(Hints, AHiddenObjectSceneHintsTheObjectsStillToFind) {
    auto* ho = static_cast<VySceneHo*>(makeHiddenObjectScene(content()));
    ho->localName = ho->fullName = harness.intern("ho_shed");
    content()->scenes.append(ho);
    VySceneHOItem shell;
    VySceneHOItem cup;
    shell.shown = cup.shown = true;
    VySceneElementHoInfo records[3];
    ESceneElement* found = element(ho, "ho_cup");
    ESceneElement* open = element(ho, "ho_shell");
    ESceneElement* place = element(ho, "target_shell");
    records[0].reset(found);
    records[0].object = &cup;
    records[0].found = 1;
    records[1].reset(open);
    records[1].object = &shell;
    records[1].target = place;
    found->hoInfo = &records[0];
    open->hoInfo = &records[1];
    enter(ho);
    content()->requestHint();
    EXPECT_EQ(shown(), 1.0f);
    EXPECT_EQ(hintElement(), open);
    EXPECT_EQ(pointer<ESceneElement>(hudVariable("#hint_element_2"), vtElement), place);
    content()->requestGlitterHint();
    EXPECT_EQ(pointer<ESceneElement>(content()->hintGlitterElementValue, vtElement), place);
    // An object not listed yet is no hint.
    shell.shown = false;
    content()->requestHint();
    EXPECT_EQ(shown(), 0.0f);
    found->hoInfo = open->hoInfo = nullptr;
    content()->activeScene = content()->mainScene = nullptr;
    content()->scenes.remove(ho);
    ho->elements.removeAll();
    delete ho;
}

// Work in a scene the hints always look into (here an item's close-up that the HUD has no
// button for) is hinted as the item to open.
TEST_F(Hints, WorkInAnItemsCloseUpHintsTheItem) {
    VyScene* satchel = harness.addScene("satchel");
    element(satchel, "buckle");
    script(satchel, pickTask("open_buckle", "buckle"));
    satchel->scriptContext->findOrCreateVariable("#is_forced_to_hint_scene")->value->setNumber(1.0f);
    VyInventoryItem* bag = item("satchel", true);
    content()->requestHint();
    EXPECT_EQ(shown(), 1.0f);
    EXPECT_EQ(hintElement(), nullptr);
    EXPECT_EQ(pointer<VyInventoryItemBase>(content()->hintElementItemValue, vtInventoryItem), bag);
    // Not in hand yet: no hint from it.
    bag->VyInventoryItemBase::picked.setNumber(0.0f);
    content()->requestHint();
    EXPECT_EQ(shown(), 0.0f);
}

// With one scene loaded at a time and saves in XML form, the records stand in for the places
// that are not loaded: the location check reads them, and the hint names the task it found.
TEST_F(Hints, TheRecordsStandInForPlacesNotLoaded) {
    content()->singleScene = content()->xmlSaveMode = true;
    auto* lamp = new ETaskInfo;
    lamp->name = harness.intern("take_lamp");
    lamp->states = "2";
    lamp->noHintMask = "0";
    loc2->taskInfos.append(lamp);
    auto* toLoc2 = new ETaskInfo;
    toLoc2->name = harness.intern("portal_loc2");
    toLoc2->states = "2";
    toLoc2->noHintMask = "0";
    toLoc2->scene = loc2;
    loc1->taskInfos.append(toLoc2);
    element(loc1, "portal_loc2");

    EValue state;
    content()->checkLocationTasks(&state, loc2);
    EXPECT_EQ(number(&state), 0.0f);
    content()->requestHint();
    EXPECT_EQ(shown(), 2.0f);
    auto text = [this](const char* name) {
        EValue* value = hudVariable(name);
        return std::string(value && value->type == vtText ? static_cast<const char*>(value->payload.text) : "-");
    };
    EXPECT_EQ(text("#e_deep_hint_scene_name"), "loc2");
    EXPECT_EQ(text("#e_deep_hint_task_name"), "take_lamp");

    lamp->states = "4";
    content()->checkLocationTasks(&state, loc2);
    EXPECT_EQ(number(&state), -1.0f);
    content()->requestHint();
    EXPECT_EQ(shown(), 0.0f);
    EXPECT_EQ(text("#e_deep_hint_scene_name"), "");
    content()->singleScene = content()->xmlSaveMode = false;
}
