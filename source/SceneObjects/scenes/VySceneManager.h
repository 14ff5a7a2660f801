// What scenes and elements see of the content that owns them: the scene list and the scenes the
// game flow singles out (root, main, active, HUD, pointers, the change target), the activity
// counters and the tick counter a tick gathers, the loading and save switches, the pointer's
// interaction records, the inventory items, and the few operations a scene asks of the content.
// The content (VyContent, above the scenes) derives from it and fills it; every scene holds its
// content as this, so the scene layer never reaches up to the content itself. It is also what
// the save forms resolve their references against: the names of scenes, elements, groups,
// items and script records, and the objects saved names lead to; and the host of the script
// language: what scripts ask of the scenes, elements and groups, and the tick's script state.
#pragma once

#include <cstdint>
#include <functional>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/ENamedArray.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/core/services/VyInteractionState.h"
#include "source/save/VySaveResolver.h"
#include "source/script/VyScriptHost.h"

class VyInventoryItemBase;
class ESceneElement;
class VyRenderable;
class VySaveArchive;
class VyScene;
struct EValue;

// The script host comes first: the scripts ask it on every tick, the save forms only when they
// save or load.
class VySceneManager : public VyScriptHost, public VySaveResolver {
public:
    VySceneManager() = default;
    virtual ~VySceneManager() = default;
    VySceneManager(const VySceneManager&) = delete;
    VySceneManager& operator=(const VySceneManager&) = delete;

    // The first registered scene whose full name is the text; the text is looked up without
    // being added, so an unknown text gives null.
    VyScene* findScene(const char* name) const override;
    VyInventoryItemBase* findInventoryItem(EInternedString name) const;

    // On a click while an element is carried: an element of that scene (or paired with one of
    // it) is put back and the click is spent; true either way. False without a click or a
    // carried element.
    virtual bool endDragOfScene(VyScene* scene) = 0;
    // The inventory bar's arrows, shown or hidden from the HUD scene's pointer pass.
    virtual void updateInventoryArrows() = 0;
    // Takes a reference on the current texture of the carried element's picture
    // (interaction.draggedTexture); drops it.
    virtual void retainDraggedImage() = 0;
    virtual void releaseDraggedImage() = 0;
    // The share by which the mini-scene layers cover a scene under them, 0..1.
    virtual float miniSceneCoverLevel() const = 0;

    // ---- Particle instances (the records are the pools' below) ------------------------------
    // Takes an instance (free list, else pool) and starts it; with keep it joins the running
    // free-standing instances. Null without an owner.
    VyParticleSystemInstance* startEmitter(ESceneElement* owner, ESceneElement* attachment, bool loop, VyScene* scene,
                                           float x, float y, bool keep, float tag);
    // The element of that name in the "particles" system scene started through
    // startParticleInstance; null without such an element.
    VyParticleSystemInstance* startParticleEffect(const char* elementName, VyScene* scene, bool loop,
                                                  ESceneElement* attachment, float x, float y, bool listed);
    VyParticleSystemInstance* startParticleInstance(ESceneElement* element, VyScene* scene, bool loop,
                                                    ESceneElement* attachment, float x, float y, bool listed);
    // Every tick, from the last running instance to the first: update(2); a dead one leaves
    // the list (the last moved into its place) and goes back to the free list.
    void updateEmitters();
    // Running instances owned by the element leave the list and go back to the free list.
    void stopElementEmitters(ESceneElement* element);
    // From the last running instance to the first: those of the scene with tag -1 drawn at
    // alpha 1 (owner's picture preferred); then the engine's batch is drawn.
    void drawSceneParticles(VyScene* scene);
    // Every running instance goes back to the free list (its particles with it).
    void releaseRunningParticles();
    // What a scene that unloads leaves behind: running instances of the scene, owned by or
    // attached to its elements, go back; so do its elements' own instances.
    void releaseSceneParticles(VyScene* scene);
    // Before a scene's pictures go: elements of other scenes that show the picture of one of its
    // elements ("set_image" with another scene's element), or of an element that has ended,
    // give it back and show their own pictures again; copies of its elements in other scenes
    // ("clone_element") let go of what they share with it.
    void releaseBorrowedPictures(VyScene* scene);
    // Before a scene's elements go: every element of another scene lets go of its links to them
    // (parent, crop and mask elements, bounder, move box, use link, hint companion) and of their
    // hidden-object records, and every group of another scene drops them from its members, so
    // that nothing outside the scene keeps one of its elements. Found by address, without
    // reading what a link names.
    void forgetLinksInto(VyScene* scene);
    // Visits each element of every scene but `scene` (and its scene), from the update order and
    // the element list: an element may be in either alone while its scene loads, and one in both
    // is visited twice, so a visit must leave nothing to do the second time.
    void forEachElementOutside(const VyScene* scene, const std::function<void(VyScene*, ESceneElement*)>& visit);

    // ---- What the script language asks (asContent and setMainScene are the content's) -----------
    const EArray<VyScene*>& sceneList() const override { return scenes; }
    VyScriptContext* rootScriptContext() const override;
    void setActiveScene(VyScene* scene) override { activeScene = scene; }
    VyScriptContext* scriptContextOf(const VyScene* scene) const override;
    VyScriptSceneInfo sceneInfo(const VyScene* scene) const override;
    bool isGameplayScene(const VyScene* scene) const override;
    VyScene* rootSceneOf(VyScene* scene) override;
    EValue* newSceneValue(VyScene* scene) override;
    ESceneElement* findElement(VyScene* scene, EInternedString name) override;
    ESceneGroup* findGroup(VyScene* scene, EInternedString name) override;
    VyInventoryItemBase* findSceneInventoryItem(VyScene* scene, EInternedString name) override;
    EValue* sceneProperty(VyScene* scene, EInternedString name, bool write) override;
    EArray<VyScriptClosure*>* closuresOf(VyScene* scene) override;
    EArray<VyScriptReferenceLink*>* referenceLinksOf(VyScene* scene) override;
    void clearReferenceLinks(VyScene* scene) override;
    void addProfileVariableBinding(VyScene* scene, EInternedString name, EValue* slot) override;
    ETaskInfo* findTaskInfo(VyScene* scene, EInternedString name) override;
    EInternedString elementName(const ESceneElement* element) const override;
    VyScene* elementScene(const ESceneElement* element) const override;
    EValue* elementProperty(ESceneElement* element, EInternedString name, bool write) override;
    EValue* elementValue(ESceneElement* element) override;
    EInternedString groupName(const ESceneGroup* group) const override;
    VyScene* groupScene(const ESceneGroup* group) const override;
    EValue* groupValue(ESceneGroup* group) override;
    void markGroupChanged(ESceneGroup* group) override;

    // ---- What the save forms resolve (the queue of written documents is the content's) -------
    Names namesOf(const ESceneElement* element) const override;
    Names namesOf(const ESceneGroup* group) const override;
    Names namesOf(const VyScriptFunction* function) const override;
    Names namesOf(const VyScriptTask* task) const override;
    Names namesOf(const VyScriptSignal* signal) const override;
    EInternedString nameOf(const VyScene* scene) const override;
    EInternedString nameOf(const VyInventoryItemBase* item) const override;
    VyScene* findSavedScene(EInternedString sceneName) override;
    ESceneElement* findSavedElement(EInternedString sceneName, EInternedString name) override;
    std::unique_ptr<ReadCache> makeReadCache() override;
    ESceneElement* findSavedElementCached(EInternedString sceneName, EInternedString name, ReadCache* cache) override;
    ESceneGroup* findSavedGroup(EInternedString sceneName, EInternedString name) override;
    VyInventoryItemBase* findSavedInventoryItem(EInternedString name) override;
    VyScriptFunction* findSavedFunction(EInternedString sceneName, EInternedString name) override;
    VyScriptTask* findSavedTask(EInternedString sceneName, EInternedString name) override;
    VyScriptSignal* findSavedSignal(EInternedString sceneName, EInternedString name) override;
    // The root scene's value pool and script arrays.
    EValue* newValueRecord() override;
    EArray<EValue*>* newValueArray() override;
    void listSceneNames(std::vector<EInternedString>* names) const override;
    VyScene* sceneToWrite(const char* name) override;

    // Every registered scene, in registration order (the content deletes them).
    EArray<VyScene*> scenes{10};
    // The scene whose script holds the game-wide ("##") state.
    VyScene* rootScene = nullptr;
    // The inventory items (not owned here).
    ENamedArray<VyInventoryItemBase*> inventoryItems{10};
    VyScene* activeScene = nullptr;
    // The variable that mirrors the active scene, when the content has one.
    EValue* activeSceneVariable = nullptr;
    VyScene* mainScene = nullptr;
    VyScene* hudScene = nullptr;
    // Game-wide: a hidden-object list is laid out over the HUD's "_ho_hud_list" element (two
    // rows of six) when the HUD scene has one.
    bool hoListInHud = false;
    VyScene* pointersScene = nullptr;
    // The scene a scene change is going to.
    VyScene* gotoTarget = nullptr;
    bool miniSceneOpen = false;

    // Set once the scenes that load with the content are loaded and set up, cleared when the
    // content goes; until then a lazy scene's tree load does nothing.
    bool contentReady = false;
    // Logic ticks counted since the content started (the frame time of animated pictures).
    std::int32_t tickCounter = 0;

    // The pointer and what it does with the scenes: filled by the content's input step, read
    // and written by scenes, elements and scripts.
    VyInteractionState interaction;

    // game.cfg "camera_bounce" = 1 and the bounce shape of the scene-change camera.
    bool cameraBounceOn = false;
    struct CameraBounce {
        float xAmplitude = 0.0f;
        float xDecay = 0.0f;
        float xFrequency = 0.0f;
        float yAmplitude = 0.0f;
        float yDecay = 0.0f;
        float yFrequency = 0.0f;
    };
    CameraBounce cameraBounce;

    // Scenes changed since the last save that the autosave after "complete" writes (lazy
    // loading).
    EArray<VyScene*> changedScenes{10};

    // The particle pools, free lists and running free-standing instances; the multiplier is
    // game.cfg "particle_multiplier" clamped to 0..1.
    VyParticlePools particles;
    float& particleMultiplier = particles.multiplier;

    // The picture whose graphic fills the caret of text-entry fields (none: no caret drawn).
    VyRenderable* caretPicture = nullptr;

    // game.cfg "serialization.xml" and the save archive (none until saves exist).
    bool xmlSaveMode = false;
    VySaveArchive* saveArchive = nullptr;
};
