// Runs the script language headless: a content with a scene made by the test, whose script
// context gets script text (given directly or from files mounted as a pack), is linked and
// initialised, and whose variables and messages the test then reads.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "source/core/base/EValue.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "tests/support/ScratchFolder.h"

class ESceneElement;
class VyScene;
class VyScriptContext;
class VyScriptTask;

class ScriptHarness {
public:
    // A fresh string table with the built-in names, the command tables registered, an engine
    // whose messages the harness keeps, a content, and its root scene "test_scene" (folder
    // "data/test").
    ScriptHarness();
    ~ScriptHarness();
    ScriptHarness(const ScriptHarness&) = delete;
    ScriptHarness& operator=(const ScriptHarness&) = delete;

    VyContent* content() { return &m_content; }
    VyEngine* engine() { return &m_engine; }
    VyScene* scene() { return m_scene; }
    VyScriptContext* context();
    // Another scene of the content (a child of parent when given), with the folder "data/<name>".
    VyScene* addScene(const char* localName, VyScene* parent = nullptr);
    // A lazily loaded scene: mounts the files when any are given, marks the content ready to
    // load trees, and adds the scene while lazy loading is on, so that its tree stays unloaded
    // until something loads it. Lazy loading is left as it was.
    VyScene* addLazyScene(const char* localName, const std::map<std::string, std::string>& files = {});

    // Mounts a pack holding the files (data path -> text). Packs are searched in mounting
    // order, so a file of an earlier pack wins.
    void mountFiles(const std::map<std::string, std::string>& files);
    // Mounts every file under a folder of the repository's fixtures, named by its path
    // relative to that folder ("data/scripts/common_pre.script").
    void mountFixtureGame(const std::string& fixtureFolder);

    // Parses text into the scene's top-level list under the source name.
    void parse(const std::string& text, const char* sourceName = "test");
    // Loads the scene's script files in their order.
    void loadScripts();
    void link();
    void runInitBlocks();
    // parse, link and runInitBlocks.
    void load(const std::string& text, const char* sourceName = "test");
    // Loads the statements as the body of an init block, which runs them once.
    void loadInit(const std::string& statements) { load("init {\n" + statements + "\n}\n"); }

    // An element of the scene (the test scene by default), owned by the harness, with the
    // scene variable "$" + name that a loaded scene makes for each of its elements.
    ESceneElement* addElement(const char* name, VyScene* owner = nullptr);
    // Records the element as clicked for the next tick.
    void click(ESceneElement* element) { m_content.interaction.clickedElement = element; }
    // Logic ticks of the scripts: the content's busy flag from the previous tick's activity
    // count, then the five script passes of every scene's context in registration order; the
    // click is forgotten after the tick.
    void tick(int count = 1);
    // Ticks made so far.
    int ticks() const { return m_ticks; }

    // The value record of a variable of the scene's context, or null.
    EValue* variable(const char* name);
    // The task of that name in the scene's context, or null.
    VyScriptTask* task(const char* name);
    EInternedString intern(const char* text) { return internString(text); }

    // Every message the engine reported, in order.
    const std::vector<std::string>& messages() const { return m_messages; }
    // The messages joined by new lines.
    std::string messageText() const;
    void clearMessages() { m_messages.clear(); }
    // The text form of a value, the content naming its scenes, elements and groups.
    std::string text(const EValue* value) const;

private:
    static void keepMessage(const char* text, void* harness);

    VyStringTable m_table;
    VyStringTable* m_previousTable;
    VyEngine m_engine;
    VyContent m_content;
    VyScene* m_scene = nullptr;
    std::vector<VyScene*> m_scenes;
    std::vector<std::unique_ptr<ESceneElement>> m_elements;
    int m_ticks = 0;
    std::vector<std::string> m_messages;
    std::unique_ptr<ScratchFolder> m_packFolder;  // made by the first mount
    int m_packCount = 0;
};
