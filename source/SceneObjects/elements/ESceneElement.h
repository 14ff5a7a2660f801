// A scene element: one named object of a scene (a picture or frame animation, a text or an
// invisible hot spot). Scenes take elements from their element pool, tick, hit-test and draw
// them; scripts reach an element through its "$" value and read or write its values by key.
//
// Most script-visible state is held as embedded value records, so getProperty can hand out
// the record itself and the script engine reads and writes it in place; a write takes effect
// at the element's next refresh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "source/SceneObjects/elements/VyTransform.h"
#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/ELiveObjects.h"
#include "source/core/base/EPropertiesArray.h"
#include "source/core/base/EValue.h"
#include "source/save/VyArchivedObject.h"

class EAnimateTexture;
class EWiggler;
class VyEditText;
class ESceneElement;
class VyParticleSystem;
class VyParticleSystemInstance;
class VyRenderable;
class VyPicturePrefetch;
class VyScene;
struct VySceneElementHoInfo;
class VySaveArchive;
class VySaveSerializer;
class VySaveStream;
class VySound;
class VyVideo;
class VyEffect;
class VyShader;
class SpineAnimation;
struct VyScriptClosure;
struct VyScriptSignal;

// The longest "%s_%s" key made of a scene name and an element name (generated scripts,
// tooltip keys), and the shorter limits some rules use; a longer key is cut.
constexpr int ELEMENT_KEY_LENGTH = 259;
constexpr int ELEMENT_SHORT_KEY_LENGTH = 63;
constexpr int ELEMENT_GAME_KEY_LENGTH = 99;
// The longest inventory element name that is looked up as an item.
constexpr int ELEMENT_INVENTORY_NAME_LENGTH = 63;
// Hit shapes: polygons per element and points per polygon.
constexpr int ELEMENT_HIT_POLYGON_LIMIT = 100;
constexpr int ELEMENT_HIT_POINT_LIMIT = 100;
// Mesh-warp grid limit per direction.
constexpr int ELEMENT_MESH_LIMIT = 10;
// How far ancestor walks go before they give up (a parent chain that loops).
constexpr int ELEMENT_ANCESTOR_LIMIT = 256;
class ESceneElement;
// True when candidate is the element or one of its ancestors (a looping chain ends the walk).
bool isSelfOrAncestor(const ESceneElement* candidate, const ESceneElement* element);
// The pointer index of an element without its own pointer shape.
constexpr std::uint8_t ELEMENT_NO_POINTER = 255;

// The nine placement flags, all set at init and replaced by the scene file's flags record.
enum EPlacementFlag {
    PLACE_X_RELATIVE = 0,  // x relative to the parent's position
    PLACE_Y_RELATIVE = 1,  // y relative to the parent's position
    PLACE_ADD_DEPTH = 2,   // the parent's depth is added
    PLACE_UNUSED_3 = 3,
    PLACE_ANGLE = 4,  // the parent's angle is added
    PLACE_UNUSED_5 = 5,
    PLACE_SCALE_X = 6,  // the parent's x scale multiplies
    PLACE_SCALE_Y = 7,  // the parent's y scale multiplies
    PLACE_UNUSED_8 = 8,
    PLACE_FLAG_COUNT = 9
};

// One convex hit polygon: x, y pairs relative to the element's position. The storage belongs
// to whoever made it (the scene's pools) and must hold count + 1 points: set-up stores the
// first point once more after the last. Copies of an element share the same storage.
struct ESceneElementHotspot {
    float* points = nullptr;
    std::int32_t count = 0;
};

// A frame event of an element: its signal fires when the element's frame clock reaches the
// frame (modulo the track length).
struct EScriptEvent {
    std::int32_t frame = 0;
    // May be another scene's signal, which goes with that scene's script (an unload or a
    // restart): it then reads as none and the event fires nothing.
    ELiveRef<VyScriptSignal> signal;
};

// The camera state the hit test maps a screen point through. A null view stands for a camera
// without its view flag, zoom 1, no pan and no turn.
struct VyHitView {
    bool viewFlag = false;
    // Without the view flag.
    float panX = 0.0f;
    float panY = 0.0f;
    float angle = 0.0f;
    float zoomX = 1.0f;
    float zoomY = 1.0f;
    // With the view flag: a visible "CAMERA" element, or else the view position and zoom.
    const ESceneElement* cameraElement = nullptr;
    float viewX = 0.0f;
    float viewY = 0.0f;
    float zoom = 1.0f;
};

// What an element tells a hidden-object scene while its object is carried and found: picked
// up, put back, dropped on its use target, found.
enum EHiddenObjectEvent { HO_EVENT_PICK, HO_EVENT_DROP, HO_EVENT_USE, HO_EVENT_COLLECT };

// An element's name and file in a record name, each the first piece followed by the second
// (empty unless the record name's parts had to be rejoined); views into the record name.
struct ESceneRecordNameParts {
    std::string_view name[2];
    std::string_view file[2];
};

// A draw operation a scene installs on an element instead of its picture (minigame boards).
using ESceneElementCustomDraw = void (*)(VyScene* scene);

// The element's plain state. Every member copies byte for byte, so a new element takes all of
// its defaults in one block copy from a default-made instance instead of member by member
// (the scene's pool makes elements by the hundred). The members that own lists are
// ESceneElement's own.
struct ESceneElementFields {
protected:
    // A number value: the defaults of the value members below.
    static constexpr EValue numberValue(float number) {
        EValue value;
        value.setNumber(number);
        return value;
    }
    static constexpr VyTransform resetTransform() {
        VyTransform placed;
        placed.reset();
        return placed;
    }

public:
    // --- What saves write and read, and the scene's update order ---
    // The fields an element's save walks (both forms, in ESceneElementSaves.cpp), kept together
    // at the front of the element, beside the virtual table pointer the save's call goes
    // through: a save or load meets thousands of elements cold, and each one then costs a few
    // cache lines instead of one per scattered field. A field added to the save belongs here;
    // textColorBValue ends the group (the save's prefetch asks for the lines up to it).

    // What the scene's update order is built from, side by side in one cache line: the order is
    // built after the whole file, when a large scene's elements have long left the caches.
    EInternedString name = nullptr;
    ESceneElement* parent = nullptr;
    // The parent's name from the scene file, resolved after loading.
    EInternedString parentName = nullptr;
    // Placed in the scene's update order yet.
    bool ordered = false;
    // Children of an element with this flag have their offsets and angles mirrored.
    bool parentYUp = false;
    bool changed = false;

protected:
    // Set by init and copyFrom: the values may differ from their defaults since.
    bool initialised = false;

public:
    // Set when a script command touches the element and when its state is written or read.
    bool savedState = false;
    bool visible = true;           // "_IsVisible"
    bool isAnimating = false;      // "_IsAnimateActive"
    bool animateIsEffect = false;  // "_AnimateIsEffect"
    bool forcedPosition = false;
    bool forcedZ = false;
    bool forcedRgba = false;
    bool forcedRgb = false;
    bool forcedAngle = false;
    // Interaction flags ("_IsLookable" .. "_IsSlidable").
    std::uint8_t isLookable = 0;
    // Set once "pick" sent the element's item to the inventory ("_IsPickable"): saved with the
    // other flags, so a loaded game does not send the item a second time.
    std::uint8_t isPickable = 0;
    std::uint8_t isTakeable = 0;
    std::uint8_t isMovable = 0;
    std::uint8_t isRotatable = 0;
    std::uint8_t isClickable = 0;
    std::uint8_t isSlidable = 0;
    std::uint8_t isGotoable = 0;                     // "_IsGotoable"
    std::uint8_t movingType = 0;                     // "_MovingType"
    std::uint8_t pointerIndex = ELEMENT_NO_POINTER;  // "_PointerIndex"
    // Frame animation (ticks).
    float frameTime = 0.0f;
    std::int32_t frameFrom = 0;
    std::int32_t frameTo = 0;
    float frameSpeed = 1.0f;
    // Forced values, applied at the next transform update (the scales are with the others).
    float forcedX = 0.0f;
    float forcedY = 0.0f;
    float forcedZValue = 0.0f;
    float forcedRed = 0.0f;
    float forcedGreen = 0.0f;
    float forcedBlue = 0.0f;
    float forcedAlpha = 0.0f;
    float forcedAngleValue = 0.0f;
    float customAlpha = 1.0f;                // "_CustomAlpha"
    float hoverVolume = 0.0f;                // "_HoverVolume"
    ESceneElement* forcedBounder = nullptr;  // "_ForcedBounder"
    // The running particle emitter (a record of the content's pools, given back when it dies or
    // the scene unloads); the one fading out is with the other particle members.
    VyParticleSystemInstance* particleInstance = nullptr;
    // The element whose picture this one shows (resources stay with that element). It may be
    // of another scene, whose pictures go when that scene unloads: the slot reads none once the
    // element has ended, and the borrowed picture is dropped then (restoreOwnPicture).
    ELiveRef<ESceneElement> imageElement;
    VySound* hoverSound = nullptr;
    // A save leaves out elements whose value is a non-zero number.
    EValue noSerializeValue = numberValue(0.0f);
    EValue activeValue = numberValue(1.0f);
    EValue proActiveValue = numberValue(0.0f);
    EValue noHintValue = numberValue(0.0f);
    EValue textValue = numberValue(0.0f);
    EValue textKeyValue;
    EValue textColorRValue = numberValue(1.0f);
    EValue textColorGValue = numberValue(1.0f);
    EValue textColorBValue = numberValue(1.0f);

    // --- Identity ---
    VyScene* scene = nullptr;
    EValue sceneValue;
    // The value of the element's "$" variable (kind element, this element).
    EValue selfValue;
    EValue nameValue;

    EInternedString file = nullptr;
    EValue parentValue;

    // --- Picture ---
    VyRenderable* picture = nullptr;
    // Kept while another element's picture replaces this one's.
    VyRenderable* previousPicture = nullptr;

    // --- What the scene file sets on most elements ---
    // Side by side, so that a load writes few cache lines of an element besides those its
    // construction wrote (the pool constructs elements a block at a time, ahead of the load).
    // Base size.
    float baseWidth = 0.0f;
    float baseHeight = 0.0f;
    // Hit polygons.
    ESceneElementHotspot* hotspots = nullptr;
    std::int32_t hotspotCount = 0;
    // The largest key frame of the element's tracks.
    std::int32_t trackLength = 0;
    std::uint8_t placementFlags[PLACE_FLAG_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Rebuilt by every transform update but for its pivots, which the file gives.
    VyTransform transform = resetTransform();
    // The values the file's tracks animate.
    EValue xValue;
    EValue yValue;
    EValue zValue = numberValue(0.0f);
    EValue offsetZValue = numberValue(0.0f);
    EValue sxValue = numberValue(1.0f);
    EValue syValue = numberValue(1.0f);
    EValue angleValue = numberValue(0.0f);
    EValue aValue = numberValue(1.0f);
    EValue rValue = numberValue(1.0f);
    EValue gValue = numberValue(1.0f);
    EValue bValue = numberValue(1.0f);
    // No key: the scene file's 'E' track animates it.
    EValue runValue = numberValue(0.0f);
    EValue alphaValue = numberValue(1.0f);

    // --- Picture state ---
    bool inUntangleScene = false;
    float hoverLevel = 0.0f;
    bool resourcesAcquired = false;
    bool parallaxOn = false;

    // --- Parallax ---
    float parallaxFactor = 0.0f;
    float parallaxSmoothing = 0.0f;
    float parallaxSmoothX = 0.0f;
    float parallaxSmoothY = 0.0f;
    std::int32_t parallaxXEnabled = 0;
    std::int32_t parallaxYEnabled = 0;

    // --- Tiles (both 0: one quad); a scene file gives at most MAX_TILE_COUNT a side ---
    static constexpr std::int32_t MAX_TILE_COUNT = 256;
    std::int32_t tileCountX = 0;
    std::int32_t tileCountY = 0;
    EValue disableWigglerValue = numberValue(0.0f);
    // The sway motion ("D" record) and the animated texture ("a" record), owned.
    EWiggler* wiggler = nullptr;
    EAnimateTexture* animateTexture = nullptr;

    // --- Mesh-warp settings ---
    std::int32_t meshColumns = 0;
    float meshColumnSpeed = 0.0f;
    float meshColumnAmplitude = 0.0f;
    std::int32_t meshRows = 0;
    float meshRowSpeed = 0.0f;
    float meshRowAmplitude = 0.0f;
    std::uint8_t meshShadingMode = 0;
    // Blue, green and red bytes from the low byte up.
    std::int32_t meshShadeColour = 0;

    EValue flipXValue = numberValue(0.0f);
    EValue flipYValue = numberValue(0.0f);
    EValue ignoreCameraValue = numberValue(0.0f);

    // --- Hit shape (the polygons are above) ---
    // One bit per mask pixel, rows from the top, each byte's most significant bit first
    // (owned).
    std::uint8_t* hitMaskBits = nullptr;
    std::int32_t hitMaskWidth = 0;
    std::int32_t hitMaskHeight = 0;

    // --- Animation flags ---
    bool isParticleElement = false;
    bool fadeIn = false;
    bool fadeNonBlocking = false;

    // Name rules.
    bool isHud = false;
    bool isHoHud = false;
    bool isJournal = false;
    bool isEditFieldName = false;
    // The text-entry field of a "KUIEdit_" element (owned), or none.
    VyEditText* editField = nullptr;
    // A closure waits for the end of the current animation.
    bool afterAnimate = false;
    bool afterAnimateNonBlocking = false;
    bool portalBack = false;

    // --- Values ---
    EValue hoTextXValue;
    EValue hoTextYValue;

    // --- Frame animation (ticks) ---
    VyScriptClosure* framesDoneClosure = nullptr;  // owned
    EValue currentFrameValue = numberValue(0.0f);
    VyScriptClosure* afterAnimateClosure = nullptr;  // owned

    // --- Forced scales, applied at the next transform update ---
    bool forcedScaleXOn = false;
    bool forcedScaleYOn = false;
    float forcedScaleX = 0.0f;
    float forcedScaleY = 0.0f;

    // --- Crop ranges: runs of two values from the scene's value pool, null until first read ---
    EValue* cropX = nullptr;
    EValue* cropY = nullptr;
    // Hit-polygon centroid, relative to the element.
    float centroidX = 0.0f;
    float centroidY = 0.0f;
    // Placement recorded on the scene's first tick.
    float firstTickX = 0.0f;
    float firstTickY = 0.0f;
    float firstTickAngle = 0.0f;

    EValue cxValue = numberValue(0.0f);
    EValue cyValue = numberValue(0.0f);
    float depth = 0.0f;

    // --- Fade (ticks) ---
    std::int32_t fadeTotal = 0;
    std::int32_t fadeCurrent = 0;
    VyScriptClosure* fadeClosure = nullptr;  // owned
    bool fadeStarted = false;
    // Multiplies the drawn alpha at every refresh ("blend").
    float blendFactor = 1.0f;

    // --- Particles ---
    // A ".particles" element's description (a resource of the manager, retained while the
    // element's resources are acquired).
    VyParticleSystem* particleSystem = nullptr;
    // The emitter fading out after "particles" replaced the running one (particleInstance).
    VyParticleSystemInstance* secondParticleInstance = nullptr;
    // What the fading instance's alpha factor loses per tick.
    float secondInstanceFadePerTick = 0.0f;

    // --- Video ---
    // The clip the element shows (a scene file's ".ogv" element), found by path through the
    // resource manager; shared, not owned.
    VyVideo* video = nullptr;
    // Set when the scene paused the playing video (its scene stopped being the active one);
    // the scene resumes exactly those.
    bool videoPausedByScene = false;
    // Set once the scene heard "video_finished" for the clip's end; cleared when it plays on.
    bool videoFinishReported = false;

    // --- Hover sound (the sound and its volume are saved) ---
    float hoverTargetLevel = 0.0f;
    float hoverSoundLevel = 0.0f;

    // --- Text ---
    std::int32_t fontId = 0;
    EValue highlightValue = numberValue(0.0f);
    std::uint8_t textAlongQuad = 0;
    std::uint8_t textNotDrawn = 0;
    std::uint8_t textCentredBlock = 0;
    std::uint8_t textAlignment = 0;
    std::uint8_t textOutline = 0;
    std::uint8_t textFlag6 = 0;
    std::int32_t outlineThickness = 0;
    // Extra advance after every character, passed to the font.
    float characterSpacing = 0.0f;
    bool fontRetained = false;
    EValue textHoverForceValue = numberValue(0.0f);
    EValue vspaceValue;
    EValue charsCountValue = numberValue(-1.0f);
    EValue charsSpeedValue = numberValue(0.0f);
    EValue charsTrailingValue;
    EValue textOffsetXValue = numberValue(0.0f);
    EValue textOffsetYValue = numberValue(0.0f);
    bool scaledText = false;
    // Interned tooltip key of "iz_" elements.
    EInternedString tooltipKey = nullptr;
    // The tooltip text a script gave the element ("set_tooltip"), null until then.
    EInternedString tooltipText = nullptr;

    EValue tooltipActiveValue = numberValue(1.0f);

    // --- Targets found by the name rules ---
    VyScene* portalScene = nullptr;
    VyScene* hoScene = nullptr;
    VyScene* zoomScene = nullptr;

    EValue inventoryValue;
    EValue indexValue = numberValue(0.0f);
    EValue indexJValue = numberValue(0.0f);

    ESceneElementCustomDraw customDraw = nullptr;
    // The timed effect that draws the element (its drawer), or null.
    VyEffect* currentEffect = nullptr;
    // Depth of walks of the effect list in progress.
    std::int32_t effectWalkDepth = 0;
    // The element whose quad clips this one (stencil), or null.
    ESceneElement* cropElement = nullptr;
    // The pixel shader the element draws through (".shader" elements; owned), or null.
    VyShader* shader = nullptr;
    // The skeletal animation the element shows (".spine" elements and "sp_load"; owned), or
    // null, and whether it loaded: then acquiring only retakes its page textures.
    SpineAnimation* skeleton = nullptr;
    bool skeletonLoaded = false;
    // Cached custom property "animate_frames" (looked up on first use).
    ENamedValue* animateFramesProperty = nullptr;
    bool animateFramesLookedUp = false;

    // --- What the scene keeps on its elements ---
    // Masking: the element whose picture masks this one, and whether this element is such a
    // mask source.
    ESceneElement* maskElement = nullptr;
    bool maskSource = false;
    // The element that carries the elements drawn without the camera ("CAMERA_IGNORE").
    bool cameraIgnoreMark = false;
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
    std::uint8_t cursorChoice = ELEMENT_NO_POINTER;
    // Clickable whatever the script marks.
    bool alwaysClickable = false;
    // Where a drag may take the element ("on_move"): the box element that bounds it, and the
    // move mode (0 both axes clamped, 1 only x, 2 free with the scene's "pre_process_move",
    // 3 only y). It may be another scene's element, which can end before the next pass marks the
    // handler again.
    ELiveRef<ESceneElement> moveBox;
    std::int32_t moveMode = 0;
    // The element this one is used on: the element of the last "on_use" handler that named
    // this one (set in every pass, with the use mark).
    ESceneElement* useLink = nullptr;
    // A hint target that a scene kind supplies itself (a mahjong board marks a free pair): the
    // hint shows it together with its companion element.
    bool hintTarget = false;
    ESceneElement* hintCompanion = nullptr;

    // --- Hidden-object state ---
    // From the scene's pool (hidden-object elements only), else null.
    VySceneElementHoInfo* hoInfo = nullptr;
    // A copy of another scene's element (VyScene::cloneElement) shows that scene's picture and
    // keeps its hidden-object record and links to its elements: the scene they come from, or
    // null when they are the element's own scene's. That scene's unload takes them back
    // (dropLenderShares; the links go as every element's do, VySceneManager::forgetLinksInto).
    VyScene* lenderScene = nullptr;
    // The found animation's element's "z" before it was brought to the front.
    float storedZ = 0.0f;
};

class ESceneElement : public ESceneElementFields, public VyArchivedObject {
public:
    // Empty lists, null pointers, the placement reset, and every value and setting at the
    // default init gives it (but those that depend on the scene, the name or the screen).
    ESceneElement();
    // Empty lists, then copyFrom of the source.
    ESceneElement(const ESceneElement& source);
    ESceneElement& operator=(const ESceneElement&) = delete;
    // Frees what the element owns (closures, frame events, hit-mask bits).
    virtual ~ESceneElement();

    // --- Virtual operations ---
    // Per-tick update: busy counting, fade, frame position.
    virtual void tick();
    // draw with the alpha, acquiring off, overlay off.
    virtual void drawPlain(float alpha);
    virtual float getDepth() const { return depth; }
    // The record name is the element's name, optionally ":" and a file (see the .cpp); every
    // value gets its default and the changed flag is set. The constructor gave the defaults
    // already: only an element initialised or copied before is given them again.
    virtual void init(VyScene* owner, const char* recordName);
    // init with the record name already split into the element's name and file, interned.
    void initNamed(VyScene* owner, EInternedString elementName, EInternedString fileName);
    // The element's name and file in a record name (see the .cpp).
    static void splitRecordName(const char* recordName, std::string* elementName, std::string* fileName);
    // The same as pieces of the record name itself.
    static ESceneRecordNameParts recordNameParts(std::string_view recordName);
    // The value record of a built-in key (an interned name; the engine enters the built-in
    // names first), or null. Marks the element and its ancestors changed first.
    virtual EValue* getProperty(EInternedString key);
    virtual void acquireResources();
    virtual void releaseResources();
    // Names to a prefetch the picture textures acquireResources would take, in its order.
    void prefetchResources(VyPicturePrefetch& prefetch);
    // Draws one quad of the picture: corners top-left, top-right, bottom-right, bottom-left
    // (x, y pairs), rect the texture rectangle u0, v0, u1, v1.
    virtual void drawQuad(VyRenderable* image, float alpha, const float corners[8], const float rect[4]);
    virtual void draw(float alpha, bool acquireIfNeeded, bool noOverlay);
    virtual void stopHoverSound() { hoverTargetLevel = 0.0f; }
    // Hover level, typing progress, transform, parallax, alpha.
    virtual void refresh();
    virtual void updateHoverSound();
    virtual void updateTransform();
    // Passes the placement to a visible skeleton with its textures and applies it (no time).
    virtual void updateSkeleton();
    // The placement, scale, turn, flips and forced colour handed to the skeleton each tick.
    void placeSkeleton();
    // Gives back the skeleton's textures when it holds them, then deletes it.
    void deleteSkeleton();
    virtual bool reservedHook() { return false; }
    virtual void collectDataFiles() {}

    // --- Saves ---
    // The element's state in a binary save, written or read (the stream says which). False as
    // soon as a record fails; true for streams older than the element payload.
    virtual bool serializeBinary(VySaveStream* stream);
    // The same under the element's node of an XML save, with its custom properties; always true.
    bool serializeXml(VySaveArchive* archive) override;
    EInternedString archivedName() const override { return name; }
    // The fields both forms hold, in their order, through one serializer: the stream's or the
    // archive's (VySaveSerializer), taken as itself so that the stream's records are made in
    // line.
    template <typename Serializer>
    bool serializeState(Serializer& out);
    // The particle emitter a save records: the owner element of the element's first particle
    // instance, and the restart a read asks for when it names one.
    ESceneElement* savedEmitterOwner() const;
    void restartSavedEmitter(ESceneElement* owner);
    // A playing frame animation read from a save held to one the frame player ends: its speed, its
    // positions and its time (one log line when any is held).
    void holdSavedFrames();
    // Asks the cache for the lines a binary read of the element's state stores into, so that a
    // reader that knows which element comes next overlaps their misses with its current work.
    void prefetchSavedState() const;
    // Asks for the records of the element's custom properties (their list must be cached
    // already: a reader calls this a while after prefetchSavedState).
    void prefetchCustomProperties() const;

    // --- Set-up ---
    void copyFrom(const ESceneElement& source);
    // Gives back a picture shown from another element: the element shows its own picture again
    // (the one kept while it showed the other's) and names no picture source. The borrowed
    // picture is not read: it may already be gone.
    void restoreOwnPicture();
    // restoreOwnPicture when the element whose picture this one shows has ended.
    void forgetEndedImageSource();
    // Lets go of what a copy of another scene's element shares with that scene (lenderScene),
    // which is unloading: its pictures (their textures given back first when texturesHeld,
    // as the element's own release would), the animated texture that plays them and the
    // hidden-object record. The copy is left showing no picture; its hit polygons and crop
    // ranges are its own already.
    void dropLenderShares(bool texturesHeld);
    // The named custom value (the name is interned), added cleared when asked; or null.
    ENamedValue* findCustomProperty(const char* propertyName, bool add);
    void setUpAfterLoad();
    void generateScripts();
    // Sets the changed flag of the element and of every ancestor.
    void markChanged();
    // Sets the scene camera's flag that elements drawn without the camera exist.
    void requestCameraIgnore();
    // Puts hit polygons of four or more points in angle order around their centroid.
    void orderHitPolygons();

    // --- Frames and fades ---
    void stepFrames();
    // The tick of the first and second particle instances.
    void updateParticles();
    // Draws the particles: the fading instance first, then the running one.
    void drawParticles(float alpha);
    void playFrames(int from, int to, float speed, bool asEffect, VyScriptClosure* closure);
    // Selects an animation of a frame-list picture by index (number) or name (text).
    bool setSpriteAnimation(const EValue* value);
    void startFade(bool show, int ticks, bool nonBlocking, VyScriptClosure* closure);
    void finishFade();

    // --- Carrying on the pointer ---
    // Fades out, puts back the element carried before, becomes the carried element and keeps
    // its picture's texture referenced meanwhile.
    void takeToPointer();
    // Drops the texture reference, tells the content's drop function, stops being carried and
    // fades in.
    void releaseFromPointer();
    // Runs the "on_end_move" handlers of the scene script's task and action blocks whose
    // current task's element is this element (the content's moved element meanwhile).
    void runEndMoveHandlers();
    // A click on a hidden-object item: only an item whose list entry is shown. Without a use
    // target it is collected; with one it goes onto the pointer (pick event).
    void pickUp();
    // Finds the hidden-object item, or, when its use target is visible, ends the carrying
    // there (use event). Does nothing for an item already found or not listed.
    void collect();
    // Full crop ranges again for a hidden-object element of disappear type 1.
    void resetBoundRanges();

    // --- Effects ---
    // Steps the effect list once: finished effects finish, are deleted and leave the list;
    // removed ones are deleted without their finish callback; the others step.
    void updateEffects();
    // Deletes every effect without its finish callback; while the list is being walked they
    // are removed instead and the walk deletes them.
    void deleteEffects();

    // --- Hit test ---
    // A screen point, mapped through the camera view (null: a plain camera). The out point,
    // when asked, is the point in the element's own pixel frame from its top-left corner.
    bool hitTest(float x, float y, float* outX = nullptr, float* outY = nullptr, const VyHitView* view = nullptr);
    // A pointer point (screen units, as the content reports the pointer) through the view of the
    // element's own scene, as that scene's hit walk sees its elements: in a scene wider than the
    // screen the view takes the screen offset back out.
    bool hitTestPointer(float x, float y, float* outX = nullptr, float* outY = nullptr);
    // A scene point.
    bool containsPoint(float x, float y, float* outX = nullptr, float* outY = nullptr) const;
    // Loads the ".hit" mask beside the picture's file (sprite-sheet pictures only).
    void loadHitMask();
    // Loads the mask of a picture file name: everything from its last '.' becomes ".hit".
    // A missing file means no mask; a damaged one no mask and a log line.
    void loadHitMaskFile(const char* pictureName);
    void freeHitMask();

    // --- Crop ranges ("x1"/"x2", "y1"/"y2"), made on first use from the scene's value pool ---
    EValue* cropXRange();
    EValue* cropYRange();

    // --- Drawing steps ---
    void drawPicture(float alpha);
    // The part (0 to 1, from the left) of a found hidden object's picture that its sweep has
    // passed; 0 when it is not being swept.
    float sweptFraction() const;
    // The video's newest frame on the element's quad.
    void drawVideo(float alpha);
    // The skeleton with the element's alpha, through the element's mask when it has one.
    void drawSkeleton(float alpha);
    // The tick's video step: a pending seek, playing and pausing by the run value and "active",
    // looping by the "loop" property, and "video_finished" at the end of a clip.
    void updateVideo();
    void drawText(float alpha);
    void drawHighlightOverlay();
    void applyCrop();
    // Writes the element's own quad into the stencil buffer and keeps drawing inside it (the
    // crop of the elements it crops).
    void writeCropStencil();
    // The element quad from its placement: top-left, top-right, bottom-right, bottom-left.
    void getQuad(float corners[8]) const;

    // --- Values read as numbers ---
    bool isNumberOne(const EValue& value) const { return value.type == vtNumber && value.payload.number == 1.0f; }

    static void sortElementsByDepth(EArray<ESceneElement*>& elements);
    static void sortElementsByArea(EArray<ESceneElement*>& elements);

    // Values scripts store under names the element does not know itself.
    EPropertiesArray customProperties;
    // Frame events (owned).
    EArray<EScriptEvent*> scriptEvents{10};
    // Timed effects (owned); the one that draws the element is currentEffect.
    EArray<VyEffect*> effects{10};

    // Receives every generated script text before it is parsed (diagnostics and tests).
    static void (*generatedScriptObserver)(const char* text, const char* sourceName);

private:
    // The values and settings init resets, but those that depend on the scene, the name or
    // the screen.
    void setDefaultValues();
    void freeOwnedResources();
    // "current_frame" from the picture's animation position.
    void updateCurrentFrameFromPicture();
    void emitScript(const char* text, const char* sourceName);
    void setTaskVariable(VyScene* target, const char* variableName, struct VyScriptTask* task);
    // Moves a closure to the scene script's delayed list (it runs in the next script pass),
    // counting it busy unless it is non-blocking.
    void queueClosure(VyScriptClosure* closure);
};
