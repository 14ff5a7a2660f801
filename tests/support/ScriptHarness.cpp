#include "tests/support/ScriptHarness.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/resources/KResource.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/PackFixtures.h"

ScriptHarness::ScriptHarness() : m_previousTable(setStringTable(&m_table)) {
    m_table.addBuiltInNames();
    registerScriptCommands();
    m_engine.setMessageCallback(&ScriptHarness::keepMessage, this);
    removeResourceArchives();
    createFallbackArchive();
    m_scene = addScene("test_scene");
    m_content.rootScene = m_scene;
}

ScriptHarness::~ScriptHarness() {
    // Closures still queued run nothing: they are deleted with their contexts, and the content
    // forgets the current task before the tasks go.
    m_content.currentTask = nullptr;
    m_content.interaction.clickedElement = nullptr;
    // Children first, so that no scene outlives its parent.
    for (auto it = m_scenes.rbegin(); it != m_scenes.rend(); ++it) {
        m_content.scenes.remove(*it);
        delete *it;
    }
    removeResourceArchives();
    setStringTable(m_previousTable);
}

VyScriptContext* ScriptHarness::context() {
    return m_scene->scriptContext;
}

VyScene* ScriptHarness::addScene(const char* localName, VyScene* parent) {
    auto* scene = new VyScene(&m_content);
    scene->localName = internString(localName);
    scene->parentScene = parent;
    std::string full = parent ? std::string(parent->fullName) + "_" + localName : localName;
    scene->fullName = internString(full.c_str());
    scene->folder = internString(("data/" + std::string(localName)).c_str());
    m_content.scenes.append(scene);
    m_scenes.push_back(scene);
    return scene;
}

VyScene* ScriptHarness::addLazyScene(const char* localName, const std::map<std::string, std::string>& files) {
    if (!files.empty())
        mountFiles(files);
    m_content.contentReady = true;
    const bool wasLazy = m_content.lazyLoad;
    m_content.lazyLoad = true;
    VyScene* scene = addScene(localName);
    m_content.lazyLoad = wasLazy;
    return scene;
}

ESceneElement* ScriptHarness::addElement(const char* name, VyScene* owner) {
    if (!owner)
        owner = m_scene;
    auto element = std::make_unique<ESceneElement>();
    element->init(owner, internString(name));
    owner->elements.append(element.get());
    std::string variableName = std::string("$") + name;
    VyScriptVariable* variable = owner->scriptContext->findOrCreateVariable(variableName.c_str());
    variable->saved = 0;
    variable->value->setPointer(vtElement, element.get());
    m_elements.push_back(std::move(element));
    return m_elements.back().get();
}

void ScriptHarness::tick(int count) {
    for (int n = 0; n < count; n++) {
        m_content.busy = m_content.activityCount > 0;
        m_content.activityCount = 0;
        m_content.completedTaskCount = 0;
        for (VyScene* scene : m_content.scenes) {
            VyScriptContext* context = scene ? scene->scriptContext : nullptr;
            if (!context)
                continue;
            context->tickDelayedClosures();
            context->tickSignals();
            context->tickWaitingClosures();
            context->run();
            context->clearFiredSignals();
        }
        m_content.interaction.clickedElement = nullptr;
        m_ticks++;
    }
}

void ScriptHarness::mountFiles(const std::map<std::string, std::string>& files) {
    if (!m_packFolder)
        m_packFolder = std::make_unique<ScratchFolder>();
    std::vector<fixtures::ZipItem> items;
    for (const auto& [name, text] : files)
        items.push_back({name, text, false, "", false});
    std::string pack = m_packFolder->path() + "/pack" + std::to_string(m_packCount++) + ".zip";
    fixtures::writeFile(pack, fixtures::makeZip(items));
    addResourceArchive(pack.c_str());
}

void ScriptHarness::mountFixtureGame(const std::string& fixtureFolder) {
    std::string root = std::string(VY_FIXTURES_DIR) + "/" + fixtureFolder;
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        files[std::filesystem::relative(entry.path(), root).generic_string()] = content.str();
    }
    mountFiles(files);
}

void ScriptHarness::parse(const std::string& text, const char* sourceName) {
    context()->parseText(text.c_str(), &context()->topLevelBlock, sourceName, false);
}

void ScriptHarness::loadScripts() {
    context()->loadScripts();
}

void ScriptHarness::link() {
    context()->link();
}

void ScriptHarness::runInitBlocks() {
    context()->runInitBlocks();
}

void ScriptHarness::load(const std::string& text, const char* sourceName) {
    parse(text, sourceName);
    link();
    runInitBlocks();
}

EValue* ScriptHarness::variable(const char* name) {
    EInternedString interned = findInternedString(name);
    VyScriptVariable* variable = interned ? context()->findVariable(interned) : nullptr;
    return variable ? variable->value : nullptr;
}

VyScriptTask* ScriptHarness::task(const char* name) {
    return context()->tasks.find(intern(name));
}

std::string ScriptHarness::messageText() const {
    std::string out;
    for (const std::string& message : m_messages)
        out += message + "\n";
    return out;
}

std::string ScriptHarness::text(const EValue* value) const {
    char buffer[1024] = {};
    EValue::appendText(value, buffer, sizeof(buffer), &m_content);
    return buffer;
}

void ScriptHarness::keepMessage(const char* text, void* harness) {
    static_cast<ScriptHarness*>(harness)->m_messages.push_back(text);
}
