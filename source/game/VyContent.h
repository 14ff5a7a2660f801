// The loaded content and scene manager of the running game: made by the engine for a content
// of its list, it registers every scene of the content's scene list, finds the system scenes
// of the user interface, loads and links the scripts, binds the script globals, and keeps the
// state that scenes and scripts read and write (the pointer's interaction records, in an
// object of their own, and the activity counters and flags). What the scenes see of it is its
// base, the scene manager, declared with the scenes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <mutex>

#include "source/core/base/EArray.h"
#include "source/core/base/ELiveObjects.h"
#include "source/core/base/ENamedArray.h"
#include "source/core/base/EVector2.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/game/hud/VyHudMessage.h"
#include "source/game/hud/VyPointer.h"

// The content's transition state while a scene change runs.
constexpr int SCENE_CHANGE_RUNNING = 1;

class ESceneElement;
class VyConfiguration;
class VyContent;
class VyContentHost;
class VyInventory;
class VyInventoryBar;
class VyInventoryItem;
class VyInventoryItemBase;
class VyPickingAnimations;
class VyProfileList;
class VyProfile;
class VySaveStream;
struct VyPickingAnimation;
struct VyScriptSignal;
class VyRenderable;
class VyScriptContext;
class VyScriptFunction;
class VySound;
using HCURSOR = struct HCURSOR__*;
class VySaveArchive;
class VyTexture;
class VyTaskDataDocument;
class VyScene;
struct EValue;
struct VyScriptTask;
struct VyScriptSignal;
struct ZipData;

// Kind flags given to registerScene.
enum VySceneFlag : std::uint32_t {
    SCENE_FLAG_GAMEPLAY = 1u << 0,
    SCENE_FLAG_SYSTEM = 1u << 1,
    SCENE_FLAG_ZOOM_ZONE = 1u << 2,
    SCENE_FLAG_MINIGAME = 1u << 3,
    SCENE_FLAG_CUTSCENE = 1u << 4,
    SCENE_FLAG_DIALOGUE = 1u << 5,
    SCENE_FLAG_FADE_TARGET = 1u << 6,
    SCENE_FLAG_INVENTORY = 1u << 7,
    SCENE_FLAG_ACTIVATE_WHILE_SHOWN = 1u << 8,
    SCENE_FLAG_HIDDEN_OBJECT = 1u << 9,
    SCENE_FLAG_INTERACTIVE_HIDDEN_OBJECT = 1u << 10,
    SCENE_FLAG_KEY_HIDDEN_OBJECT = 1u << 11,
    SCENE_FLAG_PLUS = 1u << 12,
    SCENE_FLAG_LOCATION = 1u << 13,
    SCENE_FLAG_COMMON_NOT_SYSTEM = 1u << 14,
};

// The kind of a content, from its name: "main" 10, "se" 20, "ce" 30, any other name 0 (the
// first 32 characters compared).
class EContentType {
public:
    explicit EContentType(const char* contentName);
    static std::int32_t codeOfName(const char* contentName);

    std::int32_t code = 0;
    // The name, cut to 32 characters.
    char typeName[33] = {};
};

// One open mini-scene of a layer.
struct EMiniSceneInfo {
    enum State : std::int32_t { OPEN = 0, CLOSING = 1, OPENING = 3 };
    // Null once it has closed (the record is then removed).
    VyScene* scene = nullptr;
    ESceneElement* sourceElement = nullptr;
    std::int32_t state = OPENING;
    std::int32_t elapsed = 0;
    std::int32_t length = 0;
    // Opened without a backdrop.
    bool transparent = false;
    // How far it is open, 0..1, and the alpha it is drawn with.
    float progress = 0.0f;
    float alpha = 0.0f;
};

// Objects that ask the content to tick them once per logic tick, or to draw them once per frame
// after the scenes (not owned by the content).
class ETickable {
public:
    virtual ~ETickable() = default;
    virtual void tick() = 0;
};
class ERenderable {
public:
    virtual ~ERenderable() = default;
    virtual void draw(float alpha) = 0;
};

// Something that sees each tick's input before the scenes do (a board game's own pointer
// handling): the content walks its handlers at the start of the input step.
class VyInputHandler {
public:
    virtual ~VyInputHandler() = default;
    // False swallows the rest of the tick's input (no hit test, no HUD, no over-click step).
    virtual bool handleInput(VyContent* content) = 0;
    // The next handler of the content's chain.
    VyInputHandler* nextInputHandler = nullptr;
};

class VyContent : public VySceneManager {
public:
    // A content without an engine or a scene list (for tests of the scene layer).
    VyContent();
    // The content of that folder and name: the content type from the name, game.cfg's
    // "lazy_load", "single_scene", "number_of_neighbors" and "serialization.xml", and the
    // unload helper "data/<folder>/unload_helper.cfg" registered (not read).
    VyContent(VyContentHost* owner, const char* folder, const char* name);
    // Deletes the scenes still in the scene list, children before their parents.
    virtual ~VyContent();
    VyContent(const VyContent&) = delete;
    VyContent& operator=(const VyContent&) = delete;

    // Makes the scene through the scene-kind resolver, names it (a child's full name is the
    // parent's full name, "_" and the local name), sets its parent, folder and kind flags and
    // appends it to the scene list. Null (and nothing registered) when the resolver refuses.
    VyScene* registerScene(const char* folder, VyScene* parent, const char* localName, std::uint32_t flags);
    // Sets the main scene and mirrors it into "##main_scene" and "##root_scene" of the root
    // scene's script.
    void setMainScene(VyScene* scene) override;
    // On a click while an element is carried: an element of that scene (or paired through its
    // hidden-object record with an element of it) is put back, and the click and the carried
    // element are cleared; true either way, so the click reaches nothing under the pointer.
    // False without a click or a carried element.
    bool endDragOfScene(VyScene* scene) override;
    // The inventory bar's arrows: shown only while the bar rests on a scroll position with more
    // slots to that side (the HUD scene's pointer pass asks).
    void updateInventoryArrows() override;
    VyContent* asContent() override { return this; }

    // ---- Start ----------------------------------------------------------------------------
    // The second stage of the start, run once right after construction: the scene list and
    // the system scenes, scripts loaded, set up and linked with their init blocks run, the
    // script globals, the system scenes activated, "on_startup", the text globals, the scenes'
    // after-load and content-init hooks, then the game.cfg settings of the running content.
    void init();
    // Registers a scene of the scene list, its kind taken from its folder and name: under
    // game.cfg "scenes.paths.common" (compared after the folder's second '/') a system scene
    // (with "scenes.custom_system_scenes" 1 only when "data/systemScenes.cfg" names it, else
    // it is common but not system); under "scenes.paths.gameplay" a gameplay scene, under
    // "scenes.paths.cutscenes" a cutscene (and gameplay), under "scenes.paths.inventory" a
    // zoom zone and plus scene. A gameplay child is a zoom zone ("zz_"), minigame ("mg_"),
    // hidden-object ("ho"), kho, dia or mho scene by its name, and these children are stored
    // in the parent's property table under their name. Writes the "is_..." properties and the
    // lazy flag. Null when the scene kind resolver refuses the name.
    VyScene* registerListedScene(const char* path, VyScene* parent, const char* name, bool system);
    // Registers the root scene "game" and every scene of "data/<folder>/scenes.cfg" (each
    // line a folder, '/', and a scene name; the parent found by folder prefix from the last
    // registered scene upward). A generated content registers whole trees instead: those under
    // the "common" content's folder, then the tree of each of its scene names.
    void readSceneList();
    // readSceneList, then the system scenes of the user interface are found by name.
    void loadSceneList();
    // game.cfg's camera bounce, "particle_multiplier" (clamped to 0..1), "disable_mouse" and
    // "cursor_speed", read at the end of the start.
    void readRunningSettings();
    // The mouse flag and keyboard cursor speed read from game.cfg, handed to the input layer by
    // applyInputSettings on the main thread when the content becomes the running one (a content
    // may start on the loader thread while the running one polls input).
    bool mouseEnabledSetting = true;
    float cursorSpeedSetting = 1.0f;
    void applyInputSettings() const;
    // The saved task document of a profile: "<user folder>/<CE or SE>/profile_<profile>_<content>/
    // tasks_data.sav", the profile name in its safe file form. False (buffer emptied) when it
    // does not fit the buffer.
    static bool makeTaskDataPath(char* buffer, std::size_t size, const char* userFolder, bool collectorsEdition,
                                 const char* profileName, const char* contentName);
    // Adds to the engine's load percentage.
    void addLoadPercentage(float amount);
    // A configuration of the data folder, read and kept (through the engine's resource
    // manager when there is one); null without a path.
    VyConfiguration* retainConfiguration(const char* path);
    // game.cfg (the engine's, else read by the content).
    VyConfiguration* gameConfiguration();

    // The engine that made the content (none for a content of the scene layer's tests).
    VyContentHost* engine = nullptr;
    // "main", "se", "ce" or another name of the engine's content list (interned), and the
    // data folder of the content's own files.
    EInternedString contentName = nullptr;
    // The content a script last asked to change to ("change_content").
    EInternedString requestedContentName = nullptr;
    std::string contentFolder;
    std::unique_ptr<EContentType> contentType;
    bool initialised = false;
    // game.cfg "single_scene" (with lazy loading only one gameplay tree stays loaded) and
    // "number_of_neighbors" (kept).
    bool singleScene = false;
    std::int32_t neighbourCount = 1;
    // "data/<folder>/unload_helper.cfg", registered with the resource manager, read on first use.
    VyConfiguration* unloadHelper = nullptr;
    // Set once every system scene not locked on open was activated at the start.
    bool systemScenesActive = false;
    // A generated content registers the trees of these scene names, in order.
    bool generated = false;
    std::vector<std::string> generatedSceneNames;
    // The load percentage the start raised (the engine's own when it has one).
    float loadPercentage = 0.0f;
    // The system scenes of the user interface (each may be missing).
    VyScene* imagesScene = nullptr;
    VyScene* overHudScene = nullptr;
    VyScene* systemMessagesScene = nullptr;
    VyScene* journalScene = nullptr;
    VyScene* particlesScene = nullptr;
    VyScene* inventoryScene = nullptr;

    // ---- Inventory ----------------------------------------------------------------------------
    // The items of the content's inventory list and the bar they lie on (owned; made by init).
    VyInventory* inventory = nullptr;
    // Makes the inventory and its items from "data/<folder>/<inventory folder>inventory.cfg"
    // (and "inventory_num.cfg"), and hands it the HUD's bar elements.
    void loadInventory();
    // Hands the inventory the HUD's bar elements (found with the script globals).
    void attachInventoryBar();

    // ---- The HUD: inventory bar, messages, pointer, pick-up flights --------------------------
    // The inventory as the HUD's bar (the same object as inventory; null before loadInventory).
    VyInventoryBar* inventoryBar = nullptr;
    // Bar set-up at the start: settings, the items' pictures and hover callbacks.
    void initInventoryBar();
    void addToInventoryBar(VyInventoryItem* item);
    void removeFromInventoryBar(VyInventoryItem* item);
    // At every scene switch: the HUD's elements for the new main scene, the bar shown or
    // hidden at once, the item tooltip cleared.
    void resetHudForScene();
    // The bar's slide step (from the input step), its scroll step, its slide animation, the
    // items' fades and the band at the bottom of the screen in which the bar is wanted.
    void stepInventorySlide();
    void scrollInventoryBar();
    void slideInventory(int from, int to);
    void fadeInventoryItems();
    bool isPointerInInventoryRange() const;
    // The HUD's part of the input step: the over-HUD and HUD scenes' hit tests, a right click
    // dropping what is carried, and the bar's items and arrows. True when the HUD took the
    // pointer.
    bool handleHudInput();
    // The screen rectangle of the bar's slot (left, top, width, height) at the bar's current
    // scroll: where an item lying there rests. False for a slot not on the bar.
    bool inventorySlotRectangle(int slot, float* left, float* top, float* width, float* height) const;
    // The HUD step of a tick: item fades, flights, the message, particles, tooltip counters.
    void tickHud();
    void tickMessage();
    // The bar's counters and items and the flights: the draw hook of "inventory_background".
    void drawInventoryCounters();

    // Pick-up flights (mode 1 to the item's slot, 3 to the journal, 4 a carried item back to
    // its slot from the pointer); the signal fires when the flight delivers the item.
    void startPickAnimation(int mode, ESceneElement* element, VyInventoryItem* item, VyScriptSignal* signal);
    void tickPickingAnimations();
    void deliverPickedItem(VyPickingAnimation* record);
    ESceneElement* releasePickingAnimation(VyPickingAnimation* record);
    void drawPickingAnimations();
    std::unique_ptr<VyPickingAnimations> pickingAnimations;

    // The pointer, the carried thing and the tooltips, drawn after the scenes; the pointer's
    // per-tick light and carried offsets.
    void drawPointer();
    void drawTooltip(float x, float y, float offsetX, const char* text, float offsetY, int progress, int fade);
    void drawItemTooltip(const char* itemName);
    // The bar's item tooltip ends at once.
    void hideItemTooltip();
    void stepPointerLights();
    VyPointer pointer{this};
    // The over-click penalty's particles: a looping instance of the particles scene's
    // "ho_punishment", owned by the HUD scene and kept off the running list; it follows the
    // pointer and emits only while the penalty runs. Null without that element.
    VyParticleSystemInstance* penaltyParticle = nullptr;
    // Places the penalty particles at the pointer and runs them a tick.
    void tickPenaltyParticle();
    // The HUD message's state and elements.
    VyHudMessage hudMessage;

    // ---- Logic tick ---------------------------------------------------------------------------
    // The frame's ticks: the forced tick count when it is set (then 0), else the game's count
    // for this frame; the content clock grows by the frame time.
    void runTicks();
    // The same with the frame's tick count and time (seconds) given.
    void runFrameTicks(int gameTicks, double frameSeconds);
    // One 10 ms tick, its steps in their fixed order.
    void tick();
    // Runs the work once the running tick has taken all its steps (at once outside a tick):
    // in the middle of a tick the elements' drawn values are half made (the refresh before the
    // tick has set each element's alpha from its own, the HUD step sets the message plate's
    // later), so whatever draws the content for a picture waits for the tick's end.
    void whenTickEnds(std::function<void()> work);
    // The activity flags from the counters the last tick gathered, the active scene (the newest
    // mini-scene of the top layer, else of the bottom layer, else the main scene) and the root
    // signals "waiting" or "idle", and "always".
    void updateActiveScene();
    // Runs the operation on the scenes that take part in the tick: the root scene; while
    // "##paused" is 1 only the newest mini-scene, else the main scene (unless a blocking
    // mini-scene is fully open; its fade-to scene first when a change goes there), the bottom
    // mini-scenes, the HUD (when the main scene's "#no_hud" is bound and not set) and the top
    // mini-scenes; the over-HUD, system-message and pointers scenes; during a transition the
    // transition scene.
    void forEachActiveScene(void (VyScene::*operation)());
    // Runs the operation on the running scripts: the root's, the main scene's when a
    // non-blocking mini-scene is active, the active scene's (so of the open mini-scenes only the
    // newest), the HUD's (same rule), then the inventory, over-HUD, system-message and pointers
    // scenes' scripts.
    void forEachActiveScript(void (VyScriptContext::*operation)());
    // The active scene's signal "mouse_wheel_up" or "mouse_wheel_down" by the wheel's movement.
    void fireWheelSignals();
    // True when a mini-scene (bottom layer first) is fully open and its "#non_blocking" is not
    // a non-zero number.
    bool hasBlockingMiniScene() const;
    // The newest mini-scene of the top layer, else of the bottom layer, or null.
    VyScene* newestMiniScene() const;
    // "##paused" is the number 1.
    bool isPaused() const;
    // The main scene's "#no_hud" is bound and not a non-zero number.
    bool showsHud() const;

    // The mini-scene layers, records owned, in opening order.
    EArray<EMiniSceneInfo*> bottomLayer{10};
    EArray<EMiniSceneInfo*> topLayer{10};
    // ---- Scene changes and mini-scenes -------------------------------------------------------
    // Starts a scene change to the target (null: the game.cfg "startup" scene) from the element
    // that was clicked: mini-scenes close, the main scene fades out over its "#close_time"
    // (continuing from the current brightness) and hears "leaving"; without a main scene the
    // switch comes at the next tick. A change to the target already under way, and any call made
    // while this one runs, change nothing.
    void gotoScene(VyScene* target, ESceneElement* element);
    // Opens a mini-scene in the layer its "#layer" chooses (above 1: the top layer) over its
    // "#open_time"; transparent: no backdrop. A plus scene that is open closes instead; a scene
    // already open becomes its layer's newest. Nothing during a fade-out.
    void openMiniScene(VyScene* scene, ESceneElement* element, bool transparent);
    // Closes an open mini-scene (null: the newest of the top layer, else of the bottom layer)
    // over length ticks (negative: its "#close_time"); with length 0 it hears "closed" at once.
    void closeMiniScene(VyScene* scene, int length);
    // Closes every mini-scene whose "#e_block_autoclose" is not a non-zero number, each
    // script taking one pass at once with the auto-close flag set.
    void closeMiniScenes();
    // The scene-change state machine's step of a tick (nothing while blocked).
    void stepSceneChange();
    // The scene a change without a target goes to: set by "goto" and "goto_clean" on a content
    // about to take over; null: the game.cfg "startup" scene.
    VyScene* startScene = nullptr;
    // One step of every mini-scene record; closed records are removed.
    void stepMiniScenes();
    // One tick of one record: its progress stepped, then the cameras of the main scene and the
    // mini-scene and the mini-scene's alpha, so that it grows out of its source point (the
    // element that opened it, a plus item's place on the bar, else the screen's centre).
    void stepMiniSceneTransition(EMiniSceneInfo* record);
    // The point a mini-scene grows out of; false when it has none of its own (the screen's
    // centre is used).
    bool miniSceneSourcePoint(const EMiniSceneInfo* record, float zoom, float* x, float* y);
    // Reads game.cfg's zoom-zone bounce (at every opening).
    void readZoomZoneBounce();
    // game.cfg's zoom-zone bounce, read at every opening: on, and the curve's t1..t5.
    bool zoomZoneBounce = false;
    float zoomZoneBounceCurve[5] = {-0.3f, 5.1f, -5.0f, 2.5475f, -1.3475f};
    // Ticks of a scene's fade time ("#open_time", "#close_time", named by name): round(seconds x
    // 100), at least 1; 50 when it is not a number. Held to 0..SCENE_FADE_SECONDS_MAX (one log
    // line): the change, and every click with it, waits for the fade.
    static constexpr float SCENE_FADE_SECONDS_MAX = 10.0f;
    int timingTicks(const EValue* seconds, const char* name);
    // Ticks a transition scene holds the switch or fades a content change
    // ("#transition_scene_time"): trunc(seconds x 100), held to 0..TRANSITION_HOLD_SECONDS_MAX
    // (one log line); 0 when it is not a number.
    static constexpr float TRANSITION_HOLD_SECONDS_MAX = 60.0f;
    int transitionSceneTicks(VyScene* transitionScene);

    // The element that started the change, and the change's elapsed and total ticks.
    ELiveRef<ESceneElement> sceneChangeSource;
    std::int32_t transitionElapsed = 0;
    std::int32_t transitionLength = 0;
    // The zoom zone a save asks to reopen at the end of the next fade-in, and its element.
    VyScene* zoomZoneToReopen = nullptr;
    ELiveRef<ESceneElement> zoomZoneElement;
    // Set while a closing mini-scene's script makes its one pass (open commands check it).
    bool autoClosing = false;

    // Ticked after the wheel signals of every tick, and drawn after the over-HUD and
    // system-message scenes of every frame, in list order.
    EArray<ETickable*> tickables{10};
    EArray<ERenderable*> extraRenderables{10};
    // Frames drawn since the main scene became the main scene.
    std::uint32_t mainSceneDrawnFrames = 0;
    // Element sound levels: every element of the sounding scenes (the root, the main scene, the
    // mini-scenes of both layers, the HUD under the "#no_hud" rule, the inventory, over-HUD,
    // system-message and pointers scenes) gets target 0 before the input step, and moves its
    // level toward the target after the scene ticks.
    void resetElementSoundTargets();
    void stepElementSounds();
    // The largest transition level the mini-scene layers hold (the share by which a scene
    // under them is covered), 0 with none.
    float miniSceneCoverLevel() const override;

    // Seconds of game time, one frame time per frame.
    double contentClock = 0.0;
    // While above 0 a tick is consumed without running.
    std::int32_t skipTickCount = 0;
    // Set when a pick-up delivers its item or a drag ends; cleared near the end of the tick.
    bool itemDelivered = false;

    // ---- Music ---------------------------------------------------------------------------------
    // One current music and at most one pending music, cross-faded in the tick. A music's own
    // volume is kept here; the sound is given that volume times the scene's music factor, so
    // the factor never compounds from tick to tick.
    // The music of a scene becoming the main scene ("#background_music" when it is a music;
    // none for no scene), faded over 0.5 s, or cross-faded over 3 s while the change fades out
    // toward the main scene's fade-to scene.
    void changeMusicForScene(VyScene* scene);
    // Asks for a change to the music (null: silence), the factor scaling its target: nothing
    // when it is the target already; a cross-fade still running is finished at once first.
    void crossFadeMusic(float factor, VySound* music, bool randomStart, float fadeInSeconds, float fadeOutSeconds,
                        bool crossFade);
    // The tick's music step: the voices' volumes and the ducking flag, then the fades.
    void tickMusic();
    // The active scene's music factor ("#e_music_factor", a close-up falling back to its
    // parent's), 0..1; a scene that is neither gameplay nor the main scene keeps the last one.
    float getMusicFactor();
    // The volume a music aims at: its option times the base factor, following the scene
    // change's progress when asked, ducked under a playing voice.
    float getMusicTargetVolume(VySound* music, bool followTransition);
    // Stops and releases the current and the pending music.
    void stopMusic();

    VySound* currentMusic = nullptr;
    VySound* pendingMusic = nullptr;
    // The music's own volumes, before the factor.
    float musicVolume = 0.0f;
    float pendingMusicVolume = 0.0f;
    bool musicFollowsTransition = false;
    bool musicChangePending = false;
    bool musicRandomStart = false;
    bool musicCrossFade = false;
    // Set once the pending music of a cross-fade has been started (and holds a reference).
    bool pendingMusicStarted = false;
    bool voicePlaying = false;
    float musicBaseFactor = 1.0f;
    float musicFadeInStep = 0.005f;
    float musicFadeOutStep = 0.005f;
    // The factor the last music step applied.
    float previousMusicFactor = 1.0f;

    // ---- Frame drawing -----------------------------------------------------------------------
    // Draws one frame: the main scene (during a cross-fade over its fade-to scene), the bottom
    // mini-scenes over their coloured backdrops, the HUD (unless "#no_hud"), the top
    // mini-scenes over black backdrops, the over-HUD and system-message scenes, then the
    // transition overlay (the transition scene, or black) while a fade runs.
    void draw();

    // ---- Input step ---------------------------------------------------------------------------
    // Turns the engine's input of this tick into the game's records: the pointer, the click
    // edge, the generic click, the drag, Escape, the hit tests of the active scene (a top-layer
    // popup first), the dummy click while busy, the over-click pressure and hover changes.
    void stepInput();
    // The drag of the pressed movable element; false when none is pressed.
    bool stepDrag();
    // Places a dragged element that has a move box where the pointer takes it (its eased
    // offsets, the active scene's camera view, clamped into the box by its move mode).
    void placeDraggedElement(ESceneElement* element);
    void stepOverClick();
    void handleEscape();
    void fireGenericClick();
    // The hover target of the last hit test, in priority order: look, pick, the clicked
    // element, use target, the goto and pro-active record, the move record; null when none.
    ESceneElement* getClickedElement() const;
    // The chain of input handlers, walked in the order they were added; not owned. A handler
    // is added once and must be removed before it goes.
    void addInputHandler(VyInputHandler* handler);
    void removeInputHandler(VyInputHandler* handler);
    VyInputHandler* inputHandlers = nullptr;
    // A press released within this many ticks without moving more than 10 pixels turns the
    // element ("on_rotate") instead of ending a drag.
    static constexpr int DRAG_HOLD_THRESHOLD_TICKS = 20;
    // Where stepInput reads the pointer in game units (the platform's pointer by default;
    // tests put their own here).
    using PointerReader = void (*)(float* x, float* y);
    PointerReader pointerReader = nullptr;

    // ---- Script globals ---------------------------------------------------------------------
    // Connects the engine to the scripts: the platform and option globals of the root script
    // (an option global's record is the game's option value itself, so a script assignment
    // changes the option), the root functions the engine calls later, the built-in functions
    // whose services exist, and the scenes' elements, pictures and variables the HUD, pointer
    // and hint steps read.
    void bindScriptGlobals();
    // Every localized text becomes the global "##<key>" and its key the global "##txt_<key>";
    // neither is saved.
    void defineTextVariables();

    // Root functions the engine calls when they have a body or a callback.
    enum RootFunction {
        ON_INVALID_USE,
        ON_GENERIC_DUMMY_USE,
        ON_GENERIC_RIGHT_CLICK,
        ON_UNTAKE_ELEMENT,
        ON_TAKE_INVENTORY_ITEM,
        ON_PICK_INVENTORY_ITEM,
        ON_PICKED_INVENTORY_ITEM,
        ON_INVENTORY_SCROLLING,
        ON_USE_INVENTORY,
        ON_DIARY_PICKED,
        ON_HOVER_INVENTORY_ITEM,
        ON_SCROLL_INVENTORY,
        ON_SCROLL_INVENTORY_BEGIN,
        ON_SCROLL_INVENTORY_END,
        ON_INVENTORY_SLIDEIN,
        ON_INVENTORY_SLIDEOUT,
        ON_FORCED_FULLSCREEN_MODE,
        ROOT_FUNCTION_COUNT
    };
    VyScriptFunction* rootFunctions[ROOT_FUNCTION_COUNT] = {};
    // Root variables kept for the tick, the HUD, the pointer and the hints.
    EValue* pausedValue = nullptr;
    EValue* pointerXValue = nullptr;
    EValue* pointerYValue = nullptr;
    EValue* transitionSceneValue = nullptr;
    EValue* inventoryIndexValue = nullptr;
    EValue* showHintValue = nullptr;
    EValue* mainSceneValue = nullptr;
    EValue* rootSceneValue = nullptr;
    EValue* inventorySceneValue = nullptr;
    EValue* profileIndexValue = nullptr;
    EValue* saveDisabledValue = nullptr;
    EValue* overrideInventoryAnimValue = nullptr;
    EValue* forceInventoryValue = nullptr;
    EValue* instantHintsCountValue = nullptr;
    EValue* currentTaskValue = nullptr;
    EValue* currentTaskElementValue = nullptr;
    // HUD scene variables of the hints.
    EValue* hintShownValue = nullptr;
    EValue* hintForGlitterValue = nullptr;
    EValue* hintElementValue = nullptr;
    EValue* hintElementItemValue = nullptr;
    EValue* hintGlitterElementValue = nullptr;
    // Pictures and elements of the system scenes.
    VyRenderable* whitePicture = nullptr;
    // The pointer tooltip's plate, then the item tooltip's: back, left, right.
    ESceneElement* tooltipPlates[2][3] = {};
    VyRenderable* pointersPicture = nullptr;
    static constexpr int POINTER_COUNT = 16;
    ESceneElement* pointerElements[POINTER_COUNT] = {};
    ESceneElement* pointerLightElements[POINTER_COUNT] = {};
    // The system cursors of "cursors/pointer_NN.cur" (owned; null where the file is missing).
    HCURSOR systemCursors[POINTER_COUNT] = {};
    ESceneElement* pickupBack = nullptr;
    ESceneElement* pickupFront = nullptr;
    ESceneElement* inventoryBackground = nullptr;
    ESceneElement* hudInventoryBackground = nullptr;
    ESceneElement* hudInventoryLeft = nullptr;
    ESceneElement* hudInventoryRight = nullptr;
    // The inventory bar's left and top, from "inventory_background" (0 without it).
    float inventoryBarLeft = 0.0f;
    float inventoryBarTop = 0.0f;
    // The HUD message the scripts asked for last ("msg" at the bottom, "msg_top" at the top),
    // with how many ticks it shows; the HUD message shows it.
    void showMessage(const char* text, int ticks, bool top);
    std::string messageShown;
    std::int32_t messageTicks = 0;
    bool messageOnTop = false;
    // Set while a block runs in which "msg" must show nothing (an unwanted dummy use).
    bool messagesSuppressed = false;
    // game.cfg "hud.msg.min_alpha" and the HUD message's elements.
    float messageMinAlpha = 0.0f;
    ESceneElement* messageBack = nullptr;
    ESceneElement* messageText = nullptr;
    ESceneElement* faceIcon = nullptr;
    static constexpr int JOURNAL_LINES = 10;
    ESceneElement* objectiveTitles[JOURNAL_LINES] = {};
    ESceneElement* objectiveTexts[JOURNAL_LINES] = {};
    ESceneElement* completedTitles[JOURNAL_LINES] = {};

    // When non-zero, the next frame runs exactly this many ticks (then it returns to 0).
    std::int32_t forcedTickCount = 0;

    void retainDraggedImage() override;
    void releaseDraggedImage() override;

    // XML save files go to the process's save writer (a save's files as one batch).
    void queueSaveFile(ZipData* record) override;
    void queueSaveBatch(std::vector<ZipData*>* records) override;
    // Waits until every file this content queued is written. False when a save file it queued
    // (of either form) failed to reach the disk since the last report (saveGame or this).
    bool waitForQueuedSaves();
    // Save files of this content whose write failed on the save writer's thread, counted up by
    // that thread and never down; the logic thread keeps how many it reported and showed.
    std::atomic<int> failedSaveWrites{0};
    int reportedSaveFailures = 0;
    int shownSaveFailures = 0;
    // True when save writes failed since the last time this was asked (each failure is
    // reported once, by saveGame or waitForQueuedSaves).
    bool takeSaveFailures();
    // Once a tick: a save write that failed since the last one puts one line on the HUD's
    // message, so that the player learns the game was not saved.
    void showSaveFailures();
    static constexpr const char* SAVE_FAILED_MESSAGE = "The game could not be saved.";
    static constexpr float SAVE_FAILED_SECONDS = 4.0f;

    // The script state of the tick (the current task, the passes, busy, the activity and
    // completed-task counts, the task-change and script-error flags) is the script host's.
    // The other activity flags, computed at the start of a tick from the previous tick's
    // counters like busy: blocked while something besides the scene change itself runs (scene
    // changes wait), tasks-running while tasks wait.
    bool blocked = false;
    bool tasksRunning = false;
    // The activity counters a tick gathers for the next one's flags, beside the activity
    // count: every piece of blocking work (scene changes, mini-scene transitions, pending
    // blocking closures, animations and fades with an end block, busy effects, the over-click
    // penalty, waiting commands) adds to the activity count; 1 for a scene change running at
    // the tick's start, tasks in state 4 and similar script waits, and pick-up flights in the
    // air.
    int sceneChangeCount = 0;
    int flightCount = 0;
    // The scene change: its state (0 none) and the transition progress 0..1 (0: the first
    // scene fades in).
    int transitionState = 0;
    float transitionFade = 0.0f;
    // ---- Hints and skip ------------------------------------------------------------------------
    // The hint button: the scenes' scripts run in a probe pass (the hint pass) from the active
    // scene outwards, through the scenes its elements open (open routes) and the places they
    // lead to (pending routes); what can be done where the player stands wins, then a task's
    // own hint, then the way to a place with work, then the task-state records of places that
    // are not loaded. The answer goes into the HUD scene's "#hint_..." variables.
    void requestHint();
    // The glitter hint: a random thing to sparkle in the active scene and what it opens (never
    // the one chosen last time when there is another).
    void requestGlitterHint();
    // Whether the location (the scene named by "##check_location_name", or the scene when a
    // result is given) still has work: 0 into the result (else "##location_tasks_state"), -1
    // when it has none.
    void checkLocationTasks(EValue* result, VyScene* scene);
    // The handlers of the hint pass offer an element (and the item to use on it). P is the
    // route's portal while a route is probed, else the element (0 and nothing when both are
    // missing). 2: P leads to another location or stands for one, and joins the route portals
    // (its location and destination with it); 1: P is a direct candidate (its item kept when
    // the element is in the active scene or the HUD), or an element of a closed scene whose
    // item is not yet picked, which is no candidate.
    int addHintCandidate(ESceneElement* element, VyInventoryItemBase* item);
    // The candidates of the last request: elements to act on here and the items to use on
    // them; tasks whose "on_hint" ran; portals toward work elsewhere with the locations where
    // the work is and the scenes the portals lead to (each list without duplicates, their first
    // entries belonging together); and how many portals the starting scene itself offered.
    EArray<ESceneElement*> hintCandidates{10};
    EArray<VyInventoryItemBase*> hintItems{10};
    EArray<VyScriptTask*> hintTasks{10};
    EArray<ESceneElement*> routePortals{10};
    EArray<VyScene*> routeLocations{10};
    EArray<VyScene*> routeDestinations{10};
    int routeCount = 0;
    // A way the hint search may follow: a portal element (or none) and the scene behind it.
    struct ScenePortal {
        ESceneElement* portal = nullptr;
        VyScene* scene = nullptr;
    };
    // The routes the handlers found: scenes an element opens (open), places an element leads
    // to (pending), scenes already probed in this walk (visited); records owned. The current
    // route is the one being probed, or none.
    EArray<ScenePortal*> openRoutes{10};
    EArray<ScenePortal*> pendingRoutes{10};
    EArray<ScenePortal*> visitedRoutes{10};
    ScenePortal* currentRoute = nullptr;
    // Set while the hint pass runs for the glitter hint.
    bool glitterPass = false;
    // The element the last glitter hint chose.
    ELiveRef<ESceneElement> lastGlitterElement;
    // The numbers the task-state record searches take, one per search.
    std::int32_t taskSearchCounter = 0;
    // Adds the route once (same portal and scene); false when it was there already.
    bool addRoute(EArray<ScenePortal*>& routes, ESceneElement* portal, VyScene* scene);
    bool hasVisitedRoute(VyScene* scene) const;
    // Deletes the route records of every list.
    void clearRoutes();
    // The steps of the search, each usable alone: the candidates of every route from the
    // active scene; the candidates of one scene (the scene kind's own, the hidden objects still
    // to find, else its script's probe run); the open routes walked from the scene after its
    // probe (true when a minigame or zoom zone with a skip was met); the deep hint's names.
    void collectHintCandidates();
    void collectSceneHintCandidates(VyScene* scene, bool glitter);
    bool exploreHintRoutes(VyScene* scene);
    void setDeepHint(const char* sceneName, const char* taskName);

    // ---- Picking and using ----------------------------------------------------------------------
    // Sends a picked thing on its way: mode 1 the element's item to its slot, 3 the journal
    // page, 4 the carried item back to its slot; the signal fires when it arrives. The flight
    // itself comes with the HUD: until then the item lands at once, as at the end of a flight.
    void sendPickedItem(int mode, ESceneElement* element, VyInventoryItemBase* item, VyScriptSignal* signal);
    // After the script passes: a click with a carried item or element that hit no use target
    // puts it back (the item flies back to its slot) and calls "on_invalid_use".
    void handleMissedUse();
    // Set by a handler that took this tick's use (ran the use block or a dummy use).
    bool useHandled = false;
    // The item usable on the hovered element-use target, remembered by its "on_use" row.
    VyInventoryItemBase* itemUsableHere = nullptr;

    // ---- Profiles and game-state saves -------------------------------------------------------
    // The ten profile slots and the profile list (made by the constructor; slot 0 stands for
    // "no profile selected" and holds the variables scripts reach meanwhile).
    std::unique_ptr<VyProfileList> profiles;
    // Where the content's profile files live: the state folder, or its folder "CE" for a
    // collector's edition; empty when the game has no state folder (nothing is read or saved).
    std::string profileFolder() const;
    // Binds the slot names to their root globals and reads the profile list (the content's
    // start, before "on_startup").
    void initProfileList();
    bool loadProfileList();
    bool saveProfileList();
    // The list and game-state bodies, written or read (the stream or archive says which).
    bool serializeProfileListBinary(VySaveStream* stream);
    bool serializeProfileListXml(VySaveArchive* archive);
    bool serializeGameStateBinary(VySaveStream* stream);
    bool serializeGameStateXml(VySaveArchive* archive);
    // Saves the current profile's game state of this content; true when a save was made and
    // handed to the save writer (whose thread writes both forms), false when none was made or
    // when a binary save queued earlier failed to write since the last report. Unforced, it
    // waits for a quiet moment.
    bool saveGame(bool forced);
    // Reads a game state into this content. A profile's own save that fails to read is put
    // aside and its backup (else an interrupted save's body) put in its place, to be read by a
    // content started again; any other file (a quick save) is only read. A missing profile save
    // with nothing to put in its place is a new game (true).
    bool loadGame(const char* path, bool profileSave);
    // The path of the current profile's game state of the named content ("" without a
    // profile name or a save folder): "<folder>/profile_<profile>_<content>" with ".sav" in the
    // binary form.
    std::string gameStatePath(const char* profileName, const char* content) const;
    // The current profile's copy of the task document, "<state folder>/<CE or SE>/profile_
    // <profile>_<content>/tasks_data.sav" ("" without a named current profile).
    std::string profileTaskDataPath();
    // Removes the named profile's copy of the task document of the named content.
    void removeProfileTaskData(const char* profileName, const char* content);
    // Removes a saved game in either form: the binary save at "<base>.sav" with its backup and
    // an interrupted save's body, the XML save folder <base> with its generations, and, with a
    // content name, the profile's copy of the task document of that content; after the saves
    // still queued are written. The ways back go before the save itself in each form, so that
    // a process stopped at any step leaves the save whole, or nothing a load can take. False
    // (logged) when a file or folder of the save is still there (a folder that takes no
    // changes): the save may be partly removed, never torn.
    bool removeSavedGame(const std::string& base, const char* profileName, const char* content);
    // Nothing blocks an unforced save (the scene change, mini-scenes, flights, scripts,
    // "##save_disabled").
    bool isSaveAllowed();
    // The autosave after "complete" (lazy loading), once per tick.
    void updateAutosave();
    // Removes the slot's saves of every content and clears it / and moves the later slots down;
    // the profile list is written. False for a slot outside 1..10, when a save could not be
    // removed (the slot then keeps its profile: a profile made later under that name would
    // take the save that stayed), or when the list could not be written.
    bool resetProfile(int slot);
    bool deleteProfile(int slot);
    // The removing part of both: the saves of the slot's profile of every content; false when
    // one stays.
    bool removeProfileSaves(VyProfile* profile);
    // Makes the slot current and binds every scene's "#&" words to its variables.
    bool selectProfile(int slot);
    void bindProfileVariables();
    void addProfileVariableBinding(VyScene* scene, EInternedString name, EValue* slot) override;
    // The built-in functions of the profiles and saves, registered in the root script.
    void installProfileBuiltIns();

    // The autosave request of the changed scenes (lazy loading).
    bool autosavePending = false;
    // Lists every scene marked changed (each once) and raises the autosave request.
    void queueChangedScenes();

    // ---- Data files and the task document ------------------------------------------------
    // The data files the content needs, appended to the list: every scene's, in list order;
    // then, in the XML save form, "data/<type name>/tasks_data.xml" (interned) when it exists
    // under the data folder.
    virtual void collectDataFiles(std::vector<std::string>* list);
    // The task-state records of the scenes (root "Content" until a document is read).
    std::unique_ptr<VyTaskDataDocument> taskDocument;
    // The last step of the start in the XML save form, and again when a profile's game is
    // loaded: the current profile's task document ("tasks_data.sav" of its edition folder) is
    // read, failing that the content's shipped "data/<folder>/tasks_data.xml", and every
    // gameplay scene takes its task-state records from it. False, and no scene touched, when
    // neither can be read.
    bool loadTaskDocument();

    // ---- Scene-change camera, clean-up and lazy trees -----------------------------------------
    // During the fade-out, the main scene's camera zooms toward the element that started the
    // change: from zoom 1 at full brightness to game.cfg "scenes.transition.camera_zoom" (2;
    // "scenes.transition_ho.camera_zoom" or "scenes.transition_mg.camera_zoom" instead for a
    // hidden-object or minigame target, when above 0) at black, its centre moving from the
    // screen centre to the element's "cx", "cy" but kept where the zoomed scene still covers the
    // screen; with "camera_bounce" the camera also shakes, unless the element's "block_bounce"
    // is a non-zero number. Nothing without a main scene, a source element or a zoom above 0.
    void zoomToSourceElement();
    // What must not outlive the scene that started it: every running particle instance goes
    // back to the pools and every looping sound stops.
    void releaseTransientEffects();
    // The trees the elements of the scene lead to by their portals are loaded (lazy loading);
    // with skipMarked, not those marked for unloading.
    void loadPortalTrees(VyScene* scene, bool skipMarked);
    // The lazy trees of the content as a new main scene asks for them (lazy loading, a root
    // gameplay scene that is not a cutscene): the scenes the unload helper names for it are
    // marked for unloading (not under single-scene), its tree is loaded, then every lazy scene
    // of another tree is unloaded when it is marked for unloading or single-scene is on, else
    // loaded when it is marked for loading.
    void settleLazyTrees(VyScene* scene);
    // Forgets every element of the scene and of the scenes below it that the content's lists
    // still hold (drop targets, hint candidates, routes, mini-scene sources, inventory targets)
    // and gives back the carried element's picture: called before the scene's tree unloads. The
    // single element slots need no forgetting: they read empty once their element has ended.
    void forgetElementsOfTree(VyScene* scene);

private:
    // ---- Steps of the hint search ------------------------------------------------------------
    // The scene's script runs its top-level list once in the hint pass (glitter: the glitter
    // pass); the task the caller's script was in stays current afterwards.
    void runHintProbe(VyScene* scene, bool glitter);
    // Empties the candidate lists.
    void clearHintCandidates();
    // Walks the routes: each one taken is visited once (a route to a scene already probed in
    // this walk is dropped), probed, and checked for a skip. Pending routes only while no
    // direct candidate exists (and not at all without pending); swap: take the last route into
    // the first place (else first in, first out). True when a skippable scene was met.
    bool walkHintRoutes(bool glitter, bool pending, bool swap);
    // A minigame or zoom zone other than the active scene that offers a skip counts as work:
    // its first element is offered. True when it did.
    bool offerSkippableScene(VyScene* scene, bool plusScenesToo);
    // The route to a scene the hints always look into, or a plus item's close-up that is ready.
    void queueHintScene(VyScene* scene);
    bool plusSceneReady(VyScene* scene);
    // The plus scenes to look into, as the collection and the location check queue them.
    void queueReadyPlusScenes();
    // Writes the chosen element hint: the panning test, else the element with its screen
    // position and target; a route when it still is one.
    void writeElementHint(ESceneElement* hint, VyInventoryItemBase* item, bool route);
    // The pan element toward the hinted element in a panning scene, when there is one to
    // press; the HUD variables then name it.
    bool writePanningHint(ESceneElement* hint, bool route);
    // The answer from the task-state records when nothing in loaded scenes has work.
    void writeRecordHint();
    // Configurations the content read itself (no resource manager), and those it retained.
    std::vector<std::unique_ptr<VyConfiguration>> m_ownConfigurations;
    std::vector<VyConfiguration*> m_retainedConfigurations;
    void releaseConfigurations();
    // Releases one configuration retainConfiguration gave.
    void dropConfiguration(VyConfiguration* configuration);
    void destroySystemCursors();
    // Cleared while gotoScene runs.
    bool m_gotoAllowed = true;
    // Set when the fade-to scene's own "e_fun_fade_to_scene" left a music change pending: the
    // switch then keeps that music instead of changing to the scene's (cleared by the switch).
    bool m_fadeToMusicStarted = false;
    // The transition scene's countdowns: before the switch (-1: not started), and during a
    // content-change fade with its starting value.
    std::int32_t m_switchCountdown = -1;
    std::int32_t m_contentFadeCountdown = 0;
    std::int32_t m_contentFadeTotal = 0;
    // The bits of the scene times last said in the log ("#open_time", "#close_time",
    // "#transition_scene_time"), so that each is said once until it holds another value.
    std::uint32_t m_reportedSceneTimes[3] = {};
    void stepSceneFadeOut();
    void stepContentChangeFade();
    // False while the switch waits for the transition scene.
    bool switchScene();
    void stepMiniScene(EMiniSceneInfo* record);
    void readGeneratedSceneList(VyConfiguration* list);
    void loadScenes();
    void linkScripts();
    void activateSystemScenes();
    // Inside tick(), and the work waiting for its end.
    bool m_ticking = false;
    std::vector<std::function<void()>> m_afterTick;
};
