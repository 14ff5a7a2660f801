// Our skeletal-animation runtime: the JSON skeleton reader.
//
// Reads the JSON export of a skeleton: "skeleton" (hash, version, size), "bones", "slots",
// "skins" (region, bounding-box, mesh and skinned-mesh attachments), "events" and
// "animations" (bone rotate/translate/scale, slot color/attachment, events, draw order and
// mesh deform timelines with linear, stepped and Bezier curves). Attachments get their atlas
// regions from an attachment loader. Every reader is bounded: a hostile file gives an error
// text and no data, never a crash.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "compat/skeleton/SkeletonData.h"

namespace skeleton {

class Atlas;

// Makes the attachments a skin declares; the reader fills in their other fields.
class AttachmentLoader {
public:
    virtual ~AttachmentLoader() = default;
    // A new attachment of that type, or null with the reason in `error`. `path` names the
    // picture (the attachment's name unless the file gives another).
    virtual std::unique_ptr<Attachment> newAttachment(const Skin& skin, AttachmentType type, const std::string& name,
                                                      const std::string& path, std::string& error) = 0;
};

// Looks the pictures of region and mesh attachments up in an atlas (which must outlive the
// skeleton data).
class AtlasAttachmentLoader : public AttachmentLoader {
public:
    explicit AtlasAttachmentLoader(const Atlas& atlas) : atlas_(&atlas) {}
    std::unique_ptr<Attachment> newAttachment(const Skin& skin, AttachmentType type, const std::string& name,
                                              const std::string& path, std::string& error) override;

private:
    const Atlas* atlas_;
};

class SkeletonJson {
public:
    // Reads with an atlas attachment loader over `atlas`.
    explicit SkeletonJson(const Atlas& atlas);
    explicit SkeletonJson(std::unique_ptr<AttachmentLoader> loader);

    // Multiplies every length and position read (1 keeps the file's units).
    float scale = 1;

    // Null with the reason in error() when the text is not a readable skeleton.
    std::unique_ptr<SkeletonData> readSkeletonData(std::string_view json);
    // Reads the file through the runtime's file hook first.
    std::unique_ptr<SkeletonData> readSkeletonDataFile(const std::string& path);

    const std::string& error() const { return error_; }
    void setError(std::string error) { error_ = std::move(error); }

    // Bounds on what one skeleton file may hold.
    static constexpr std::size_t kMaxFileSize = 16u << 20;
    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kMaxBones = 4096;
    static constexpr std::size_t kMaxSlots = 4096;
    static constexpr std::size_t kMaxMeshVertices = 65535;
    static constexpr double kMaxMagnitude = 1e7;

private:
    std::unique_ptr<AttachmentLoader> loader_;
    std::string error_;
};

}  // namespace skeleton
