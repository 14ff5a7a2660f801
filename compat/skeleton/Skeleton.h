// Our skeletal-animation runtime: one posed instance of a skeleton.
//
// Each bone has a local pose (x, y, rotation in degrees, scale) relative to its parent, which
// timelines change, and a world transform computed from the chain of parents by
// updateWorldTransform: a 2x2 matrix (m00 m01 / m10 m11) and a world position. The skeleton
// can be mirrored on either axis (flipX, flipY) and, with yDown, its y axis points down the
// screen; both are applied at the root, so the local poses and the files keep y up.
#pragma once

#include <string_view>
#include <vector>

#include "compat/skeleton/SkeletonData.h"

namespace skeleton {

class Bone {
public:
    Bone(BoneData& data, Bone* parent) : data_(&data), parent_(parent) { setToSetupPose(); }

    // The bone's setup data. It is shared by every skeleton made from the same data: changing
    // it (a new setup rotation) changes them all.
    BoneData& data() const { return *data_; }
    Bone* parent() const { return parent_; }

    void setToSetupPose();
    // The setup rotation this instance uses: the data's, unless this bone was given its own
    // (a turn of one skeleton that leaves the shared data and every other instance alone).
    float setupRotation() const { return hasOwnSetupRotation_ ? ownSetupRotation_ : data_->rotation; }
    void setOwnSetupRotation(float degrees) {
        ownSetupRotation_ = degrees;
        hasOwnSetupRotation_ = true;
    }
    // Needs the parent's world transform to be current.
    void updateWorldTransform(bool flipX, bool flipY, bool yDown);

    // Local pose.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    // World transform.
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    float worldX = 0, worldY = 0, worldRotation = 0, worldScaleX = 1, worldScaleY = 1;

private:
    BoneData* data_;
    Bone* parent_;
    float ownSetupRotation_ = 0;
    bool hasOwnSetupRotation_ = false;
};

class Slot {
public:
    Slot(const SlotData& data, Skeleton& skeleton, Bone& bone) : data_(&data), skeleton_(&skeleton), bone_(&bone) {}

    const SlotData& data() const { return *data_; }
    Skeleton& skeleton() const { return *skeleton_; }
    Bone& bone() const { return *bone_; }

    const Attachment* attachment() const { return attachment_; }
    // Shows another attachment (or none); a mesh deform of the previous one is dropped.
    void setAttachment(const Attachment* attachment);
    // Seconds since the attachment was set, on the skeleton's clock.
    float attachmentTime() const;
    void setToSetupPose();

    Color color;
    // Mesh deform: the attachment's vertices (mesh) or per-influence offsets (skinned mesh)
    // as the last deform timeline left them; empty for none.
    std::vector<float> attachmentVertices;

private:
    const SlotData* data_;
    Skeleton* skeleton_;
    Bone* bone_;
    const Attachment* attachment_ = nullptr;
    float attachmentSetTime_ = 0;
};

class Skeleton {
public:
    explicit Skeleton(SkeletonData& data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    SkeletonData& data() const { return *data_; }
    std::vector<Bone>& bones() { return bones_; }
    const std::vector<Bone>& bones() const { return bones_; }
    std::vector<Slot>& slots() { return slots_; }
    const std::vector<Slot>& slots() const { return slots_; }
    // The slots in drawing order (back to front); draw-order timelines rearrange it.
    std::vector<Slot*>& drawOrder() { return drawOrder_; }
    const std::vector<Slot*>& drawOrder() const { return drawOrder_; }

    Bone* rootBone() { return bones_.empty() ? nullptr : &bones_[0]; }
    Bone* findBone(std::string_view name);
    Slot* findSlot(std::string_view name);
    int findSlotIndex(std::string_view name) const { return data_->findSlotIndex(name); }

    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();  // also restores the setup draw order

    const Skin* skin() const { return skin_; }
    // Changes the skin. When a skin was set before, each slot showing one of the old skin's
    // attachments switches to the new skin's attachment of the same name (if any); without an
    // old skin, each slot shows the new skin's attachment of its setup name. False when no
    // skin has that name.
    bool setSkin(std::string_view name);
    void setSkin(const Skin* skin);
    // The attachment of that name for a slot: the current skin's, else the default skin's.
    const Attachment* getAttachment(int slotIndex, std::string_view name) const;
    // Shows the named attachment in the named slot (empty name: none). False when the slot
    // or the attachment is missing.
    bool setAttachment(std::string_view slotName, std::string_view attachmentName);

    // Advances the skeleton's clock (used for attachment times).
    void update(float delta) { time += delta; }

    Color color;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;
    bool yDown = false;  // screen y grows downward
    float time = 0;

private:
    SkeletonData* data_;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
    std::vector<Slot*> drawOrder_;
    const Skin* skin_ = nullptr;
};

}  // namespace skeleton
