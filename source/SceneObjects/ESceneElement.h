// A scene element. Here: what scripts name it by (its scene, its interned name), the value
// record that stands for it in script values, and what its scene reads and calls while it
// loads, orders, ticks, hit-tests and draws its elements. The element's own behaviour (update,
// resources, hit shapes, drawing) comes with the element's own work; until then these
// operations do the least their scene relies on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source/core/EArray.h"
#include "source/core/EInternedString.h"
#include "source/core/EPropertiesArray.h"
#include "source/core/EValue.h"
#include "source/SceneObjects/VyTransform.h"

class VyEffect;
class VyRenderable;
class VyScene;
struct VyScriptClosure;

class ESceneElement {
public:
    ESceneElement() = default;
    virtual ~ESceneElement() = default;
    // A copy of the source's settings and values; lists and owned objects are not shared.
    ESceneElement(const ESceneElement& source) { copyFrom(source); }
    ESceneElement& operator=(const ESceneElement&) = delete;

    // Binds the element to its scene and name; its self value refers to it.
    virtual void init(VyScene* owner, EInternedString elementName) {
        scene = owner;
        name = elementName;
        selfValue.setPointer(vtElement, this);
        nameValue.setText(elementName);
        changed = true;
    }

    // The built-in property of that name (position, size and the like), or null. This base
    // has none; element kinds that keep such values answer for them.
    virtual EValue* getProperty(EInternedString) { return nullptr; }
    // Asks for the element's properties to be refreshed before they are read or drawn next.
    void markChanged() { changed = true; }

    // ---- What the scene calls --------------------------------------------------------------
    virtual void tick() {}
    // The depth: z plus its offset (a smaller depth is nearer the viewer).
    virtual float getDepth() { return numberOr(z, 0.0f) + numberOr(offsetZ, 0.0f); }
    virtual void refresh(int) {}
    virtual void draw(float, bool, int) {}
    virtual void acquireResources() { resourcesAcquired = true; }
    virtual void releaseResources() { resourcesAcquired = false; }
    virtual void collectDataFiles(std::vector<std::string>*) {}
    void stepFrames() {}
    void updateEffects() {}
    // True when the pointer (game units) hits the element: mapped through its scene's camera
    // unless the element hangs under CAMERA_IGNORE, then tested against its placed
    // rectangle.
    bool hitTest(float px, float py);
    // Puts the element on the pointer (the content carries it).
    void takeToPointer();
    void setUpAfterLoad() {}
    void generateScripts() {}
    void copyFrom(const ESceneElement& source) {
        scene = source.scene;
        name = source.name;
        nameValue = source.nameValue;
        parent = source.parent;
        x = source.x;
        y = source.y;
        z = source.z;
        offsetZ = source.offsetZ;
        angle = source.angle;
        sx = source.sx;
        sy = source.sy;
        active = source.active;
        proActive = source.proActive;
        transform = source.transform;
        baseWidth = source.baseWidth;
        baseHeight = source.baseHeight;
        visible = source.visible;
        picture = source.picture;
    }

    VyScene* scene = nullptr;
    EInternedString name = nullptr;
    EValue selfValue;
    EValue nameValue;
    bool changed = false;
    // Values scripts store under names the element does not know itself.
    EPropertiesArray customProperties;

    // Hierarchy: the parent's name from the scene file, the parent found after loading, and
    // whether the element is placed in its scene's update order yet.
    EInternedString parentName = nullptr;
    ESceneElement* parent = nullptr;
    bool ordered = false;

    EValue x;
    EValue y;
    EValue z;
    EValue offsetZ;
    EValue angle;
    EValue sx;
    EValue sy;
    EValue active;
    EValue proActive;
    EValue noSerialize;
    EValue ignoreCamera;
    EValue cx;
    EValue cy;
    VyTransform transform;
    float baseWidth = 0.0f;
    float baseHeight = 0.0f;
    float parallaxFactor = 0.0f;
    bool visible = true;
    VyRenderable* picture = nullptr;
    bool resourcesAcquired = false;

    // Group rules.
    ESceneElement* cropElement = nullptr;
    ESceneElement* maskElement = nullptr;
    bool maskSource = false;
    // Set on the element that carries the elements drawn without the camera.
    bool cameraIgnore = false;

    // Frame clock (ticks) and hover-highlight amount.
    float frameTime = 0.0f;
    float hoverLevel = 0.0f;

    // Per-frame input marks, set by the script's marking pass and the scene's use targets.
    bool markLook = false;
    bool markPick = false;
    bool markUse = false;
    bool markUseTarget = false;
    bool markUseTargetOfPicked = false;
    bool markMove = false;
    bool markRotate = false;
    bool markClick = false;
    bool markSlide = false;
    bool markGoto = false;
    std::uint8_t cursorChoice = 255;
    bool alwaysClickable = false;

    // Pending closures: frame-animation end, frame-animation loop, fade end.
    VyScriptClosure* framesDoneClosure = nullptr;
    VyScriptClosure* afterAnimateClosure = nullptr;
    VyScriptClosure* fadeClosure = nullptr;

    EArray<VyEffect*> effects{10};
};
