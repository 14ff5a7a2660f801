// A scene element's skeletal animation: one posed instance of a shared skeleton (the
// VySpineAtlasResource of its atlas and skeleton files), its animation state, and what the
// element and the scripts ask of it: animations by name with mixing, skins, hidden slots, a
// turned bone, script callbacks at an animation's end, at each loop and at named events,
// elements carried on slots, and the drawing of its regions and meshes (through the element's
// mask when it has one).
//
// Calls made before the skeleton is loaded are kept and replayed in order at the first update
// after the element acquired the page textures. Main thread only; the runtime's listener runs
// inside the state's apply, and the closures it makes due run at the start of the next update.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "source/core/base/EArray.h"
#include "source/core/base/ELiveObjects.h"

namespace skeleton {
class Animation;
class AnimationState;
class AnimationStateData;
class Atlas;
class Skeleton;
class SkeletonData;
class Slot;
enum class EventType;
struct Event;
}  // namespace skeleton

class ESceneElement;
class KGraphic;
class VyMaskMapper;
class VyScriptFunction;
class VySpineAtlasResource;
struct VyScriptClosure;

// The skeleton part: the runtime skeleton made from the shared data, and where and how the
// element wants it drawn.
class SpineSkeleton {
public:
    SpineSkeleton(const char* atlasPath, const char* skeletonPath, const char* sceneName);
    // Disposes the runtime skeleton and releases the resource (unloaded at its last reference).
    virtual ~SpineSkeleton();
    SpineSkeleton(const SpineSkeleton&) = delete;
    SpineSkeleton& operator=(const SpineSkeleton&) = delete;

    // Advances the runtime skeleton's clock.
    virtual void update(float delta);
    // Retains the resource of the atlas path's key (up to its first ".atlas") and makes the
    // runtime skeleton from its data; false without data (the resource stays retained until
    // the destructor).
    virtual bool load();

    std::string getAtlasPath() const { return atlasPath; }
    std::string getJsonPath() const { return skeletonPath; }

    skeleton::Atlas* atlas = nullptr;  // the resource's, borrowed
    std::unique_ptr<skeleton::Skeleton> skeleton;
    skeleton::SkeletonData* skeletonData = nullptr;  // the resource's, borrowed
    VySpineAtlasResource* resource = nullptr;
    std::string atlasPath;
    std::string skeletonPath;
    bool ready = false;
    std::string sceneName;
    // Set by the element each tick.
    float x = 0.0f, y = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    float rotation = 0.0f;
    bool flipX = false, flipY = false;
    float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
};

class SpineAnimation : public SpineSkeleton {
public:
    // Kinds of the calls kept until the skeleton is loaded.
    enum PendingKind {
        PENDING_ANIMATION = 1,
        PENDING_MIX = 2,
        PENDING_MIX_ALL = 3,
        PENDING_SLOT = 4,
        PENDING_PARENT_SLOT = 5
    };

    SpineAnimation(const char* atlasPath, const char* skeletonPath, const char* sceneName);
    // Disposes the state, deletes the after-animation closures (off their tasks' lists first)
    // and gives back page textures still held.
    ~SpineAnimation() override;

    // The per-tick update: due closures run, then (loaded and textures held) pending calls
    // replay, the world transform is computed, carried elements follow their slots, the state
    // advances and poses the skeleton, and a fade-in grows.
    void update(float delta) override;
    // Deletes the object; while its update runs (a block or function it ran unloads or replaces
    // it), it is only marked, runs no more script and goes when that update returns.
    void dispose();
    // The picture's blend factors for the blend mode (0 alpha, 1 plain, 2 additive).
    void applyBlendMode(KGraphic* picture) const;
    void installListener();
    void applyPending();
    bool setMixByName(const char* from, const char* to, float duration);
    bool setMix(const skeleton::Animation* from, const skeleton::Animation* to, float duration);
    // Loads the skeleton, sets the first skin, the y-down mode, the state and its listener.
    bool load() override;
    void draw(float drawAlpha);
    void setBlendMode(int mode) { blendMode = static_cast<unsigned char>(mode); }
    // Plays the animation on track 0 from the setup pose; mix other than -1 is the mix from
    // the animation to itself. Not loaded: kept for later, true. False when not found.
    bool setAnimation(const char* name, bool loop, float mix);
    bool mixAll(float duration);
    bool setSkin(const char* name);
    bool setSlotVisible(const char* slotName, bool visible);
    // The slot and every slot whose bone descends from a bone of that name.
    bool setParentSlotVisible(const char* name, bool hide);
    void setAllSlotsVisible(bool visible);
    // The bone of the slot takes its setup rotation plus the angle, in this skeleton only.
    bool rotateSlot(const char* slotName, float angle);
    bool setSpeed(float factor);
    // Every track's time.
    void seek(float seconds);
    // Deletes the closures held before; then, loaded, keeps the new one (true).
    bool addAfterAnimation(VyScriptClosure* closure);
    bool setLoopFunction(VyScriptFunction* function);
    bool setEventFunction(const char* eventName, VyScriptFunction* function);
    void clearCallbacks();
    // The page textures, retained (with the focus wait) and released.
    void acquireTextures();
    void releaseTextures();
    // The element follows the bone of every slot of that name (earlier attachments dropped).
    void attachElement(ESceneElement* element, const char* slotName);
    void detachElement(ESceneElement* element);

    bool isSlotHidden(int slotIndex) const;
    // A loaded skeleton that has no slot of that name.
    bool lacksSlot(const char* slotName) const;

    unsigned char blendMode = 0;
    bool fadingIn = false;
    float fadeProgress = 0.0f;
    // Elements the skeleton carries; one may be another scene's, which can end first.
    EArray<ELiveRef<ESceneElement>> attachedElements{4};
    // The slot each carried element follows, whatever the draw order does.
    EArray<skeleton::Slot*> attachedSlots{4};
    VyMaskMapper* maskMapper = nullptr;
    const skeleton::Animation* currentAnimation = nullptr;
    std::unique_ptr<skeleton::AnimationState> animationState;
    std::unique_ptr<skeleton::AnimationStateData> animationStateData;
    bool loopCallbackOn = false;
    VyScriptFunction* loopFunction = nullptr;
    EArray<VyScriptClosure*> afterAnimationClosures{4};
    // Parallel to the closures: the animation has ended since the closure was added.
    std::vector<bool> afterAnimationDue;
    std::map<std::string, VyScriptFunction*> eventFunctions;
    // By slot index of the skeleton data: the slot is not drawn.
    std::vector<bool> hiddenSlots;
    float baseScale = 1.0f;
    std::unique_ptr<float[]> vertexBuffer;
    bool texturesAcquired = false;

    struct PendingOperation {
        PendingKind kind;
        std::string first, second;
        bool flag = false;
        float number = 0.0f;
    };
    std::vector<PendingOperation> pending;

    static constexpr int VERTEX_BUFFER_FLOATS = 1000;

private:
    void advance(float delta);
    void onStateEvent(skeleton::EventType type, const skeleton::Event* event, int loopCount);
    void deleteAfterAnimationClosures();
    void pictureSize(KGraphic* picture, float* width, float* height);
    void drawRegion(skeleton::Slot& slot, float drawAlpha);
    void drawMesh(skeleton::Slot& slot, float drawAlpha);
    bool m_listenerOn = true;
    int m_updating = 0;
    KGraphic* m_sizedPicture = nullptr;
    float m_sizedWidth = 0.0f, m_sizedHeight = 0.0f;
    bool m_disposed = false;
};
