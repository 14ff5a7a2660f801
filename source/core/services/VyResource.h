// The base of every file-backed asset: pictures, atlas sub-pictures, fonts, sounds, videos,
// particle descriptions, skeletal-animation atlases and configuration files. A resource is
// found by its interned name in the resource manager's table, shared by every user and loaded
// when its first reference is taken.
#pragma once

#include <cstdint>
#include <optional>

#include "source/core/base/EInternedString.h"
#include "source/core/base/EProcessLocks.h"

class VyResourceManager;

// Resource kind numbers, stored in every resource and tested by the manager's passes.
constexpr std::int32_t RESOURCE_KIND_TEXTURE = 1;
constexpr std::int32_t RESOURCE_KIND_PARTICLE_SYSTEM = 2;
constexpr std::int32_t RESOURCE_KIND_SOUND = 3;
constexpr std::int32_t RESOURCE_KIND_VIDEO = 4;
constexpr std::int32_t RESOURCE_KIND_CONFIGURATION = 5;
constexpr std::int32_t RESOURCE_KIND_ATLAS_TEXTURE = 6;
constexpr std::int32_t RESOURCE_KIND_FONT = 7;
constexpr std::int32_t RESOURCE_KIND_SPINE_ATLAS = 8;

// What VyResource::sourceKind answers: how a first reference loads the resource.
constexpr int RESOURCE_SOURCE_NEVER = 0;   // never loaded
constexpr int RESOURCE_SOURCE_FILE = 1;    // loaded only when the file's time differs from the last load
constexpr int RESOURCE_SOURCE_ALWAYS = 2;  // always loaded

class VyResource {
public:
    VyResource() = default;
    virtual ~VyResource() = default;
    VyResource(const VyResource&) = delete;
    VyResource& operator=(const VyResource&) = delete;

    // Frees everything the resource holds, without touching the reference count (the
    // manager's teardown calls it for every resource). Nothing here.
    virtual void dispose() {}
    virtual int sourceKind() = 0;
    // Loads the resource's data from its path.
    virtual void load(VyResourceManager* manager) = 0;
    // Frees the resource's data; the resource stays in the manager's table.
    virtual void unload() = 0;

    // Prepares a new resource: links cleared; the name is the text interned in the game's
    // string table (the table's own pointer when it holds the text, else a stored copy that
    // is entered); the path is the same pointer; no references; the kind stored; no stamp.
    // The manager may be null. Not under resourceLock: a resource being made is in no table
    // yet, so no other thread reaches it.
    void init(VyResourceManager* manager, const char* text, std::int32_t kind) VY_NO_THREAD_SAFETY_ANALYSIS;

    // Loads the resource unless its source kind forbids it or, for a file-backed resource,
    // the file's modification time (none when the file is not found) equals the stamp of the
    // last load; a differing time becomes the new stamp. The time check and the load run
    // under resourceLock.
    void loadIfChanged(VyResourceManager* manager);

    // The manager's table: the next resource in the same hash bucket, and in the list of every
    // resource (creation order). Guarded by resourceLock, as is the reference count.
    VyResource* bucketNext VY_GUARDED_BY(resourceLock) = nullptr;
    VyResource* listNext VY_GUARDED_BY(resourceLock) = nullptr;
    EInternedString name = nullptr;  // the table's key: the text asked for, interned
    const char* path = nullptr;      // the file path; at creation the same pointer as the name
    // Retains not yet released; never below 0. At its top it holds (retainLocked): the
    // resource then stays loaded rather than wrap.
    std::int32_t referenceCount VY_GUARDED_BY(resourceLock) = 0;
    std::int32_t kind = 0;
    // The file's time at the last load; none when not loaded (any time, 0 too, is a file's).
    std::optional<std::int64_t> fileStamp;
    std::uint32_t nameHash = 0;  // hashName of the name, kept by the table so that a
                                 // look-up compares texts only when the hashes agree
};
