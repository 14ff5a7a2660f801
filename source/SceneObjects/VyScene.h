// The base of every scene kind. Here: what the scene's script context needs of it: names,
// parent, folder, kind flags, the context itself, the value pool, the reference links and the
// closures the scene owns.
#pragma once

#include <cstdint>
#include <vector>

#include "source/core/EArray.h"
#include "source/core/ENamedArray.h"
#include "source/core/EInternedString.h"
#include "source/core/EProducer.h"
#include "source/core/EPropertiesArray.h"
#include "source/core/EValue.h"

class ESceneElement;
class ESceneGroup;
class VyContent;
class VyInventoryItem;
class VyScriptContext;
struct VyScriptClosure;

class VyScene {
public:
    // A detached reference to a function of an unloaded scene, kept on the scene whose script
    // holds the reference until the other scene is loaded again.
    struct ReferenceLinks {
        EValue* slot = nullptr;
        VyScene* scene = nullptr;
        EInternedString functionName = nullptr;
    };

    // A script slot bound to a player-profile variable ("#&" names), bound again to the
    // current profile's variable when the content starts.
    struct ProfileVariableBinding {
        EInternedString name = nullptr;
        EValue* slot = nullptr;
    };

    // Makes the scene's script context.
    explicit VyScene(VyContent* owner);
    // Deletes the script context and the reference links.
    virtual ~VyScene();
    VyScene(const VyScene&) = delete;
    VyScene& operator=(const VyScene&) = delete;

    // Deletes the script context and makes a fresh one.
    virtual void unloadContent();

    // The topmost ancestor (the scene itself for a root scene).
    VyScene* getRootScene();
    // The element or group of that interned name, or null.
    ESceneElement* findElement(EInternedString name) const;
    ESceneGroup* findGroup(EInternedString name) const;
    // The inventory item of that name: the parent scene is asked, at the root the content.
    virtual VyInventoryItem* findInventoryItem(EInternedString name);
    // The scene's built-in value of that name, or null; this base keeps none.
    virtual EValue* getProperty(EInternedString) { return nullptr; }

    // Deletes and empties the reference links.
    void clearReferenceLinks();

    VyContent* content;
    EInternedString localName = nullptr;
    // The parent's full name and the local name joined by "_" for a child scene, else the
    // local name; script error messages and the scene's own script name use it.
    EInternedString fullName = nullptr;
    VyScene* parentScene = nullptr;
    // The data folder of the scene's files.
    EInternedString folder = nullptr;

    // Kind flags, set when the content registers the scene.
    bool isGameplay = false;
    bool isSystem = false;
    bool isZoomZone = false;
    bool isMiniGame = false;
    bool isCutscene = false;
    bool isDialogue = false;
    bool isHiddenObject = false;
    bool isInteractiveHiddenObject = false;
    bool isKeyHiddenObject = false;

    VyScriptContext* scriptContext = nullptr;
    // The scene's elements and groups (not owned here).
    ENamedArray<ESceneElement*> elements{50};
    ENamedArray<ESceneGroup*> groups{10};
    // Values scripts store under names the scene does not know itself.
    EPropertiesArray customProperties;
    EPropertiesArray variables;
    EArray<ReferenceLinks*> referenceLinks{10};
    std::vector<ProfileVariableBinding> profileVariableBindings;
    // Closures owned by this scene; a closure takes itself off this list when deleted.
    EArray<VyScriptClosure*> closures{10};
    // Value records of variables and array entries.
    EProducer<EValue> valuePool;
    std::uint32_t tickCount = 0;
    // Set when a script assigns or computes one of its values, so its state goes into saves.
    bool modified = false;

    // What elements read of the scene.
    // True while the scene is being set up (elements neither emit nor play then).
    bool settingUp = false;
    // A zoom zone that pans ("#e_is_panning"): its elements must lie over "BACKGROUND".
    bool panning = false;
    // Pointer parallax: on for the scene, and the pointer offset from the centre (-1..1).
    bool parallax = false;
    float parallaxX = 0.0f;
    float parallaxY = 0.0f;
};
