/*
 * Turns a scene's local name into a new scene object. createScene asks the handlers in list order;
 * a handler maps the name to a kind, and makeSceneOfKind calls the maker installed for that kind
 * or falls back to a plain scene. The first scene returned ends the search. The maker table is
 * shared state, one atomic pointer per kind, so that one thread can install makers while another
 * makes scenes.
 */
#include "source/SceneObjects/scenes/SceneTypeResolver.h"

#include <atomic>
#include <cstring>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyResourceManager.h"

namespace {

bool equals(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

bool beginsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Relies on InteractiveHiddenObject staying the last enumerator: a kind added after it would index
// past the end of the table.
constexpr int SCENE_KIND_COUNT = static_cast<int>(VySceneKind::InteractiveHiddenObject) + 1;

std::atomic<VySceneMaker>& makerOf(VySceneKind kind) {
    static std::atomic<VySceneMaker> makers[SCENE_KIND_COUNT] = {};
    return makers[static_cast<int>(kind)];
}

}  // namespace

// The release store pairs with the acquire load in makeSceneOfKind: a thread that sees the maker
// also sees whatever was written before it was installed.
void setSceneKindMaker(VySceneKind kind, VySceneMaker maker) {
    if (kind != VySceneKind::None)
        makerOf(kind).store(maker, std::memory_order_release);
}

VyScene* makeSceneOfKind(VySceneKind kind, VySceneManager* content) {
    if (kind == VySceneKind::None)
        return nullptr;
    // The kinds whose classes are installed; the others are plain scenes until theirs come.
    if (VySceneMaker maker = makerOf(kind).load(std::memory_order_acquire))
        return maker(content);
    return new VyScene(content);
}

// A kind of None gives null with handled still false, so createScene goes on to the next handler.
VyScene* ESceneTypeResolverHandler::resolve(const char* name, VySceneManager* content, bool* handled) {
    if (handled)
        *handled = false;
    return makeSceneOfKind(kindFor(name), content);
}

VyConfiguration* ETemplateSceneTypeResolverHandler::templates() {
    // Found in the current engine's manager every time (a table lookup): the resolver outlives
    // engines, so it keeps no pointer into one.
    VyResourceManager* manager = getResourceManager();
    return manager ? manager->getConfiguration("data/templates.cfg", true) : nullptr;
}

VySceneKind ETemplateSceneTypeResolverHandler::kindFor(const char* name) {
    VyConfiguration* table = templates();
    if (!table || !name)
        return VySceneKind::None;
    // The first line with the key ends the search even when its value is none of the four classes.
    // The name then passes on to the next handler: "ho_attic" with an unknown value still becomes
    // a hidden-object scene by its prefix.
    for (const VyConfigurationValue* line : table->values()) {
        if (!line || !line->name || !equals(line->name, name))
            continue;
        const char* value = line->getText();
        if (equals(value, "VySceneStrategyGuide"))
            return VySceneKind::StrategyGuide;
        if (equals(value, "ESceneCredits"))
            return VySceneKind::Credits;
        if (equals(value, "NSMatch3::EMatch3"))
            return VySceneKind::Match3Levels;
        if (equals(value, "VySceneMahjong"))
            return VySceneKind::Mahjong;
        return VySceneKind::None;
    }
    return VySceneKind::None;
}

VySceneKind EDefaultSceneTypeResolverHandler::kindFor(const char* name) {
    if (!name)
        return VySceneKind::None;
    if (equals(name, "alt_ho_match3") || beginsWith(name, "match3_"))
        return VySceneKind::Match3Classic;
    if (equals(name, "zuma"))
        return VySceneKind::Zuma;
    if (equals(name, "bubbleshooter"))
        return VySceneKind::BubbleShooter;
    if (equals(name, "mg_untangle") || equals(name, "zz_untangle"))
        return VySceneKind::Untangle;
    // The underscore belongs to the prefix: "ho_attic" matches, while "hotel" matches no rule and
    // ends as a plain scene.
    if (equals(name, "mho") || beginsWith(name, "mho_") || equals(name, "ho") || beginsWith(name, "ho_"))
        return VySceneKind::HiddenObject;
    if (equals(name, "iho") || beginsWith(name, "iho_"))
        return VySceneKind::InteractiveHiddenObject;
    return VySceneKind::None;
}

// The order is the precedence: a name the table maps to Mahjong never reaches the name rules, even
// if it begins with "ho_".
SceneTypeResolver::SceneTypeResolver() {
    m_handlers.append(new ETemplateSceneTypeResolverHandler);
    m_handlers.append(new EDefaultSceneTypeResolverHandler);
}

SceneTypeResolver::~SceneTypeResolver() {
    clearHandlers();
}

SceneTypeResolver* SceneTypeResolver::instance() {
    static SceneTypeResolver resolver;
    return &resolver;
}

VyScene* SceneTypeResolver::createScene(const char* name, VySceneManager* content) {
    for (ESceneTypeResolverHandler* handler : m_handlers) {
        bool handled = false;
        VyScene* scene = handler->resolve(name, content, &handled);
        if (scene || handled)
            return scene;
    }
    return new VyScene(content);
}

// Asks kindFor and not resolve, so it makes no scene. A kind without an installed maker is still
// reported as itself, although createScene makes a plain scene for it.
VySceneKind SceneTypeResolver::resolveKind(const char* name) {
    for (ESceneTypeResolverHandler* handler : m_handlers) {
        VySceneKind kind = handler->kindFor(name);
        if (kind != VySceneKind::None)
            return kind;
    }
    return VySceneKind::Plain;
}

void SceneTypeResolver::clearHandlers() {
    m_handlers.deleteAll();
}
