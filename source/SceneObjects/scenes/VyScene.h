// The base of every scene kind: a named, layered picture made of elements, with its groups,
// keyframe tracks, camera, script context and scene variables. The content makes every scene
// through the scene-kind resolver, loads its tree, ticks, hit-tests and draws it, moves the
// player between scenes with the lifecycle operations and saves its state.
//
// Storage: everything the scene file creates is taken from the scene's pools and lives until
// the pools are cleared when the scene's content unloads; element lists never own elements.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/EPointerMap.h"
#include "source/core/base/ENamedArray.h"
#include "source/core/base/EProducer.h"
#include "source/core/base/EPropertiesArray.h"
#include "source/core/base/ETree.h"
#include "source/core/base/EValue.h"
#include "source/core/base/EVector2.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementProperty.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/pictures/VyCustomImage.h"
#include "source/SceneObjects/pictures/VyDrawableImage.h"
#include "source/save/VyArchivedObject.h"
#include "source/script/VyScriptHost.h"

class VyInventoryItemBase;
class VySaveArchive;
class VySaveStream;
class VySceneCamera;
class VySceneManager;
class VyScriptContext;
class VyTexture;
struct ETaskInfo;
struct VyScriptClosure;
class VyScriptFunction;

class VyScene : public VyArchivedObject {
public:
    // A detached reference to a function of an unloaded scene, kept on the scene whose script
    // holds the reference until the other scene is loaded again (a record of the script
    // language, which makes and binds them again).
    using ReferenceLinks = VyScriptReferenceLink;

    // A script slot bound to a player-profile variable ("#&" names), bound again to the
    // current profile's variable when the content starts.
    struct ProfileVariableBinding {
        EInternedString name = nullptr;
        EValue* slot = nullptr;
    };

    // A pre-draw or post-draw hook: run with the scene; false stops the draw there.
    struct DrawHook {
        virtual ~DrawHook() = default;
        virtual bool run(VyScene* scene, int reserved) = 0;
        DrawHook* next = nullptr;
    };

    // The record the content keeps for the scene named "main_menu".
    struct MainMenuRecord {
        float first = 0.0f;
        float second = 0.0f;
        bool leaving = false;
    };

    // Lists empty, the main group "*", the pools, a new script context, the lazy flag from the
    // content, first tick pending. Only the content (through the resolver) makes scenes.
    explicit VyScene(VySceneManager* owner);
    // Releases the scene (slot 18), deletes the context, camera and main-menu record, then
    // frees the pools (and with them every element, picture and group of the scene file).
    virtual ~VyScene();
    VyScene(const VyScene&) = delete;
    VyScene& operator=(const VyScene&) = delete;

    // ---- Virtual operations, in slot order ----------------------------------------------
    virtual void tick();                                               // 0
    virtual void drawDefault(float alpha);                             // 1
    virtual float getDepth() { return 0.0f; }                          // 2
    virtual EValue* getProperty(EInternedString key);                  // 4
    virtual bool isLockedOnOpen();                                     // 5
    virtual void loadContent();                                        // 6
    virtual void unloadContent();                                      // 7
    virtual void afterContentLoaded() {}                               // 8
    virtual void loadSceneFile(const char* folder, const char* name);  // 9
    virtual void setUpAfterLoad();                                     // 10
    virtual void onContentInit() {}                                    // 11
    virtual void beginPointerFrame() {}                                // 12
    virtual void activate();                                           // 13
    virtual void deactivate();                                         // 14
    virtual void loadTree();                                           // 15
    virtual void unloadTree();                                         // 16
    virtual void prepare();                                            // 17
    virtual void releaseScene();                                       // 18
    virtual void extensionHook() {}                                    // 19
    virtual void forwardExtensionHook();                               // 20
    virtual void refreshProperties(bool dirtyOnly);                    // 21
    virtual void refreshAll() { refreshProperties(false); }            // 22
    virtual void sortByDepth();                                        // 23
    virtual void sortByArea();                                         // 24
    virtual bool handlePointer();                                      // 25
    virtual void markUseTargets();                                     // 26
    // The scene kind's own hint targets, appended to the list (a mahjong board marks a free
    // pair here); true when it supplied them. The hint logic asks every scene through this slot
    // before it probes the script. The base appends nothing and answers false.
    virtual bool handleSceneClick(EArray<ESceneElement*>* hintTargets) {  // 27
        (void)hintTargets;
        return false;
    }
    virtual void enter();                                                  // 28
    virtual void entered();                                                // 29
    virtual void leaving();                                                // 30
    virtual void leave();                                                  // 31
    virtual void open();                                                   // 32
    virtual void opened();                                                 // 33
    virtual void close();                                                  // 34
    virtual void finishClose();                                            // 35
    virtual void drawInventoryCounters();                                  // 36
    virtual VyInventoryItemBase* findInventoryItem(EInternedString name);  // 37
    virtual void draw(float alpha, ESceneGroup* group, bool setView);      // 38
    virtual void spareHook() {}                                            // 39
    // The scene's state in a binary save, written or read (the stream says which): the
    // modified elements with their custom properties, the saved variables, the tasks with
    // their properties, the pending signals and the changed groups. Writing starts with the
    // "S" record and the name; reading starts after them (the save reader found the scene by
    // them). False on a failed record, a damaged or unknown record, or a missing element.
    virtual bool serializeBinary(VySaveStream* stream);  // 40
    // The same under the scene's node of an XML save; always true.
    bool serializeXml(VySaveArchive* archive) override;  // 41
    EInternedString archivedName() const override { return fullName; }
    virtual void collectDataFiles(std::vector<std::string>* files);  // 42
    // An element of this scene tells the hidden-object scene kind about one of its items:
    // picked onto the pointer, put back, carried to its use target, or found. Asked only of
    // scenes with the hidden-object flag; the base does nothing.
    virtual void hiddenObjectEvent(ESceneElement* element, EHiddenObjectEvent event) {
        (void)element;
        (void)event;
    }
    // Whether the scene is an untangle puzzle: its elements are marked when they are made, and
    // each marked element asks drawUntangleStrings as it is drawn. The base is none.
    virtual bool isUntangleScene() const { return false; }
    // A marked element at this depth ("z") is being drawn: the untangle kind draws its strings
    // now, so that they lie between the elements. The base does nothing.
    virtual void drawUntangleStrings(float elementDepth) { (void)elementDepth; }
    // After the scene's script has run its init blocks (the interactive hidden-object kind
    // orders its objects and loads their pictures here). The base does nothing.
    virtual void afterInit() {}
    // Binds the piece elements of that scene (this scene or a child of it) to this scene's
    // objects; the interactive hidden-object kind does, the base does nothing.
    virtual void bindItemElements(VyScene* scene) { (void)scene; }

    // ---- Lookups --------------------------------------------------------------------------
    // The topmost ancestor (the scene itself for a root scene).
    VyScene* getRootScene();
    // The element or group of that name, or null; a lazy scene loads its tree first. A text
    // name is looked up in the string table without being added (an unknown text gives
    // null). Child scenes are not searched; the main group "*" is not found by name.
    ESceneElement* findElement(EInternedString name);
    ESceneElement* findElementByText(const char* name);
    // The first element in update order whose text-entry field has the keyboard focus, or
    // null.
    ESceneElement* findFocusedEditElement();
    // The current texture of the named element's picture, or null (no element, no picture,
    // no texture); a lazy scene loads its tree first.
    VyTexture* findElementTexture(EInternedString name);
    ESceneGroup* findGroup(EInternedString name);
    ESceneGroup* findGroupByText(const char* name);
    // "#e_forced_pointer" truncated toward zero; -1 when it is not a number.
    int getForcedPointer();
    // False when "#no_inventory" is unbound or a non-zero number.
    bool allowsInventory() const;
    // "#layer" rounded half away from zero; 0 when unbound or not a number.
    int getLayer() const;

    // ---- Videos -----------------------------------------------------------------------------
    // Pauses every playing element video (elements in update order) and marks it as paused by
    // the scene.
    void pauseVideos();
    // Resumes the videos the scene paused, of the elements that are active ("active" rounds
    // above 0); the others keep their mark.
    void resumeVideos();

    // ---- Events ---------------------------------------------------------------------------
    // Sets the fire-next flag of the script signal of that name (found or created).
    void fireEvent(const char* name);

    // ---- Tree, order and elements ------------------------------------------------------------
    // Gathers this scene (when lazy and not loaded) and its lazy children under the node.
    void markForLoad(ETree<VyScene>* node);
    // Reads the scene's saved XML state (XML save mode only).
    void restoreSavedState();
    // Before a save: runs the scene's pending timed actions (delayed closures, the elements'
    // frame-animation end closures and fade-end closures), soonest first, so that the saved
    // state does not hang on half-finished animations. Only the actions pending when the flush
    // began run; what they queue waits for the next tick. Returns how many ran.
    int flushPendingActions();
    // True when an element of the list holds a frame-animation end, loop or fade-end closure.
    bool hasPendingElementActions();
    // Whether a save holds the element: it was changed by a script, an effect or a save, and
    // its "no_serialize" is not set.
    static bool isSavedElement(const ESceneElement* element);
    // Resolves the elements' parent names and builds the parent-first update order: roots in
    // list order, then children of ordered elements pass by pass, then what is left (parent
    // chains that never reach a root) in list order. A parent that names the element itself
    // or nothing makes the element a root. firstPlaces, when the caller has it: the list place
    // of the first element of each name, for the whole list (a load builds it as it goes).
    void buildUpdateOrder(const EPointerMap<EInternedString, int>* firstPlaces = nullptr);
    // Moves the element and, recursively, its children to the end of the update order.
    void moveSubtreeToOrderEnd(ESceneElement* element);
    // A copy of the source named name, appended to the element list and the update order.
    // The scene owns it and deletes it when its content unloads.
    ESceneElement* cloneElement(ESceneElement* source, EInternedString name);
    // Gives an element copies, in this scene's pools, of its hit polygons and crop ranges.
    void takeOwnHitShape(ESceneElement* element);
    // Empties the pools (last made first).
    void clearPools();

    // Deletes and empties the reference links.
    void clearReferenceLinks();

    // The element list: the main group's members.
    ENamedArray<ESceneElement*>& elementList() { return mainGroup.members; }

    // ---- Fields ---------------------------------------------------------------------------
    // The content that owns the scene, as the scenes see it.
    VySceneManager* content;
    EInternedString localName = nullptr;
    EValue localNameValue;
    // The parent's full name and the local name joined by "_" for a child scene, else the
    // local name; saves, script error messages and the scene's own script name use it.
    EInternedString fullName = nullptr;
    EValue nameValue;
    VyScene* parentScene = nullptr;
    EValue parentSceneValue;
    // The scene activate started because "#e_fade_to_scene" named it.
    VyScene* fadeToScene = nullptr;
    // The data folder of the scene's files.
    EInternedString folder = nullptr;
    // Its members are THE element list of the scene, in depth order after each tick.
    ESceneGroup mainGroup;
    // The same list under the name scripts and older callers use.
    ENamedArray<ESceneElement*>& elements = mainGroup.members;
    EValue mainGroupValue;
    // The named groups in file order (not the main group).
    ENamedArray<ESceneGroup*> groups{10};
    // Every keyframe track of every element, in file order.
    EArray<ESceneElementProperty*> tracks{10};
    // Every element, its parent before it.
    EArray<ESceneElement*> updateOrder{10};
    VyScriptContext* scriptContext = nullptr;
    EPropertiesArray variables;
    // Values scripts store under names the scene does not know itself.
    EPropertiesArray customProperties;
    EArray<ReferenceLinks*> referenceLinks{10};
    std::vector<ProfileVariableBinding> profileVariableBindings;
    // Closures owned by this scene; a closure takes itself off this list when deleted.
    EArray<VyScriptClosure*> closures{10};
    // The ordered name map: nothing in the engine fills it; emptied by unloadContent.
    std::map<std::string, void*> orderedNames;

    // Cached references to scene variables (bound by setUpAfterLoad).
    EValue* backgroundMusic = nullptr;
    EValue* backgroundMusicRandomSeek = nullptr;
    EValue* openTime = nullptr;
    EValue* closeTime = nullptr;
    EValue* backgroundFade = nullptr;
    EValue* nonBlocking = nullptr;
    EValue* inventoryHoWidth = nullptr;
    EValue* backgroundRed;
    EValue* backgroundGreen;
    EValue* backgroundBlue;
    EValue* backgroundAlpha;
    EValue* zoomScale = nullptr;
    EValue* zoomAlpha = nullptr;
    EValue* noHud = nullptr;
    EValue* noPointer = nullptr;
    EValue* noInventory = nullptr;
    EValue* layer = nullptr;
    EValue* forcedPointer = nullptr;

    // Kind flags, set when the content registers the scene.
    bool isGameplay = false;
    bool isSystem = false;
    bool isZoomZone = false;
    bool isMiniGame = false;
    bool isCutscene = false;
    bool isDialogue = false;
    bool isFadeTarget = false;
    bool isInventory = false;
    bool activateWhileShown = false;
    bool isHiddenObject = false;
    bool isInteractiveHiddenObject = false;
    bool isKeyHiddenObject = false;
    bool isPlus = false;
    // A scene with no parent that is not a zoom zone.
    bool isLocation = false;
    // Under the common folder, but not named by the custom system-scene list.
    bool isCommonNotSystem = false;

    bool prepared = false;
    // True while leave or finishClose drains closures.
    bool isLeaving = false;
    bool panning = false;
    bool lazy = false;
    bool loaded = false;
    bool contentLoaded = false;
    // Marks the content's scene changes follow when it loads scenes lazily: a scene marked
    // for unloading is unloaded when the player enters another tree (and its portals' trees
    // are not loaded ahead); one marked for loading is loaded then.
    bool markedForUnload = false;
    bool markedForLoad = false;
    bool settingUp = false;
    std::uint32_t tickCount = 0;
    VySceneCamera* camera = nullptr;
    MainMenuRecord* mainMenu = nullptr;
    bool parallax = false;
    // The pointer offset from the screen centre (-1..1) that pointer parallax follows.
    float parallaxX = 0.0f;
    float parallaxY = 0.0f;
    bool firstTick = true;
    // The task-state records of the scene's tasks (owned), with the skip-started flag that
    // travels with them and the tick at which a hint search last visited the scene.
    ENamedArray<ETaskInfo*> taskInfos{10};
    bool skipStarted = false;
    std::int32_t taskSearchStamp = -1;
    EValue zIndexValue;
    EValue pointerXValue;
    EValue pointerYValue;
    // The pointer in scene coordinates, written by handlePointer.
    EVector2 mappedPointer;
    DrawHook* preDrawHooks = nullptr;
    DrawHook* postDrawHooks = nullptr;
    VyScriptFunction* punishmentFunction = nullptr;
    bool runtimeLoading = false;
    bool active = false;
    // True while activate runs for this scene.
    bool activating = false;
    // The draw alpha of the current draw.
    float drawAlpha = 1.0f;
    bool stencilInUse = false;
    bool setUpDone = false;
    // Set when a script assigns or computes one of its values, so its state goes into saves.
    bool modified = false;

    // ---- Pools (construction order; cleared last made first) -----------------------------------
    EProducer<std::int32_t> intPool;
    EProducer<float> floatPool;
    EProducer<EVector2> pointPool;
    EProducer<ESceneElement> elementPool;
    EProducer<VySceneImage> imagePool;
    EProducer<VyAnimatedImage> animatedImagePool;
    // Paintable pictures ("draw_init") and canvas pictures ("render").
    EProducer<VyDrawableImage> drawableImagePool;
    EProducer<VyCustomImage> customImagePool;
    EProducer<ESceneElementProperty> trackPool;
    EProducer<ESceneElementHotspot> hotspotPool;
    EProducer<ESceneGroup> groupPool;
    // Value records of variables, array entries and element values.
    EProducer<EValue> valuePool;
    // Hidden-object records of the elements (hidden-object scenes only).
    EProducer<VySceneElementHoInfo> hoInfoPool;
    // Elements made by cloneElement (separate allocations), deleted with the pools.
    EArray<ESceneElement*> clonedElements{10};
    // Element copies of effects that ended, hidden; taken off the element list and the update
    // order and deleted by purgeRetiredCopies, which runs where no walk of those lists is in
    // progress (around the tick, and when the scene unloads or goes).
    EArray<ESceneElement*> retiredCopies{10};
    void purgeRetiredCopies();
    // True when the scene takes its pictures' textures as its elements show them, not all at
    // its activation.
    bool isRuntimeLoadingOn();

private:
    // Deletes the pending closures the elements own (they may also be listed on closure
    // lists the script context empties when it goes, and their tasks live in it): called
    // before the script context is deleted.
    void deleteElementClosures();
    // The shared unset record the background colour references start at.
    static EValue s_unsetValue;
    // Runs, or only deletes, every element's three pending closures.
    void settlePendingClosures(bool run);
};
