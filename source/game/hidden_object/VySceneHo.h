// The hidden-object scene: a cluttered picture and a list of things to find. The scene collects
// its objects from its "ho_" elements when its script calls "ho_do_init", deals them into the
// list (in rounds when the script asks for iterations), follows each find through its disappear
// animation and the strikeout of its name, refills the list, and ends with the next round, a
// riddle whose answer is the reward, or "ho_finished".
#pragma once

#include <cstdint>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EArray.h"

class KTextFace;
class VyEffect;
class VyParticleSystemInstance;
class VyScriptFunction;

class VySceneHo : public VyScene {
public:
    explicit VySceneHo(VySceneManager* owner);
    ~VySceneHo() override;

    void tick() override;
    EValue* getProperty(EInternedString key) override;
    void unloadContent() override;
    void setUpAfterLoad() override;
    // Reads the offset of the silhouette counters.
    void onContentInit() override;
    void hiddenObjectEvent(ESceneElement* element, EHiddenObjectEvent event) override;
    // The game's state after the base scene's: the round, the objects and the elements'
    // records (both directions; the stream or archive says which).
    bool serializeBinary(VySaveStream* stream) override;
    bool serializeXml(VySaveArchive* archive) override;

    // ---- The game ------------------------------------------------------------------------------
    // "ho_do_init": iterations from a and b, the set-up, then the debug, count and iteration
    // variables and the signal "ho_init".
    void initGame(int debug, int objectsWanted, int a, int b);
    // Starts a game or the next iteration: collection, selection or the iteration filter, the
    // list order and the slots.
    void setUpObjects(int debug, int objectsWanted);
    // Runs the start or reset an object's "init_<name>" handler asked for during the set-up.
    void runAskedStart();
    // Gathers the objects from the "ho_" elements and shuffles them.
    void collectObjects(int debug);
    // Keeps the interactive quota and removes objects at random down to the wanted count.
    void selectObjects(int debug, int wanted);
    // Next iteration: keeps only the objects of its group and tells the script.
    void startIteration();
    // Deletes the objects and detaches every element record from them.
    void clearObjects();
    // The object of that name, or null.
    VySceneHOItem* findObject(const char* name);
    // Objects with instances still to be picked.
    int countUnfoundItems();
    // "ho_pick_next_item": finds the next unfound instance.
    void pickNextItem();
    // "ho_find_random_item": finds one eligible object at random (the C library generator).
    void scriptFindRandomItem();

    // ---- The tick's steps, in their order ------------------------------------------------------
    void updateListTexts();
    void applyDisableItems();
    void layOutListSlots();
    void stepDisappear();
    void stepStrikeout();
    // The strikeout's growth in pixels a tick: "#e_ho_strikeout_speed" (2) held to
    // STRIKEOUT_SPEED_MIN..STRIKEOUT_SPEED_MAX, NaN the default; a value outside is logged once.
    float strikeoutSpeed();
    static constexpr float STRIKEOUT_SPEED_MIN = 0.5f;
    static constexpr float STRIKEOUT_SPEED_MAX = 100000.0f;
    // The sweep's speed: "#e_ho_disappear_speed", else the game's "hud.ho.disappear_speed" (1),
    // held to DISAPPEAR_SPEED_MIN..DISAPPEAR_SPEED_MAX, NaN the default; a value outside is logged
    // once.
    float disappearSpeed();
    static constexpr float DISAPPEAR_SPEED_MIN = 0.25f;
    static constexpr float DISAPPEAR_SPEED_MAX = 100000.0f;
    void refillSlots();
    void checkCompletion();

    // ---- The list ------------------------------------------------------------------------------
    // Draws the names, their grey struck parts and the strikeout lines.
    void drawItemList();
    // An mho scene draws its list over its own "inventory_mho_background": the element is found
    // and given the list as its draw hook (a message when it is missing). Nothing elsewhere.
    void bindMhoListHook();
    // The localized text of the object's name, or null.
    const char* localizedName(const VySceneHOItem* object) const;
    // The text of the object as listed (localized, with the remaining count) and its width.
    std::string listText(const VySceneHOItem* object) const;
    float listTextWidth(const std::string& text) const;
    // Slot and list position of an object: slot index of a list of n.
    void assignSlot(VySceneHOItem* object, int index, int n);
    // One list of exactly one object while the riddle runs.
    bool riddleDisplay();

    // ---- The silhouette bar ---------------------------------------------------------------------
    // List mode and silhouette mode follow "#ho_is_siluete" (silhouettes on is last tick's).
    void switchSilhouetteMode();
    // The bar's step: geometry, fill, slide, crumbling and pulsing silhouettes, particles.
    void stepSilhouettes();
    // New silhouettes for the bar: page by page, or refilled as places free up.
    void fillSilhouetteList();
    // The silhouette's picture scaled into the slot, keeping its aspect ratio.
    void fitSilhouette(VySceneHOItem* object);
    // The "ho_siluete_found" particles stop unless their silhouette is still in the bar;
    // finished ones go back to the pools.
    void pruneFoundParticles();
    // One tick of the found particles' emission.
    void stepFoundParticles();
    // Empties the bar and lets its particles go.
    void clearSilhouettes();
    // The particles, the silhouettes and their counters.
    void drawSilhouettes();
    // The finish of a silhouette's sand effect: the object leaves the bar.
    static void onSilhouetteSandFinished(VyEffect* effect);
    // Silhouettes in the bar at once.
    int silhouetteCapacity();
    // The gap between the bar's slots: "#e_ho_siluete_distance", else the game's key (0), held to
    // -SILHOUETTE_GAP_MAX..SILHOUETTE_GAP_MAX (the widest screen), NaN the configured gap; a value
    // outside is logged once.
    float silhouetteGap(const char* key);
    static constexpr float SILHOUETTE_GAP_MAX = 4096.0f;
    // The size factor of a silhouette whose object is disappearing, at its disappear timer.
    static float silhouettePulse(int disappearTimer);

    // ---- Pure rules, shared with the tests -----------------------------------------------------
    // Columns of a list of n names.
    static int listColumns(int n);
    // Characters of a name of n characters re-drawn grey under a strikeout of length L; a name
    // of no width re-draws none.
    static int struckCharacters(float length, int n, float textWidth);
    // The pop animation's size factor at timer t.
    static float popFactor(int t);
    // The sweep animation's size factor at phase t' (sin t' / t' is 1 at 0).
    static float sweepFactor(float phase, float scale, float clampStart, float clampFactor);
    // Copies the object name (up to the first "|") into the 64-byte field, cut at a character
    // boundary with a log line when longer. True when it fit.
    static bool copyObjectName(char (&target)[VySceneHOItem::NAME_SIZE], const char* elementName);

    // ---- State ---------------------------------------------------------------------------------
    bool started = false;
    // The round's "ho_init_iteration" or the list's "init_<object>" handlers run: a start or reset
    // they ask for waits (askedStart) until initGame has finished, and runs then once.
    bool settingUp = false;
    struct AskedStart {
        bool asked = false;
        bool reset = false;
        int debug = 0;
        int wanted = 0;
        int a = 0;
        int b = 0;
    };
    AskedStart askedStart;
    bool runningAskedStart = false;
    EArray<VySceneHOItem*> objects{16};
    int totalIterations = 0;
    int currentIteration = 0;
    int listSlots = 12;
    EValue currentIterationValue;
    int iterationDeadline = 0;
    bool finished = false;
    // The last strikeout speed outside its range that was logged (its bits, so NaN compares);
    // at first the bits of 2.0, a speed in range, so that nothing counts as logged.
    std::uint32_t reportedStrikeoutSpeed = 0x40000000u;
    // The same for the sweep's speed, at first the bits of 1.0.
    std::uint32_t reportedDisappearSpeed = 0x3F800000u;
    // The same for the silhouettes' gap, at first the bits of 0.
    std::uint32_t reportedSilhouetteGap = 0u;
    // Counts the deletions of the game's objects: a step that calls the script compares it
    // before and after, to know whether the handler restarted or ended the game it walks.
    std::uint32_t objectsGeneration = 0;
    EValue totalItems;
    bool totalPending = true;
    bool riddleStarted = false;
    // The silhouette bar: the objects in it in bar order, its found particles, whether it
    // runs, the tick before which the next page waits, the counters' offset and the slot.
    EArray<VySceneHOItem*> visibleSilhouettes{8};
    EArray<VyParticleSystemInstance*> foundParticles{8};
    bool silhouettesOn = false;
    int nextPageDeadline = 0;
    float counterOffsetX = 0.0f;
    float counterOffsetY = 0.0f;
    float silhouetteSlotWidth = 300.0f;
    float silhouetteSlotHeight = 300.0f;
    // The element an mho scene draws its list over, once bound.
    ESceneElement* mhoListElement = nullptr;

private:
    // The list's and the riddle's fonts are held loaded from the first tick of a game until the
    // scene unloads (ids 0 when none is held); nothing while the engine has no font table yet.
    void retainListFonts();
    void releaseListFonts();
    int retainedListFont = 0;
    int retainedRiddleFont = 0;

    EValue* variable(const char* name);
    // The number a variable holds, or null.
    const EValue* numberVariable(const char* name);
    const char* textVariable(const char* name);
    void callFunction(const char* name);
    void setFoundObject(ESceneElement* element);
    void deleteObjects();
    void startRiddle(ESceneElement* reward);
    void finishGame();
    // The type of disappear animation in use.
    int disappearType();
    // An "mho" scene keeps its list inside the scene.
    bool isMhoScene() const;
    void endDisappear(ESceneElement* picked, VySceneElementHoInfo* record);
    // Resets the element's record; the particles it still runs are stopped first, as the reset
    // forgets them.
    void resetRecord(ESceneElement* element);
    // Starts the five dissolve particles of an instance in this scene, following the attachment
    // when there is one, else at (x, y).
    void startDissolve(VySceneElementHoInfo* own, ESceneElement* attachment, float x, float y);
    // The riddle's font ("hud.ho_riddle.inventory_font"), else the list's.
    KTextFace* riddleTextFace(KTextFace* listFont) const;
    // The HUD's "ho_strikeout" picture, white, stretched over the name from x0 for the length.
    void drawStrikeoutLine(float x0, float y, float length);
    void callWithName(const char* function, const char* name);
    void startSilhouetteSand(VySceneHOItem* object);
    void releaseFoundParticle(VyParticleSystemInstance* particle);
    // A save's record of the element: its own, else a fresh one from the scene's pool.
    VySceneElementHoInfo* savedRecordOf(ESceneElement* element);
    // After a load: an "ho_" element joins its object again with its target and picked twin.
    void relinkSavedElement(ESceneElement* element);
    // The binary block's tagged records up to its end tag (false when one fails).
    bool readBinaryBlock(VySaveStream* stream);
};

VyScene* makeHiddenObjectScene(VySceneManager* owner);
