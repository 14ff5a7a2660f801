// A particle description: the ".particles" text file an emitter follows, read into one shared
// resource. One line per property: a key letter, then numbers. A description may name child
// descriptions that start with it, and one picture or frame animation for its particles.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/services/VyResource.h"

class VyRenderable;
class VyResourceManager;

// The particle image calls: the scene objects make, free and use the pictures and frame
// animations that descriptions name, and install these calls. Without them an "I" line makes
// no image.
struct VyParticleImageCalls {
    // A picture (a sprite sheet) from a path, with its grid, first frame, frames per second
    // and start delay in ticks.
    VyRenderable* (*makePicture)(const char* path, int rows, int columns, int firstFrame, float framesPerSecond,
                                 int startDelayTicks) = nullptr;
    // A frame animation read from an ".anim" file.
    VyRenderable* (*makeAnimation)(const char* path) = nullptr;
    void (*destroy)(VyRenderable* image) = nullptr;
    void (*acquireTextures)(VyRenderable* image) = nullptr;
    void (*releaseTextures)(VyRenderable* image) = nullptr;
    void (*setBlendMode)(VyRenderable* image, int blendMode) = nullptr;
};

// Installs the calls (null: none); the previous calls are returned.
const VyParticleImageCalls* setParticleImageCalls(const VyParticleImageCalls* calls);

// A range: a start range low and high, then an end range low and high.
struct VyParticleRange {
    float values[4] = {0, 0, 0, 0};
};

class VyParticleSystem : public VyResource {
public:
    VyParticleSystem();
    // Frees an image it owns (the manager's teardown disposes without unloading).
    ~VyParticleSystem() override;

    void dispose() override {}
    int sourceKind() override { return RESOURCE_SOURCE_FILE; }
    // Reads the file at the path over the current values; a file that cannot be read changes
    // nothing. Each read decides the failed mark anew (set when it counted no key line). The
    // manager gives the folder of pictures and children, and makes the children.
    void load(VyResourceManager* manager) override;
    // Frees an image it owns; children stay.
    void unload() override;

    // Takes (drops) the texture references of the image, then of every child; a description
    // met again (named twice, reached through two children, itself, or a cycle) is walked once.
    void acquireTextures();
    void releaseTextures();

    // Reads description text (one property a line). folder: where pictures and children are
    // found ("%s%s"); manager: makes the children (none: "P" lines are ignored).
    void readText(const char* text, const char* folder, VyResourceManager* manager);

    std::int32_t delayMin = 0, delayMax = 0;
    std::int32_t emissionDuration = 100;
    std::int32_t cycleLength = 0;
    std::int32_t emissionPeriodMin = 10, emissionPeriodMax = 10;
    float perEmissionMin = 1.0f, perEmissionMax = 1.0f;
    std::int32_t totalCount = 0;
    std::int32_t emitterShape = 0;
    VyParticleRange regionX{{10, 10, 10, 10}};
    VyParticleRange regionY{{10, 10, 10, 10}};
    VyParticleRange direction;
    VyParticleRange speed;
    float gravityX = 0.0f, gravityY = 0.0f;
    std::int32_t lifetimeMin = 100, lifetimeMax = 100;
    float red[2] = {1.0f, 1.0f};
    float green[2] = {1.0f, 1.0f};
    float blue[2] = {1.0f, 1.0f};
    float alpha[2] = {1.0f, 1.0f};
    float fadeIn = 0.25f, fadeOut = 0.25f;
    VyParticleRange width;
    VyParticleRange height;
    VyParticleRange rotation;
    bool scaleByOwner = false;
    bool keepOwnerScale = false;
    bool directionFromOwner = false;
    bool waveXOn = false, waveYOn = false;
    VyParticleRange waveAmplitudeX, waveAmplitudeY;
    VyParticleRange wavePeriodX, wavePeriodY;
    std::int32_t options[26] = {};
    VyRenderable* image = nullptr;
    bool ownsImage = false;
    EArray<VyParticleSystem*> children{10};  // not owned
    bool failed = false;
    bool oldestFirst = false;
    std::int32_t startFrameMode = 0;

private:
    void freeImage();
    void walkTextures(bool acquire);
};

// The folder of particle pictures and child files: game.cfg "paths.particles", else
// "data/particles/".
const char* particleFolder(VyResourceManager* manager);
