// The skeletal runtime's text atlas: the input read as an atlas file through the file hook,
// each page's picture "made" by the page hook, then every region's coordinates used. The atlas
// is then used as skeletons use it: a skeleton whose slots show its first regions (as plain
// and as mesh attachments) is read over it, posed, and every attachment placed in the world.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compat/skeleton/Atlas.h"
#include "compat/skeleton/Skeleton.h"
#include "compat/skeleton/SkeletonJson.h"

namespace {

const std::uint8_t* gData = nullptr;
size_t gSize = 0;

char* readInput(const char* path, int* length) {
    if (std::strcmp(path, "fuzz/in.atlas") != 0)
        return nullptr;
    char* buffer = static_cast<char*>(std::malloc(gSize + 1));
    if (!buffer)
        return nullptr;
    if (gSize)
        std::memcpy(buffer, gData, gSize);
    *length = static_cast<int>(gSize);
    return buffer;
}

int gPagesMade = 0;
void makePage(skeleton::AtlasPage& page, const char* path) {
    if (page.width <= 0 || page.height <= 0 || std::strlen(path) < page.name.size())
        std::abort();
    page.rendererObject = &gPagesMade;
    ++gPagesMade;
}

// A skeleton of one slot per region (the first sixteen), read over the atlas and posed.
void poseOver(const skeleton::Atlas& atlas) {
    using nlohmann::json;
    json bones = json::array({{{"name", "root"}}});
    json slots = json::array();
    json skin = json::object();
    int n = 0;
    for (const skeleton::AtlasRegion& region : atlas.regions()) {
        if (n == 16)
            break;
        const std::string slot = "s" + std::to_string(n);
        bones.push_back({{"name", "b" + std::to_string(n)}, {"parent", "root"}, {"rotation", 30 * n}, {"x", n}});
        slots.push_back({{"name", slot}, {"bone", "b" + std::to_string(n)}, {"attachment", region.name}});
        json attachment = {{"width", 10 + n}, {"height", 12}};
        if (n % 2) {
            attachment = {{"type", "mesh"},
                          {"uvs", {0, 1, 0, 0, 1, 0, 1, 1}},
                          {"triangles", {0, 1, 2, 2, 3, 0}},
                          {"vertices", {0, -8, 0, 8, 48, 8, 48, -8}},
                          {"hull", 4}};
        }
        skin[slot] = {{region.name, attachment}};
        n++;
    }
    const json document = {{"bones", bones}, {"slots", slots}, {"skins", {{"default", skin}}}};
    const std::string text = document.dump(-1, ' ', false, json::error_handler_t::replace);
    skeleton::SkeletonJson reader(atlas);
    auto data = reader.readSkeletonData(text);
    if (!data)
        return;
    skeleton::Skeleton posed(*data);
    posed.setSlotsToSetupPose();
    posed.updateWorldTransform();
    std::vector<float> out;
    for (const skeleton::Slot* slot : posed.drawOrder()) {
        const skeleton::Attachment* attachment = slot->attachment();
        if (!attachment)
            continue;
        if (attachment->type() == skeleton::AttachmentType::Region) {
            out.resize(8);
            static_cast<const skeleton::RegionAttachment*>(attachment)
                ->computeWorldVertices(posed.x, posed.y, slot->bone(), out.data());
        } else if (attachment->type() == skeleton::AttachmentType::Mesh) {
            const auto* mesh = static_cast<const skeleton::MeshAttachment*>(attachment);
            out.resize(mesh->vertices.size());
            mesh->computeWorldVertices(*slot, out.data());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    gData = data;
    gSize = size;
    skeleton::setReadFileHook(readInput);
    skeleton::setPageTextureHook(makePage);
    std::string error;
    auto atlas = skeleton::Atlas::readFile("fuzz/in.atlas", &error);
    if (!atlas) {
        if (error.empty())
            std::abort();  // every refusal says why
        return 0;
    }
    for (const auto& page : atlas->pages())
        if (page->rendererObject != &gPagesMade)
            std::abort();
    for (const skeleton::AtlasRegion& region : atlas->regions()) {
        if (!region.page || !std::isfinite(region.u) || !std::isfinite(region.v2))
            std::abort();
        if (atlas->findRegion(region.name) == nullptr)
            std::abort();
    }
    poseOver(*atlas);
    return 0;
}
