#include "source/core/services/VyResourceManager.h"

#include <cstring>
#include <limits>
#include <vector>

#include "platform/game/KGame.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindow.h"
#include "source/core/base/EProcessLocks.h"

namespace {

// How deep this thread is inside resource loads (a load that retains others nests). A nested
// first retain skips the focus wait: the outer retain already waited, and this thread holds
// resourceLock, which must never be held while sleeping on the window.
thread_local int loadDepth = 0;

struct LoadScope {
    LoadScope() { ++loadDepth; }
    ~LoadScope() { --loadDepth; }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
};

// The particle descriptions whose first reference was taken while another description was being
// read on this thread (its child lines): they are read after it, one after another, rather than
// inside it, so that a long chain of children cannot exhaust the thread's stack. Null while no
// description is being read here.
thread_local std::vector<VyResource*>* pendingDescriptionReads = nullptr;

const char* kindName(std::int32_t kind) {
    switch (kind) {
    case RESOURCE_KIND_TEXTURE: return "texture";
    case RESOURCE_KIND_PARTICLE_SYSTEM: return "particle system";
    case RESOURCE_KIND_SOUND: return "sound";
    case RESOURCE_KIND_VIDEO: return "video";
    case RESOURCE_KIND_CONFIGURATION: return "configuration";
    case RESOURCE_KIND_ATLAS_TEXTURE: return "atlas texture";
    case RESOURCE_KIND_FONT: return "font";
    case RESOURCE_KIND_SPINE_ATLAS: return "spine atlas";
    default: return "resource";
    }
}

bool isPicture(std::int32_t kind) {
    return kind == RESOURCE_KIND_TEXTURE || kind == RESOURCE_KIND_ATLAS_TEXTURE;
}
bool isPlainTexture(std::int32_t kind) {
    return kind == RESOURCE_KIND_TEXTURE;
}
bool isAtlasTexture(std::int32_t kind) {
    return kind == RESOURCE_KIND_ATLAS_TEXTURE;
}
bool isConfiguration(std::int32_t kind) {
    return kind == RESOURCE_KIND_CONFIGURATION;
}
// A plain texture and an atlas texture of one name are the expected pair of an atlas picture
// asked for as a file: not a clash. Any other class is.
bool isNotPicture(std::int32_t kind) {
    return !isPicture(kind);
}
bool isNotConfiguration(std::int32_t kind) {
    return !isConfiguration(kind);
}

// Textures and atlas textures keep a copy of their path in the manager's string buffer.
template <typename T, std::int32_t Kind, EProducer<T>& (VyResourceManager::*Pool)()>
VyResource* makePicture(VyResourceManager* manager, const char* name, void*) {
    T* texture = (manager->*Pool)().produce();
    texture->init(manager, name, Kind);
    texture->clearTextureFields();
    texture->path = manager->storePath(name);
    return texture;
}
constexpr auto makeTexture = makePicture<VyTexture, RESOURCE_KIND_TEXTURE, &VyResourceManager::texturePool>;
constexpr auto makeAtlasTexture =
    makePicture<VyAtlasTexture, RESOURCE_KIND_ATLAS_TEXTURE, &VyResourceManager::atlasTexturePool>;

VyResource* makeConfiguration(VyResourceManager* manager, const char* name, void*) {
    VyConfiguration* configuration = manager->configurationPool().produce();
    configuration->init(manager, name, RESOURCE_KIND_CONFIGURATION);
    return configuration;
}

// Whether a resource of the table has the name whose hash is given: the interned pointer
// itself, or an equal text.
inline bool sameName(const VyResource* resource, const char* name, std::uint32_t hash) {
    return resource->nameHash == hash && (resource->name == name || std::strcmp(resource->name, name) == 0);
}

}  // namespace

VyResourceManager::VyResourceManager(const VyResourceSettings& settings)
    : m_settings(settings), m_mainThread(std::this_thread::get_id()) {
    m_volumeTable = getConfiguration("data/sounds/volumes.cfg", true);
    m_volumeTable->setValueGrowStep(50);
}

VyResourceManager::~VyResourceManager() {
    KSysLockAutoRelease guard(&resourceLock);
    for (VyResource*& head : m_buckets) {
        for (VyResource* resource = head; resource; resource = resource->bucketNext)
            resource->dispose();
        head = nullptr;
    }
    m_count = 0;
    m_listHead = m_listTail = nullptr;
    // The pools and the string buffer go with the members, pools first.
}

VyResource* VyResourceManager::find(const char* name) {
    if (!name)
        return nullptr;
    const std::uint32_t hash = hashName(name);
    KSysLockAutoRelease guard(&resourceLock);
    for (VyResource* resource = bucketOf(hash); resource; resource = resource->bucketNext)
        if (sameName(resource, name, hash))
            return resource;
    return nullptr;
}

// The first resource of the name that the getter accepts. The first resource of the name that
// it refuses is noted for the clash check: it is what find would have answered.
VyResource* VyResourceManager::findAccepted(const char* name, KindFilter accept, VyResource** refused) const {
    *refused = nullptr;
    const std::uint32_t hash = hashName(name);
    for (VyResource* resource = bucketOf(hash); resource; resource = resource->bucketNext) {
        if (!sameName(resource, name, hash))
            continue;
        if (accept(resource->kind))
            return resource;
        if (!*refused)
            *refused = resource;
    }
    return nullptr;
}

void VyResourceManager::insert(VyResource* resource) {
    resource->nameHash = hashName(resource->name);
    VyResource*& head = bucketOf(resource->nameHash);
    resource->bucketNext = head;
    head = resource;
    ++m_count;
    resource->listNext = nullptr;
    if (m_listTail)
        m_listTail->listNext = resource;
    else
        m_listHead = resource;
    m_listTail = resource;
    if (std::size_t(m_count) > m_buckets.size())
        growBuckets();
}

void VyResourceManager::growBuckets() {
    m_buckets.assign(m_buckets.size() * 2 + 1, nullptr);
    // In creation order, each at the head of its chain: the newer of two equal names first.
    for (VyResource* resource = m_listHead; resource; resource = resource->listNext) {
        VyResource*& head = bucketOf(resource->nameHash);
        resource->bucketNext = head;
        head = resource;
    }
}

VyResource* VyResourceManager::getOrCreate(const char* name, std::int32_t kind, KindFilter accept, KindFilter clash,
                                           Maker make, void* context, RetainOnCreation retain) {
    if (!name)
        name = "";
    const char* wanted = kindName(kind);
    VyResource* refused = nullptr;
    bool focused = true;
    if (retain != RetainOnCreation::No) {
        {
            KSysLockAutoRelease guard(&resourceLock);
            if (VyResource* found = findAccepted(name, accept, &refused))
                return found;
        }
        // The new resource is loaded at once: wait for focus first, never holding the lock
        // while sleeping. Sounds never wait.
        if (kind != RESOURCE_KIND_SOUND)
            focused = waitForFocus();
    }
    KSysLockAutoRelease guard(&resourceLock);
    // Looked up again: another thread may have made it while this one waited.
    if (VyResource* found = findAccepted(name, accept, &refused))
        return found;
    if (refused && clash(refused->kind))
        logMessage("Resource name clash: \"%s\" is a %s, wanted a %s; a new %s is made", name, kindName(refused->kind),
                   wanted, wanted);
    VyResource* resource = make(this, name, context);
    switch (retain) {
    case RetainOnCreation::No: insert(resource); break;
    case RetainOnCreation::BeforeInsertion:
        retainLocked(resource, focused);
        insert(resource);
        break;
    case RetainOnCreation::AfterInsertion:
        insert(resource);
        retainLocked(resource, focused);
        break;
    }
    return resource;
}

VyTexture* VyResourceManager::getTexture(const char* name, bool plainOnly) {
    return static_cast<VyTexture*>(getOrCreate(name, RESOURCE_KIND_TEXTURE, plainOnly ? isPlainTexture : isPicture,
                                               isNotPicture, makeTexture, nullptr, RetainOnCreation::No));
}

VyAtlasTexture* VyResourceManager::getAtlasTexture(const char* name) {
    return static_cast<VyAtlasTexture*>(getOrCreate(name, RESOURCE_KIND_ATLAS_TEXTURE, isAtlasTexture, isNotPicture,
                                                    makeAtlasTexture, nullptr, RetainOnCreation::No));
}

VyConfiguration* VyResourceManager::getConfiguration(const char* path, bool retain) {
    return static_cast<VyConfiguration*>(
        getOrCreate(path, RESOURCE_KIND_CONFIGURATION, isConfiguration, isNotConfiguration, makeConfiguration, nullptr,
                    retain ? RetainOnCreation::BeforeInsertion : RetainOnCreation::No));
}

bool VyResourceManager::needsFocusWait(VyResource* resource) {
    return resource->kind != RESOURCE_KIND_SOUND && loadDepth == 0;
}

KWindow* VyResourceManager::focusWindow() {
    KWindow* window = m_settings.window;
    if (!window && m_settings.useGameWindow) {
        KGame* game = KGame::getGameBase();
        window = game ? game->getWindow() : nullptr;
    }
    return window;
}

bool VyResourceManager::hasFocus() {
    KWindow* window = focusWindow();
    return !window || window->hasFocus();
}

bool VyResourceManager::waitForFocus() {
    if (loadDepth > 0)
        return true;
    const bool mainThread = std::this_thread::get_id() == m_mainThread;
    for (;;) {
        KWindow* window = focusWindow();
        if (!window || window->hasFocus())
            return true;
        if (window->isQuitRequested())
            return false;
        // Window events belong to the main thread; elsewhere the flag is only watched.
        if (mainThread)
            window->processEvents();
        Sleep(10);
    }
}

void VyResourceManager::retain(VyResource* resource) {
    if (!resource)
        return;
    bool focused = true;
    if (needsFocusWait(resource)) {
        bool first;
        {
            KSysLockAutoRelease guard(&resourceLock);
            first = resource->referenceCount == 0;
        }
        // Only a first reference loads, so only it waits; the wait holds no lock.
        if (first)
            focused = waitForFocus();
    }
    KSysLockAutoRelease guard(&resourceLock);
    retainLocked(resource, focused);
}

void VyResourceManager::retainLocked(VyResource* resource, bool load) {
    // A count at its top stays there: a wrap would read below 0 and unload a resource still in use.
    if (resource->referenceCount == std::numeric_limits<decltype(resource->referenceCount)>::max()) {
        logMessage("Resource: %s has too many references, kept loaded, WARNING",
                   resource->name ? resource->name : "(unnamed)");
        return;
    }
    // A count that was taken while this thread waited for focus means another thread loaded
    // it already: then this is not a first reference any more.
    if (++resource->referenceCount > 1 || !load)
        return;
    if (resource->kind != RESOURCE_KIND_PARTICLE_SYSTEM) {
        LoadScope scope;
        resource->loadIfChanged(this);
        return;
    }
    if (pendingDescriptionReads) {
        pendingDescriptionReads->push_back(resource);
        return;
    }
    // The first description: it and every description its reads reach are read before this
    // retain returns, all under resourceLock, as if each child had been read where it was named.
    std::vector<VyResource*> pending{resource};
    struct PendingScope {
        explicit PendingScope(std::vector<VyResource*>* list) { pendingDescriptionReads = list; }
        ~PendingScope() { pendingDescriptionReads = nullptr; }
        PendingScope(const PendingScope&) = delete;
        PendingScope& operator=(const PendingScope&) = delete;
    } pendingScope(&pending);
    LoadScope scope;
    for (std::size_t i = 0; i < pending.size(); ++i)
        pending[i]->loadIfChanged(this);
}

void VyResourceManager::release(VyResource* resource) {
    releaseResourceReference(resource);
}

void releaseResourceReference(VyResource* resource) {
    if (!resource)
        return;
    KSysLockAutoRelease guard(&resourceLock);
    if (--resource->referenceCount > 0)
        return;
    resource->referenceCount = 0;
    LoadScope scope;
    resource->unload();
    resource->fileStamp.reset();
}

void VyResourceManager::unloadTextures() {
    KSysLockAutoRelease guard(&resourceLock);
    LoadScope scope;
    for (std::int32_t kind : {RESOURCE_KIND_ATLAS_TEXTURE, RESOURCE_KIND_TEXTURE, RESOURCE_KIND_FONT})
        for (VyResource* resource = m_listHead; resource; resource = resource->listNext)
            if (resource->kind == kind && resource->referenceCount > 0) {
                resource->unload();
                resource->fileStamp.reset();
            }
}

void VyResourceManager::reloadTextures() {
    KSysLockAutoRelease guard(&resourceLock);
    LoadScope scope;
    for (std::int32_t kind : {RESOURCE_KIND_TEXTURE, RESOURCE_KIND_ATLAS_TEXTURE, RESOURCE_KIND_FONT})
        for (VyResource* resource = m_listHead; resource; resource = resource->listNext)
            if (resource->kind == kind && resource->referenceCount > 0)
                resource->loadIfChanged(this);
}
