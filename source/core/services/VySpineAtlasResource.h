// A skeletal animation's shared data: the texture atlas (".atlas") and the skeleton (".json")
// read once by our skeletal runtime and shared by every element that shows the animation.
//
// The resource's name is the animation's key, the atlas path without its ".atlas" ending. The
// runtime reads its files through the engine's file layer (packs first, then loose files), and
// every atlas page's picture is a texture resource of the manager, so that pages load, unload
// and switch with the HD pack like every other picture.
#pragma once

#include <memory>

#include "source/core/services/VyResource.h"

namespace skeleton {
class Atlas;
class SkeletonData;
class SkeletonJson;
struct AtlasPage;
}  // namespace skeleton

class VySpineAtlasResource : public VyResource {
public:
    VySpineAtlasResource();
    ~VySpineAtlasResource() override;

    // Frees, in this order, the skeleton reader when one is left, the skeleton data and the atlas.
    void dispose() override;
    int sourceKind() override { return RESOURCE_SOURCE_ALWAYS; }
    // Reads key + ".atlas" (or, when that fails, key + "0.5.atlas") and key + ".json". Without
    // an atlas the resource stays empty and nothing is reported; a skeleton that cannot be read
    // reports "Error parsing animation: <atlas path> (<reason>)" and leaves the resource empty.
    void load(VyResourceManager* manager) override;
    void unload() override { dispose(); }

    skeleton::Atlas* atlas() const { return m_atlas.get(); }
    skeleton::SkeletonData* skeletonData() const { return m_skeletonData.get(); }

private:
    std::unique_ptr<skeleton::Atlas> m_atlas;
    std::unique_ptr<skeleton::SkeletonJson> m_reader;  // only while loading
    std::unique_ptr<skeleton::SkeletonData> m_skeletonData;
};

// The runtime's hooks as the engine provides them (VySpineAtlasResource::load installs them).
// A whole file through VyFileData::load, copied into a malloc'd buffer; null when unreadable.
char* spineReadFile(const char* path, int* length);
// The page's picture: the texture resource of that path from the manager whose load is running
// on this thread (not retained: the elements showing the animation retain the pages).
void spineCreatePageTexture(skeleton::AtlasPage& page, const char* path);
