// Our skeletal-animation runtime: bones, slots, skins and the world placement of attachments.
#include "compat/skeleton/Skeleton.h"

#include <cmath>

#include "compat/skeleton/Atlas.h"

namespace skeleton {

namespace {

// Turns a shared skeleton description into posed geometry that can be drawn. A Skeleton builds its
// own bones and slots from the SkeletonData, its bones' local poses are then changed, and
// updateWorldTransform works out a matrix and position for each bone. The attachments'
// computeWorldVertices methods read those bone values and add the skeleton's position, so their
// output is only as current as the last such pass. Slots point at attachments owned by skins, and
// bones and slots point into the SkeletonData, which must therefore outlive the Skeleton.
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

}  // namespace

// ---- SkeletonData lookups ----

int SkeletonData::findBoneIndex(std::string_view name) const {
    // The position in the vector is the index that BoneData::parent and SlotData::bone use, so the
    // order of bones must not change once read. With duplicate names the first one wins.
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int SkeletonData::findSlotIndex(std::string_view name) const {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name)
            return static_cast<int>(i);
    return -1;
}

Skin* SkeletonData::findSkin(std::string_view name) const {
    for (const auto& skin : skins)
        if (skin->name() == name)
            return skin.get();
    return nullptr;
}

// The result points into the events vector itself, so adding events can leave it dangling. Skins
// and animations are held through unique_ptr and stay put when their vectors grow.
const EventData* SkeletonData::findEvent(std::string_view name) const {
    for (const EventData& event : events)
        if (event.name == name)
            return &event;
    return nullptr;
}

const Animation* SkeletonData::findAnimation(std::string_view name) const {
    for (const auto& animation : animations)
        if (animation->name() == name)
            return animation.get();
    return nullptr;
}

// ---- Skin ----

void Skin::addAttachment(int slotIndex, std::unique_ptr<Attachment> attachment) {
    // The pair of slot index and name is the key, so the same name may appear under different
    // slots.
    for (auto& entry : entries_)
        if (entry.first == slotIndex && entry.second->name() == attachment->name()) {
            // The old attachment is destroyed here while its place in the order is kept. No slot
            // may still be showing it, since slots hold plain pointers.
            entry.second = std::move(attachment);
            return;
        }
    entries_.emplace_back(slotIndex, std::move(attachment));
}

Attachment* Skin::getAttachment(int slotIndex, std::string_view name) const {
    for (const auto& entry : entries_)
        if (entry.first == slotIndex && entry.second->name() == name)
            return entry.second.get();
    return nullptr;
}

// ---- Attachments ----

void RegionAttachment::updateOffset() {
    // The packer may have cut transparent borders off the picture: the region is then smaller
    // than the original and sits `offset` pixels in from its bottom-left corner.
    float regionWidth = width, regionHeight = height, originalWidth = width, originalHeight = height;
    float regionOffsetX = 0, regionOffsetY = 0;
    if (region) {
        regionWidth = static_cast<float>(region->width);
        regionHeight = static_cast<float>(region->height);
        originalWidth = static_cast<float>(region->originalWidth);
        originalHeight = static_cast<float>(region->originalHeight);
        regionOffsetX = static_cast<float>(region->offsetX);
        regionOffsetY = static_cast<float>(region->offsetY);
    }
    // World units per packed pixel. Example: a 64 wide attachment over a 32 pixel original at
    // scale 1 gives 2. With a 30 pixel region and offset 1, left is -32 + 1 * 2 = -30 and right is
    // -30 + 30 * 2 = 30. An original size of 0 would divide by zero, so the scale alone is used
    // then.
    const float pixelX = originalWidth > 0 ? width / originalWidth * scaleX : scaleX;
    const float pixelY = originalHeight > 0 ? height / originalHeight * scaleY : scaleY;
    const float left = -width / 2 * scaleX + regionOffsetX * pixelX;
    const float bottom = -height / 2 * scaleY + regionOffsetY * pixelY;
    const float right = left + regionWidth * pixelX;
    const float top = bottom + regionHeight * pixelY;
    const float radians = rotation * kDegreesToRadians;
    const float c = std::cos(radians), s = std::sin(radians);
    const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
    // Rotation comes before x and y are added, so the rectangle turns about its own centre, not
    // about the bone. The whole result is in the bone's space and needs redoing only when the
    // attachment's own fields or region change.
    for (int i = 0; i < 8; i += 2) {
        offset[i] = corners[i] * c - corners[i + 1] * s + x;
        offset[i + 1] = corners[i] * s + corners[i + 1] * c + y;
    }
}

void RegionAttachment::setUVs(float u, float v, float u2, float v2, bool rotate) {
    // v grows down the page. A rotated region was turned a quarter counter-clockwise when
    // packed: the picture's left edge lies along the bottom of its rectangle on the page.
    if (rotate) {
        const float corners[8] = {u2, v2, u, v2, u, v, u2, v};
        for (int i = 0; i < 8; ++i)
            uvs[i] = corners[i];
    } else {
        const float corners[8] = {u, v2, u, v, u2, v, u2, v2};
        for (int i = 0; i < 8; ++i)
            uvs[i] = corners[i];
    }
}

void RegionAttachment::computeWorldVertices(float skeletonX, float skeletonY, const Bone& bone, float* out) const {
    // The bone's world position leaves out the skeleton's x and y, so moving the whole skeleton
    // needs no new bone pass.
    const float originX = skeletonX + bone.worldX, originY = skeletonY + bone.worldY;
    for (int i = 0; i < 8; i += 2) {
        out[i] = offset[i] * bone.m00 + offset[i + 1] * bone.m01 + originX;
        out[i + 1] = offset[i] * bone.m10 + offset[i + 1] * bone.m11 + originY;
    }
}

void BoundingBoxAttachment::computeWorldVertices(float skeletonX, float skeletonY, const Bone& bone, float* out) const {
    const float originX = skeletonX + bone.worldX, originY = skeletonY + bone.worldY;
    // The test is i + 1 < size rather than i < size - 1, because the unsigned subtraction would
    // wrap on an empty polygon. An odd last value is ignored.
    for (std::size_t i = 0; i + 1 < vertices.size(); i += 2) {
        out[i] = vertices[i] * bone.m00 + vertices[i + 1] * bone.m01 + originX;
        out[i + 1] = vertices[i] * bone.m10 + vertices[i + 1] * bone.m11 + originY;
    }
}

namespace {

// Page coordinates of a mesh's vertices from their 0..1 place within the region.
void regionToPageUVs(const AtlasRegion* region, const std::vector<float>& regionUVs, std::vector<float>& uvs) {
    uvs.resize(regionUVs.size());
    // Without a region the rectangle is the whole page, so the coordinates pass through unchanged.
    float u = 0, v = 0, u2 = 1, v2 = 1;
    bool rotate = false;
    if (region) {
        u = region->u, v = region->v, u2 = region->u2, v2 = region->v2;
        rotate = region->rotate;
    }
    const float width = u2 - u, height = v2 - v;
    for (std::size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        if (rotate) {
            // Across the picture becomes up the page, and down the picture becomes right. Example:
            // a rectangle from (0, 0) to (0.5, 0.25) sends the point (0.25, 1) to u = 0 + 1 * 0.5
            // = 0.5 and v = 0.25 - 0.25 * 0.25 = 0.1875.
            uvs[i] = u + regionUVs[i + 1] * width;
            uvs[i + 1] = v + height - regionUVs[i] * height;
        } else {
            uvs[i] = u + regionUVs[i] * width;
            uvs[i + 1] = v + regionUVs[i + 1] * height;
        }
    }
}

}  // namespace

void MeshAttachment::updateUVs() {
    regionToPageUVs(region, regionUVs, uvs);
}

void MeshAttachment::computeWorldVertices(const Slot& slot, float* out) const {
    const Bone& bone = slot.bone();
    const Skeleton& owner = slot.skeleton();
    const float originX = owner.x + bone.worldX, originY = owner.y + bone.worldY;
    // A deform counts only when its size matches this mesh exactly; an empty or differently sized
    // one falls back to the setup vertices. The deform holds full positions, not offsets.
    const std::vector<float>& local =
        slot.attachmentVertices.size() == vertices.size() ? slot.attachmentVertices : vertices;
    const float* in = local.data();
    // Clearing the lowest bit rounds an odd count down, so in[i + 1] stays inside the array.
    const std::size_t count = local.size() & ~std::size_t{1};
    for (std::size_t i = 0; i < count; i += 2) {
        out[i] = in[i] * bone.m00 + in[i + 1] * bone.m01 + originX;
        out[i + 1] = in[i] * bone.m10 + in[i + 1] * bone.m11 + originY;
    }
}

void SkinnedMeshAttachment::updateUVs() {
    regionToPageUVs(region, regionUVs, uvs);
}

void SkinnedMeshAttachment::computeWorldVertices(const Slot& slot, float* out) const {
    const Skeleton& owner = slot.skeleton();
    const std::vector<Bone>& skeletonBones = owner.bones();
    // Unlike a plain mesh, the deform here holds offsets to add, two per influence. Example: 6
    // weight floats are 2 influences, so 4 deform floats are expected.
    const bool deformed = slot.attachmentVertices.size() == deformSize();
    const float* deform = deformed ? slot.attachmentVertices.data() : nullptr;
    const int* bone = bones.data();
    const int* boneEnd = bone + bones.size();
    const float* weight = weights.data();
    // The reader checked the layout: every count is followed by that many valid bone indices,
    // and `weights` holds three floats per influence.
    std::size_t o = 0;
    while (bone < boneEnd) {
        // Example: bones 2, 0, 3 describe one vertex with two influences, on bones 0 and 3. The
        // weight and deform pointers run on across vertices, so each must step once per influence
        // to stay in line with the bone indices.
        int n = *bone++;
        float wx = 0, wy = 0;
        for (; n > 0; --n, ++bone, weight += 3) {
            const Bone& b = skeletonBones[static_cast<std::size_t>(*bone)];
            float vx = weight[0], vy = weight[1];
            if (deform) {
                vx += deform[0];
                vy += deform[1];
                deform += 2;
            }
            // Each bone places the vertex by itself and the results are blended. World x values of
            // 10 and 20 with weights 0.75 and 0.25 give 12.5. Weights are not normalised, so a sum
            // other than 1 pulls the vertex toward or away from the skeleton's origin.
            wx += (vx * b.m00 + vy * b.m01 + b.worldX) * weight[2];
            wy += (vx * b.m10 + vy * b.m11 + b.worldY) * weight[2];
        }
        out[o++] = wx + owner.x;
        out[o++] = wy + owner.y;
    }
}

// ---- Bone ----

void Bone::setToSetupPose() {
    x = data_->x;
    y = data_->y;
    // Goes through setupRotation so that a bone's own setup rotation survives a reset. World
    // values stay as they were until the next updateWorldTransform.
    rotation = setupRotation();
    scaleX = data_->scaleX;
    scaleY = data_->scaleY;
}

void Bone::updateWorldTransform(bool flipX, bool flipY, bool yDown) {
    if (parent_) {
        // The position always follows the parent's full matrix, even when the bone inherits
        // neither scale nor rotation.
        worldX = x * parent_->m00 + y * parent_->m01 + parent_->worldX;
        worldY = x * parent_->m10 + y * parent_->m11 + parent_->worldY;
        worldScaleX = data_->inheritScale ? parent_->worldScaleX * scaleX : scaleX;
        worldScaleY = data_->inheritScale ? parent_->worldScaleY * scaleY : scaleY;
        worldRotation = data_->inheritRotation ? parent_->worldRotation + rotation : rotation;
    } else {
        // The mirrors act at the root; children inherit them through the matrix.
        worldX = flipX ? -x : x;
        // The two settings cancel out: with both flipY and yDown set, y keeps its sign.
        worldY = (flipY != yDown) ? -y : y;
        worldScaleX = scaleX;
        worldScaleY = scaleY;
        worldRotation = rotation;
    }
    const float radians = worldRotation * kDegreesToRadians;
    const float c = std::cos(radians), s = std::sin(radians);
    m00 = c * worldScaleX;
    m01 = -s * worldScaleY;
    m10 = s * worldScaleX;
    m11 = c * worldScaleY;
    // The matrix is rebuilt from worldRotation and scale, which carry no mirroring, so every bone
    // negates its rows here, not just the root. Child positions need no such step, as the parent's
    // matrix is already mirrored.
    if (flipX) {
        m00 = -m00;
        m01 = -m01;
    }
    if (flipY != yDown) {
        m10 = -m10;
        m11 = -m11;
    }
}

// ---- Slot ----

void Slot::setAttachment(const Attachment* attachment) {
    attachment_ = attachment;
    attachmentSetTime_ = skeleton_->time;
    // Cleared even when the same attachment is set again, which also restarts its clock.
    attachmentVertices.clear();
}

float Slot::attachmentTime() const {
    return skeleton_->time - attachmentSetTime_;
}

void Slot::setToSetupPose() {
    color = data_->color;
    // The index comes from this slot's address, so the call is valid only on a slot stored in its
    // skeleton's own vector, not on a copy.
    const int index = static_cast<int>(this - skeleton_->slots().data());
    setAttachment(data_->attachmentName.empty() ? nullptr : skeleton_->getAttachment(index, data_->attachmentName));
}

// ---- Skeleton ----

Skeleton::Skeleton(SkeletonData& data) : data_(&data) {
    // Reserving first keeps the vector from moving while it fills; children and slots hold
    // pointers to its elements. A parent must also come before its children, as its element is
    // addressed here.
    bones_.reserve(data.bones.size());
    for (BoneData& boneData : data.bones)
        bones_.emplace_back(boneData,
                            boneData.parent >= 0 ? &bones_[static_cast<std::size_t>(boneData.parent)] : nullptr);
    slots_.reserve(data.slots.size());
    for (const SlotData& slotData : data.slots)
        slots_.emplace_back(slotData, *this, bones_[static_cast<std::size_t>(slotData.bone)]);
    // Runs last because it takes the addresses of the finished slots. No skin is set yet, so setup
    // attachments can come only from the default skin.
    setSlotsToSetupPose();
}

Bone* Skeleton::findBone(std::string_view name) {
    const int index = data_->findBoneIndex(name);
    return index < 0 ? nullptr : &bones_[static_cast<std::size_t>(index)];
}

Slot* Skeleton::findSlot(std::string_view name) {
    const int index = data_->findSlotIndex(name);
    return index < 0 ? nullptr : &slots_[static_cast<std::size_t>(index)];
}

void Skeleton::updateWorldTransform() {
    // Parents come before their children, so one pass in order is enough.
    for (Bone& bone : bones_)
        bone.updateWorldTransform(flipX, flipY, yDown);
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
    for (Bone& bone : bones_)
        bone.setToSetupPose();
}

void Skeleton::setSlotsToSetupPose() {
    // Rebuilt from the slot list, which undoes any reordering.
    drawOrder_.clear();
    for (Slot& slot : slots_)
        drawOrder_.push_back(&slot);
    for (Slot& slot : slots_)
        slot.setToSetupPose();
}

bool Skeleton::setSkin(std::string_view name) {
    const Skin* skin = data_->findSkin(name);
    if (!skin)
        return false;
    setSkin(skin);
    return true;
}

void Skeleton::setSkin(const Skin* skin) {
    if (skin && skin_) {
        // Only slots still showing the old skin's own attachment switch; one without a namesake in
        // the new skin keeps the old attachment.
        for (const auto& [slotIndex, attachment] : skin_->entries()) {
            Slot& slot = slots_[static_cast<std::size_t>(slotIndex)];
            if (slot.attachment() == attachment.get())
                if (const Attachment* replacement = skin->getAttachment(slotIndex, attachment->name()))
                    slot.setAttachment(replacement);
        }
    } else if (skin) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const std::string& name = slots_[i].data().attachmentName;
            if (name.empty())
                continue;
            if (const Attachment* attachment = skin->getAttachment(static_cast<int>(i), name))
                slots_[i].setAttachment(attachment);
        }
    }
    // Assigned last, since the old skin's entries are read above. A null skin changes only later
    // lookups: slots keep what they show.
    skin_ = skin;
}

const Attachment* Skeleton::getAttachment(int slotIndex, std::string_view name) const {
    // A name missing from the current skin falls through to the default skin, so a skin need hold
    // only what differs.
    if (skin_)
        if (const Attachment* attachment = skin_->getAttachment(slotIndex, name))
            return attachment;
    return data_->defaultSkin ? data_->defaultSkin->getAttachment(slotIndex, name) : nullptr;
}

bool Skeleton::setAttachment(std::string_view slotName, std::string_view attachmentName) {
    const int index = data_->findSlotIndex(slotName);
    if (index < 0)
        return false;
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    if (attachmentName.empty()) {
        slot.setAttachment(nullptr);
        return true;
    }
    const Attachment* attachment = getAttachment(index, attachmentName);
    // On failure the slot keeps its present attachment, deform and time.
    if (!attachment)
        return false;
    slot.setAttachment(attachment);
    return true;
}

}  // namespace skeleton
