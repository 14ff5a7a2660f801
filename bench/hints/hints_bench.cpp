// The hint button's search and the task-record search, against their goals, in one run:
// - "engine_request_hint" on a content of 40 places in a row, each with 20 tasks whose
//   elements are out of play and a door to the next place; the only work is in the last
//   place, so the probe runs over every place (goal: under 5 ms, half a tick);
// - the record search from the first of 100 scenes in a row, each with 20 records of which one
//   leads on to the next scene; the only work is in the last (goal: under 1 ms).
// Each measure is the best of several runs; prints the times and their share of the goal.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BestTime.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/hints/VyTaskRecordSearch.h"
#include "source/script/ETaskInfo.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

constexpr int PLACES = 40;
constexpr int TASKS_PER_PLACE = 20;
constexpr int RECORD_SCENES = 100;
constexpr int RECORDS_PER_SCENE = 20;
constexpr int REPEATS = 50;

class HintWorld {
public:
    HintWorld() {
        m_previous = setStringTable(&m_table);
        m_table.addBuiltInNames();
        registerScriptCommands();
        m_root = scene("root", false);
        m_content.rootScene = m_root;
        m_hud = scene("hud", false);
        m_content.hudScene = m_hud;
        auto hudValue = [this](const char* name) { return m_hud->scriptContext->findOrCreateVariable(name)->value; };
        m_content.hintShownValue = hudValue("#hint_shown");
        m_content.hintForGlitterValue = hudValue("#hint_for_glitter");
        m_content.hintElementValue = hudValue("#hint_element");
        m_content.hintElementItemValue = hudValue("#hint_element_item");
        m_content.hintGlitterElementValue = hudValue("#hint_glitter_element");
    }
    ~HintWorld() {
        m_content.currentTask = nullptr;
        m_content.activeScene = m_content.mainScene = nullptr;
        for (auto it = m_scenes.rbegin(); it != m_scenes.rend(); ++it)
            m_content.scenes.remove(it->get());
        // The scenes go first: they walk their element lists as they go.
        m_scenes.clear();
        m_elements.clear();
        setStringTable(m_previous);
    }

    VyScene* scene(const char* name, bool location) {
        m_scenes.push_back(std::make_unique<VyScene>(&m_content));
        VyScene* made = m_scenes.back().get();
        made->localName = made->fullName = internString(name);
        made->isLocation = location;
        m_content.scenes.append(made);
        return made;
    }
    ESceneElement* element(VyScene* owner, const std::string& name) {
        m_elements.push_back(std::make_unique<ESceneElement>());
        ESceneElement* made = m_elements.back().get();
        made->init(owner, internString(name.c_str()));
        owner->elements.append(made);
        VyScriptVariable* variable = owner->scriptContext->findOrCreateVariable(("$" + name).c_str());
        variable->saved = 0;
        variable->value->setPointer(vtElement, made);
        return made;
    }
    static void script(VyScene* owner, const std::string& text) {
        VyScriptContext* context = owner->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, owner->fullName, false);
        context->link();
        context->runInitBlocks();
    }
    VyContent* content() { return &m_content; }

private:
    VyStringTable m_table;
    VyStringTable* m_previous = nullptr;
    VyContent m_content;
    VyScene* m_root = nullptr;
    VyScene* m_hud = nullptr;
    std::vector<std::unique_ptr<VyScene>> m_scenes;
    std::vector<std::unique_ptr<ESceneElement>> m_elements;
};

double measureHint() {
    HintWorld world;
    std::vector<VyScene*> places;
    for (int i = 0; i < PLACES; i++)
        places.push_back(world.scene(("place_" + std::to_string(i)).c_str(), true));
    for (int i = 0; i < PLACES; i++) {
        std::string text;
        for (int j = 0; j < TASKS_PER_PLACE; j++) {
            const std::string name = "thing_" + std::to_string(j);
            ESceneElement* thing = world.element(places[size_t(i)], name);
            // Out of play except the last place's first thing: the only work of the game.
            if (i != PLACES - 1 || j != 0)
                thing->activeValue.setNumber(0.0f);
            text += "task take_" + name + " $" + name + " {\n init {\n  enable\n }\n on_pick {\n }\n}\n";
        }
        if (i + 1 < PLACES) {
            world.element(places[size_t(i)], "door")->portalScene = places[size_t(i) + 1];
            text += "action leave $door {\n init {\n  enable\n }\n on_goto {\n }\n}\n";
        }
        HintWorld::script(places[size_t(i)], text);
    }
    VyContent* content = world.content();
    content->activeScene = content->mainScene = places[0];
    content->requestHint();
    VyScriptVariable* where = content->hudScene->scriptContext->findVariable(internString("#hint_scene"));
    if (content->hintShownValue->payload.number != 2.0f || !where || where->value->payload.pointer != places.back()) {
        std::printf("hint: unexpected answer %g\n", double(content->hintShownValue->payload.number));
        return -1.0;
    }
    return bench::bestSeconds(REPEATS, [&] { content->requestHint(); });
}

double measureRecordSearch() {
    HintWorld world;
    std::vector<VyScene*> scenes;
    for (int i = 0; i < RECORD_SCENES; i++)
        scenes.push_back(world.scene(("room_" + std::to_string(i)).c_str(), true));
    for (int i = 0; i < RECORD_SCENES; i++) {
        for (int j = 0; j < RECORDS_PER_SCENE; j++) {
            auto* record = new ETaskInfo;
            record->name = internString(("task_" + std::to_string(j)).c_str());
            record->states = j == 0 ? "2" : "21114";
            record->noHintMask = std::string(record->states.size(), '0');
            if (j == 0)
                record->scene = i + 1 < RECORD_SCENES ? scenes[size_t(i) + 1] : nullptr;
            else if (i == RECORD_SCENES - 1 && j == 1)
                record->states = "2";
            scenes[size_t(i)]->taskInfos.append(record);
        }
    }
    VyTaskRecordSearch check(&world.content()->taskSearchCounter);
    if (check.findHintScene(scenes[0]).scene != scenes.back()) {
        std::printf("record search: the last scene was not found\n");
        return -1.0;
    }
    return bench::bestSeconds(REPEATS, [&] {
        VyTaskRecordSearch search(&world.content()->taskSearchCounter);
        VyTaskSearchResult result = search.findHintScene(scenes[0]);
        if (!result.scene)
            std::printf("record search: nothing found\n");
    });
}

}  // namespace

int main() {
    const double hint = measureHint();
    const double records = measureRecordSearch();
    std::printf("engine_request_hint, %d places x %d tasks: %.3f ms (goal 5 ms: %.0f%%)\n", PLACES, TASKS_PER_PLACE,
                hint * 1e3, hint * 1e3 / 5.0 * 100.0);
    std::printf("record search, %d scenes x %d records: %.3f ms (goal 1 ms: %.0f%%)\n", RECORD_SCENES,
                RECORDS_PER_SCENE, records * 1e3, records * 1e3 / 1.0 * 100.0);
    return hint < 0 || records < 0 ? 1 : 0;
}
