// Timed element effects: a behaviour attached to one scene element that moves, turns, scales,
// fades or recolours it (or draws it itself) for a number of 10 ms logic ticks, or until
// something ends it. An element's effect list owns its effects; the scene steps the list right
// after the element's own tick.
//
// The tick protocol: an effect of duration N runs its step callback on ticks 1 to N - 1, is
// marked finished on tick N, and the next walk of the list runs its finish callback, deletes it
// and takes it off the list (so the finish callback runs on tick N + 1).
//
// Removing an effect (remove) never deletes it at once: it is stopped, its visible changes are
// undone, and the next walk of its list deletes it without its finish callback. That keeps a
// removal from the effect's own callback, or from any code that runs while the list is walked,
// safe.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"

class ESceneElement;
class VyScene;
class VyScriptContext;
class VyScriptFunction;
struct EValue;
struct VyScriptClosure;
struct VyScriptVariable;

// The kind numbers. Rotate and rotate-to share one kind, so each cancels the other. The page
// turn, rope, brush, sand, black-hole and explode kinds are listed for their numbers only.
enum EEffectKind : std::int32_t {
    EFFECT_GRADIENT = 0,
    EFFECT_MOVE = 1,
    EFFECT_EXPLODE = 3,
    EFFECT_SAND = 4,
    EFFECT_ROTATE = 5,  // rotate and rotate-to
    EFFECT_CHANGE_PAGE = 6,
    EFFECT_WOBBLE = 7,
    EFFECT_WOBBLE_ONCE = 8,
    EFFECT_ROPE = 9,
    EFFECT_BLACK_HOLE = 10,
    EFFECT_ROTATE_AROUND = 11,
    EFFECT_BRUSH = 12,
    EFFECT_TICK = 14,
    EFFECT_STRETCH = 15,
    EFFECT_GHOST = 17,
    EFFECT_HOVER = 18,
    EFFECT_SHINE = 19,
    EFFECT_EASING = 20,
};

// A duration of all ones never ends.
constexpr std::uint32_t EFFECT_ENDLESS = 0xFFFFFFFFu;

class VyEffect;

// What runs when an effect steps or finishes.
struct VyEffectCallback {
    enum Kind : std::int32_t {
        NONE = 0,
        SCRIPT_BLOCK = 1,     // the closure (finish callbacks only)
        SCRIPT_FUNCTION = 2,  // the function, its formals bound to the element and the id
        NATIVE = 3,           // the native function with the effect
        NATIVE_SCENE = 4,     // the scene member function with the effect
    };
    using NativeFunction = void (*)(VyEffect* effect);
    using SceneFunction = void (VyScene::*)(VyEffect* effect);

    Kind kind = NONE;
    VyScriptFunction* function = nullptr;
    VyScriptClosure* closure = nullptr;  // owned by the effect
    NativeFunction native = nullptr;
    SceneFunction sceneFunction = nullptr;

    // Runs the callback for the effect (see the kinds above).
    void run(VyEffect* effect);
};

class VyEffect {
public:
    // Kind and target element set, the script context taken from the element's scene, no
    // callbacks, the next id, tick count 0, visible, neither drawing the element nor finished.
    VyEffect(ESceneElement* element, std::int32_t kind);
    // Clears the element's drawer when it is this effect, undoes the kind's visible changes
    // (release) and deletes the finish callback's closure. Never runs a callback.
    virtual ~VyEffect();
    VyEffect(const VyEffect&) = delete;
    VyEffect& operator=(const VyEffect&) = delete;

    // --- Operations of every kind ---
    // One tick: the base step counts the tick, runs the step callback while the duration
    // lasts and otherwise marks the effect finished; a drawing effect becomes the drawer.
    virtual void step();
    // Draws the element in place of its own drawing (kinds that draw the element).
    virtual void draw(float alpha);
    // Restricts drawing to the screen box of the clip element (else the target's crop
    // element); false when there is none.
    virtual bool beginClip(ESceneElement* clipElement);
    virtual void endClip();
    // Runs the finish callback.
    virtual void finish();
    // The scene's pictures are about to go (it unloads): a kind that shows pictures it does not
    // own lets go of those of that scene.
    virtual void forgetPicturesOf(VyScene* scene) { (void)scene; }
    // Marks the other effect finished when it has the same kind and element.
    virtual void cancelSameKind(VyEffect* other);

    // --- Callbacks (the command fills them before attach) ---
    // A block: the finish callback becomes that closure (owned from now on).
    void setFinishClosure(VyScriptClosure* closure);
    void setFinishFunction(VyScriptFunction* function);
    void setStepFunction(VyScriptFunction* function);
    void setFinishNative(VyEffectCallback::NativeFunction function);
    void setStepNative(VyEffectCallback::NativeFunction function);
    void setFinishSceneFunction(VyEffectCallback::SceneFunction function);

    // --- Attaching and ending ---
    // The command's attach: the effect takes the command's context and its "#effect_id",
    // every effect already on the element is offered to cancelSameKind in list order, the
    // effect is appended to the element's list and "#effect_element" is set. Without an
    // element (or with one already removed) the effect is deleted. Returns the effect or null.
    VyEffect* attach(VyScriptContext* commandContext);
    // Appends the effect to its element's list without callbacks, variables or cancellation
    // (wobble, one-shot wobble, shine). Without an element the effect is deleted.
    VyEffect* append();
    // Marks the effect finished; its finish callback runs on the next walk.
    void markFinished() { finished = true; }
    // Stops the effect now and has the next walk of its list delete it without its finish
    // callback; what it changed on screen is undone at once (release).
    void remove();

    // The first effect with that id on the scene's elements, in list order (removed effects
    // skipped), or null.
    static VyEffect* findById(VyScene* scene, std::uint32_t id);
    // Marks every effect of the element finished.
    static void finishAllOn(ESceneElement* element);
    // Ends every effect, of any scene, that drives a value of the scene: called when the
    // scene's values are about to be freed.
    static void endEffectsDrivingValuesOf(VyScene* scene);
    // Steps an element's effect list once (the scene tick and the element's updateEffects).
    static void walk(ESceneElement* element);
    // The id the next effect gets (ids start at 0 and are never reused).
    static std::uint32_t nextId();

    // Seconds as ticks (the fraction cut off, negatives as 0); the at-least-one form for the
    // kinds that divide by their duration.
    static std::uint32_t ticksOf(float seconds);
    static std::uint32_t ticksAtLeastOne(float seconds);

    // --- Fields ---
    std::int32_t kind;
    VyScriptContext* context = nullptr;
    ESceneElement* element;
    VyEffectCallback finishCallback;
    VyEffectCallback stepCallback;
    std::uint32_t id;
    std::uint32_t tickCount = 0;
    std::uint32_t duration = 0;
    bool visible = true;
    bool drawsElement = false;
    bool finished = false;
    // Set by remove: no more steps, draws or callbacks; the next walk deletes the effect.
    bool removed = false;
    // The game's clip rectangle before beginClip.
    bool savedClipEnabled = false;
    float savedClip[4] = {};

protected:
    // Undoes what the kind changed on the element or the scene (copies, blend modes, sizes).
    // Runs once: at remove, or at deletion otherwise.
    virtual void release() {}
    // One to the content's busy counter (blocking effects, every tick they run).
    void addBusy();
    // Becomes the element's drawer.
    void becomeDrawer();
    // Runs release once. Kinds that override release call it from their own destructor (the
    // base destructor can no longer reach the override).
    void runRelease();

private:
    // Drops the callbacks that belong to the scene's script (its unload frees them).
    void forgetScriptOf(VyScene* scene);
    bool released = false;
    // Every live effect, for the scene unload's clean-up.
    VyEffect* previousLive = nullptr;
    VyEffect* nextLive = nullptr;
};

// The kinds that drive a script value (tick and easing) register here, so that the unload of
// the scene that owns the value ends them before the value is freed.
class VyEffectValueDriver : public VyEffect {
public:
    // value: the record driven (null: none); valueScene: the scene whose unload frees it
    // (null: a record that outlives every scene).
    VyEffectValueDriver(ESceneElement* element, std::int32_t kind, EValue* value, VyScene* valueScene);
    ~VyEffectValueDriver() override;
    // The other effect is finished when it is of the same kind and drives the same record.
    void cancelSameKind(VyEffect* other) override;
    // Forgets the value and finishes the effect (its scene unloads).
    void dropValue();

    EValue* drivenValue = nullptr;
    VyScene* valueScene = nullptr;
};

// The scene that frees a variable's record: the scene of the context that owns the variable.
VyScene* sceneOwningVariable(const VyScriptVariable* variable);
