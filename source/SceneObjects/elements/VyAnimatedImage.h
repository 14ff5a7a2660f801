// Named frame animations whose frames are separate textures, read from an ".anim" text file:
// key=value lines setting the duration ("Duration") and looping ("Loops") of the current
// animation, starting another ("Animation"), or appending frames (any other key is a texture
// file name in the file's folder, with an optional repeat count "xN" or a numbered range
// "first:last" that replaces "xx" in the name).
#pragma once

#include <cstdint>

#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"

class VyAnimatedImage : public VyRenderable {
public:
    static constexpr int NAME_CAPACITY = 100;  // 99 characters and the terminating zero
    // At most this many frames in all the animations of one file; a file asking for more
    // (a huge repeat count or range) keeps the frames up to the limit, with one log line.
    static constexpr int MAX_FRAMES = 10000;

    struct Animation {
        char name[NAME_CAPACITY] = {};
        // Seconds for one pass over all frames.
        float duration = 1.0f;
        bool loop = true;
        // Set when a pass that does not loop reached its last frame.
        bool finished = false;
        std::int32_t frameIndex = 0;
        // Frame textures in order (resources of the manager, not owned).
        EArray<VyTexture*> frames{10};
    };

    // Kind 2, no animations.
    VyAnimatedImage();
    // Deletes the animation records; the textures are untouched.
    ~VyAnimatedImage() override;

    // Reads "folder/file" (nothing is read from a file that cannot be read); the first
    // animation becomes current.
    void loadAnimFile(const char* folder, const char* file);
    // Reads the text of an ".anim" file whose frames lie in the stored folder; path names the
    // file in messages.
    void readAnimText(const char* text, const char* path);

    // The first animation of that name (byte comparison), or the one at that index: the old
    // and the new current animation restart (frame 0, not finished). False when there is none;
    // then nothing changes.
    bool selectAnimation(const char* animationName);
    bool selectAnimationAt(int index);

    VyTexture* currentTexture() override;
    KGraphic* currentGraphic() override;
    void frameRect(int time, float* x0, float* y0, float* x1, float* y1) override;
    bool frameAt(int time, int* position) override;
    void acquireTextures() override;
    void releaseTextures() override;
    void prefetchTextures(VyPicturePrefetch& prefetch) override;
    void draw(ESceneElement* element, float alpha, const float* source, const float* destination) override;
    void collectTextures(EArray<const char*>* names) override;

    EInternedString file = nullptr;
    EInternedString folder = nullptr;
    Animation* current = nullptr;
    EArray<Animation*> animations{10};

private:
    Animation* addAnimation(const char* animationName);
    void addFrames(const char* key, const char* value, const char* path);
    void appendFrame(const char* textureName, int times);
    void select(Animation* animation);

    int m_frameTotal = 0;
    bool m_frameLimitReported = false;
    // An animation without a frame to show says so once, not at every draw; a new selection
    // may say it again.
    bool m_frameErrorReported = false;
};
