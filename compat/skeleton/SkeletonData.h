// Our skeletal-animation runtime: the shared, read-only description of a skeleton.
//
// A skeleton is a tree of bones (each bone placed relative to its parent), a list of slots
// (each slot sits on a bone and shows at most one attachment at a time; the slot list is the
// setup draw order), skins (per slot, named attachments: a textured region, a bounding
// polygon, a textured mesh, or a mesh whose vertices are weighted over several bones),
// events and animations (timelines keyed in seconds). One SkeletonData is read from a JSON
// file (SkeletonJson) and shared by every Skeleton instance made from it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skeleton {

struct AtlasRegion;
class Bone;
class Skeleton;
class Slot;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

struct BoneData {
    std::string name;
    int parent = -1;  // index of the parent bone (always before this one), -1 for the root
    float length = 0;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    bool inheritScale = true, inheritRotation = true;
};

struct SlotData {
    std::string name;
    int bone = 0;
    Color color;
    std::string attachmentName;  // the setup attachment; empty for none
    bool additiveBlending = false;
};

// The numbers are the runtime's attachment type codes that the drawing code switches on.
enum class AttachmentType { Region = 0, BoundingBox = 1, Mesh = 2, SkinnedMesh = 3 };

class Attachment {
public:
    Attachment(AttachmentType type, std::string name) : type_(type), name_(std::move(name)) {}
    virtual ~Attachment() = default;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    AttachmentType type() const { return type_; }
    const std::string& name() const { return name_; }

private:
    AttachmentType type_;
    std::string name_;
};

// Corner order of a region's 8 floats (x, y pairs): bottom-left, top-left, top-right,
// bottom-right, in the skeleton's y-up space.
class RegionAttachment : public Attachment {
public:
    explicit RegionAttachment(std::string name) : Attachment(AttachmentType::Region, std::move(name)) {}

    std::string path;  // the atlas region's name
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    Color color;
    const AtlasRegion* region = nullptr;
    void* rendererObject = nullptr;  // the region's page
    float offset[8] = {};            // corners relative to the bone, from updateOffset
    float uvs[8] = {};

    // Places the region's picture on the attachment's rectangle: the offsets follow from the
    // size, position, rotation and scale, and from the whitespace the packer stripped.
    void updateOffset();
    // Texture coordinates of the four corners; a rotated region lies on its side on the page.
    void setUVs(float u, float v, float u2, float v2, bool rotate);
    // The four corners in world space (8 floats).
    void computeWorldVertices(float skeletonX, float skeletonY, const Bone& bone, float* out) const;
};

class BoundingBoxAttachment : public Attachment {
public:
    explicit BoundingBoxAttachment(std::string name) : Attachment(AttachmentType::BoundingBox, std::move(name)) {}
    std::vector<float> vertices;  // x, y pairs relative to the bone
    void computeWorldVertices(float skeletonX, float skeletonY, const Bone& bone, float* out) const;
};

class MeshAttachment : public Attachment {
public:
    explicit MeshAttachment(std::string name) : Attachment(AttachmentType::Mesh, std::move(name)) {}

    std::string path;
    std::vector<float> vertices;   // x, y pairs relative to the bone
    std::vector<float> regionUVs;  // 0..1 within the region, as in the file
    std::vector<float> uvs;        // on the page, from updateUVs
    std::vector<unsigned short> triangles;
    std::vector<int> edges;
    int hullLength = 0;
    float width = 0, height = 0;
    Color color;
    const AtlasRegion* region = nullptr;
    void* rendererObject = nullptr;

    void updateUVs();
    // World x, y of every vertex (vertices.size() floats); the slot's deformed vertices
    // replace the setup ones when they are present.
    void computeWorldVertices(const Slot& slot, float* out) const;
};

// A mesh whose vertices hang on several bones. For each vertex, `bones` holds the count n and
// then n bone indices; `weights` holds, per influence, the vertex position in that bone's
// space and the weight (x, y, w).
class SkinnedMeshAttachment : public Attachment {
public:
    explicit SkinnedMeshAttachment(std::string name) : Attachment(AttachmentType::SkinnedMesh, std::move(name)) {}

    std::string path;
    std::vector<int> bones;
    std::vector<float> weights;
    std::vector<float> regionUVs;
    std::vector<float> uvs;
    std::vector<unsigned short> triangles;
    std::vector<int> edges;
    int hullLength = 0;
    float width = 0, height = 0;
    Color color;
    const AtlasRegion* region = nullptr;
    void* rendererObject = nullptr;

    std::size_t vertexCount() const { return regionUVs.size() / 2; }
    // Floats a deform key holds: one x, y offset per influence.
    std::size_t deformSize() const { return weights.size() / 3 * 2; }
    void updateUVs();
    // World x, y of every vertex (regionUVs.size() floats).
    void computeWorldVertices(const Slot& slot, float* out) const;
};

// Attachments by slot index and name.
class Skin {
public:
    explicit Skin(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    void addAttachment(int slotIndex, std::unique_ptr<Attachment> attachment);
    Attachment* getAttachment(int slotIndex, std::string_view name) const;
    // Every entry (slot index, attachment), in the order added.
    const std::vector<std::pair<int, std::unique_ptr<Attachment>>>& entries() const { return entries_; }

private:
    std::string name_;
    std::vector<std::pair<int, std::unique_ptr<Attachment>>> entries_;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// One keyed event of an animation: its data and the values this key gives.
struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// How a timeline moves from one key to the next.
struct Curve {
    enum Kind : unsigned char { Linear, Stepped, Bezier } kind = Linear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;  // Bezier control points in the unit square
    // The eased share for a share of the way between two keys (both 0..1).
    float apply(float percent) const;
};

class Timeline {
public:
    virtual ~Timeline() = default;
    // Poses the skeleton at `time`, moving each value `alpha` of the way from its current
    // state (1 sets it). Event timelines append the events keyed in (lastTime, time] to
    // `events` when it is given.
    virtual void apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
                       float alpha) const = 0;
    virtual float duration() const = 0;
};

class Animation {
public:
    Animation(std::string name, std::vector<std::unique_ptr<Timeline>> timelines, float duration)
        : name_(std::move(name)), timelines_(std::move(timelines)), duration_(duration) {}
    const std::string& name() const { return name_; }
    float duration() const { return duration_; }
    const std::vector<std::unique_ptr<Timeline>>& timelines() const { return timelines_; }

    // Poses the skeleton at `time` (taken modulo the duration when looping), moving values
    // `alpha` of the way (1 sets them); events keyed after lastTime up to time go to `events`.
    void apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<const Event*>* events,
               float alpha = 1) const;

private:
    std::string name_;
    std::vector<std::unique_ptr<Timeline>> timelines_;
    float duration_;
};

class SkeletonData {
public:
    std::string hash, version;
    float width = 0, height = 0;
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;  // the skin named "default", when there is one
    std::vector<EventData> events;
    std::vector<std::unique_ptr<Animation>> animations;

    int findBoneIndex(std::string_view name) const;
    int findSlotIndex(std::string_view name) const;
    Skin* findSkin(std::string_view name) const;
    const EventData* findEvent(std::string_view name) const;
    const Animation* findAnimation(std::string_view name) const;
};

}  // namespace skeleton
