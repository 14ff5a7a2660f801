// Shared set-up of the scene tests: the element tests' screen and harness, scenes registered
// on the harness's content (deleted before the harness goes), elements taken from a scene's
// pool, and a probe command whose runs the tests count.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/ElementTestSupport.h"

class SceneTest : public ElementTest {
protected:
    SceneTest() {
        content()->contentReady = true;
        probeRow = {SCRIPT_COMMAND_ORDINARY, harness.intern("scene_test_probe"), "", &SceneTest::probe, 0};
        probeTable[0] = probeRow;
        probeTable[1] = {SCRIPT_COMMAND_ORDINARY, "", "", nullptr, 0};
        scriptCommandTables().append(probeTable);
        probeRuns = 0;
        probeAction = nullptr;
    }
    ~SceneTest() override {
        probeAction = nullptr;
        scriptCommandTables().remove(probeTable);
        // Children were registered after their parents: delete from the end.
        for (auto it = m_registered.rbegin(); it != m_registered.rend(); ++it) {
            content()->scenes.remove(*it);
            delete *it;
        }
    }

    VyContent* content() { return harness.content(); }

    // A scene registered on the content (kind from its name), deleted by the fixture.
    VyScene* registerScene(const char* name, VyScene* parent = nullptr, std::uint32_t flags = 0) {
        VyScene* scene = content()->registerScene("data/scenes", parent, name, flags);
        if (scene)
            m_registered.push_back(scene);
        return scene;
    }
    // A scene object the test made (a derived kind), registered like the content does.
    template <class Scene>
    Scene* adoptScene(const char* name, VyScene* parent = nullptr) {
        auto* scene = new Scene(content());
        scene->localName = harness.intern(name);
        std::string full = parent ? std::string(parent->fullName) + "_" + name : name;
        scene->fullName = harness.intern(full.c_str());
        scene->nameValue.setText(scene->fullName);
        scene->parentScene = parent;
        scene->folder = harness.intern("data/scenes");
        content()->scenes.append(scene);
        m_registered.push_back(scene);
        return scene;
    }

    // An element from the scene's pool, named, appended to the element list.
    ESceneElement* addElement(VyScene* scene, const char* name, float x = 0, float y = 0, float w = 0, float h = 0,
                              float z = 0) {
        ESceneElement* element = scene->elementPool.produce();
        element->init(scene, name);
        element->xValue.setNumber(x);
        element->yValue.setNumber(y);
        element->zValue.setNumber(z);
        element->baseWidth = w;
        element->baseHeight = h;
        scene->elementList().append(element);
        return element;
    }

    // The hall of the pointer tests, loaded and set up: nearest first "lens" (z -1) over
    // "door" (z 0) over "wall" (z 5), all under (200, 200), and "far" alone at (900, 700).
    struct Hall {
        VyScene* scene;
        ESceneElement* wall;
        ESceneElement* door;
        ESceneElement* lens;
        ESceneElement* far;
    };
    Hall makeHall() {
        VyScene* scene = registerScene("hall");
        Hall hall{scene, addElement(scene, "wall", 200, 200, 400, 400, 5),
                  addElement(scene, "door", 200, 200, 100, 100, 0), addElement(scene, "lens", 200, 200, 50, 50, -1),
                  addElement(scene, "far", 900, 700, 50, 50, 0)};
        scene->buildUpdateOrder();
        scene->setUpAfterLoad();
        return hall;
    }

    // A block of one probe command in the scene's context.
    VyScriptBlock* probeBlock(VyScene* scene) {
        VyScriptContext* context = scene->scriptContext;
        VyScriptBlock* block = context->newBlock();
        block->commands.append(context->newCommand(&probeTable[0]));
        return block;
    }

    static void probe(VyScriptContext*, VyScriptCommand*) {
        probeRuns++;
        if (probeAction)
            probeAction();
    }
    static inline int probeRuns = 0;
    // What a probe run does besides counting (nothing unless a test sets it).
    static inline std::function<void()> probeAction;

    VyScriptCommandDescription probeRow{};
    VyScriptCommandDescription probeTable[2]{};

private:
    std::vector<VyScene*> m_registered;
};
