// A skeletal animation's shared atlas and skeleton data, and the runtime's two engine hooks.
#include "source/core/services/VySpineAtlasResource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/skeleton/Atlas.h"
#include "compat/skeleton/SkeletonJson.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyResourceManager.h"

namespace {

// The manager whose skeletal resource is loading on this thread: the page hook makes its
// textures there.
thread_local VyResourceManager* loadingManager = nullptr;

struct LoadingManagerScope {
    VyResourceManager* previous;
    explicit LoadingManagerScope(VyResourceManager* manager) : previous(loadingManager) { loadingManager = manager; }
    ~LoadingManagerScope() { loadingManager = previous; }
};

}  // namespace

char* spineReadFile(const char* path, int* length) {
    VyFileData file;
    if (!path || !file.load(path))
        return nullptr;
    const std::size_t size = static_cast<std::size_t>(file.size);
    char* buffer = static_cast<char*>(std::malloc(size + 1));
    if (buffer) {
        if (size)
            std::memcpy(buffer, file.data, size);
        buffer[size] = 0;
        *length = file.size;
    }
    file.release();
    return buffer;
}

void spineCreatePageTexture(skeleton::AtlasPage& page, const char* path) {
    VyResourceManager* manager = loadingManager;
    if (!manager)
        manager = getResourceManager();
    page.rendererObject = manager ? manager->getTexture(path, false) : nullptr;
}

VySpineAtlasResource::VySpineAtlasResource() = default;
VySpineAtlasResource::~VySpineAtlasResource() = default;

void VySpineAtlasResource::dispose() {
    m_reader.reset();
    m_skeletonData.reset();
    m_atlas.reset();
}

void VySpineAtlasResource::load(VyResourceManager* manager) {
    LoadingManagerScope scope(manager);
    skeleton::setReadFileHook(spineReadFile);
    skeleton::setPageTextureHook(spineCreatePageTexture);

    const std::string key = path ? path : "";
    const std::string atlasPath = key + ".atlas";
    const std::string skeletonPath = key + ".json";

    m_atlas = skeleton::Atlas::readFile(atlasPath);
    if (!m_atlas) {
        // The half-size export: the path cut before its first ".atlas", then "0.5.atlas".
        const std::string halfPath = atlasPath.substr(0, atlasPath.find(".atlas")) + "0.5.atlas";
        m_atlas = skeleton::Atlas::readFile(halfPath);
    }
    if (!m_atlas)
        return;

    m_reader = std::make_unique<skeleton::SkeletonJson>(*m_atlas);
    m_reader->scale = 1.0f;
    std::string text;
    if (!skeleton::readWholeFile(skeletonPath, text))
        m_reader->setError("Unable to read skeleton file: " + skeletonPath);
    else
        m_skeletonData = m_reader->readSkeletonData(text);

    if (m_skeletonData) {
        m_reader.reset();
        return;
    }
    if (!m_reader->error().empty()) {
        char message[500];
        std::snprintf(message, sizeof message, "Error parsing animation: %s (%s)", atlasPath.c_str(),
                      m_reader->error().c_str());
        reportEngineMessage(message);
    }
    dispose();
}

// --- The manager's skeletal-animation resources ---

namespace {

bool isSpineAtlas(std::int32_t kind) {
    return kind == RESOURCE_KIND_SPINE_ATLAS;
}

bool isNotSpineAtlas(std::int32_t kind) {
    return kind != RESOURCE_KIND_SPINE_ATLAS;
}

VyResource* makeSpineAtlas(VyResourceManager* manager, const char* name, void*) {
    VySpineAtlasResource* resource = manager->spineAtlasPool().produce();
    resource->init(manager, name, RESOURCE_KIND_SPINE_ATLAS);
    resource->dispose();
    return resource;
}

}  // namespace

VySpineAtlasResource* VyResourceManager::getSpineAtlas(const char* key) {
    return static_cast<VySpineAtlasResource*>(getOrCreate(key, RESOURCE_KIND_SPINE_ATLAS, isSpineAtlas, isNotSpineAtlas,
                                                          makeSpineAtlas, nullptr, RetainOnCreation::No));
}
