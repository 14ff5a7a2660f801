// An inventory item of a content, found by its interned name from scenes, scripts and saves:
// the state scripts read and write (picked, used, counts), its place and motion on the
// inventory bar, its pictures and frame, how it draws on the bar, and its saved state. The
// values scripts see and the elements it can be used on are its base's; the kinds (plus,
// apparatus, group, interactive hidden-object pieces) derive from it.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/script/VyInventoryItemBase.h"

class ESceneElement;
class ESceneGroup;
class VyFigure;
class VyInventory;
class VyParticleSystemInstance;
class VySaveArchive;
class VySaveStream;
class VyScene;
class VyTexture;

// The kinds, as saved and as scripts never see them.
enum EInventoryItemKind : std::int32_t {
    ITEM_PLAIN = 0,
    ITEM_APARATUS = 1,
    ITEM_PIECES_COLLECTED = 2,
    ITEM_PLUS = 3,
    ITEM_GROUP = 4,
};

// Pieces have flags and pictures for the first this many.
constexpr int ITEM_PIECE_LIMIT = 16;
// Picture paths are cut to this many characters.
constexpr int ITEM_PATH_LENGTH = 259;

// The layout settings every item reads from the game configuration when it is made.
struct VyInventoryItemSettings {
    float hoverPointer = 4.0f;
    float roundedShape = 0.0f;
    float roundedHeight = 0.0f;
    float roundedDelta = 1.0f;
    float roundedParamA = 5.0f;
    float roundedParamB = 3.0f;
    float backgroundAlwaysVisible = 0.0f;
    float slotWidth = 76.0f;
    float slotHeight = 76.0f;
    float slotDistance = 76.0f;
    float bound1 = 10.0f;
    float bound2 = 11.0f;
    float centerPick = 0.0f;
    std::int32_t visibleItems = 8;
    std::int32_t wobble = 0;
    float wobbleIntensity = 10.0f;
    // The hover's and the carried pulse's growth speeds ("hud.inventory.upscale_speed",
    // "hud.inventory.taken_upscale_speed"), held to 0..GROWTH_SPEED_MAX where they are read.
    static constexpr float GROWTH_SPEED_MAX = 100.0f;
    float upscaleSpeed = 3.0f;
    float upscaleParticleFactor = 0.5f;
    float takenUpscaleSpeed = 1.0f;
    float counterX = 0.0f;
    float counterY = 0.0f;
    std::int32_t font = 0;
    float tooltipVisible = 0.0f;
    float tooltipShowTime = 2.0f;

    // Reads every key of the game configuration (the defaults above where one is missing).
    void read();
};

class VyInventoryItem : public VyInventoryItemBase {
public:
    // An item of the inventory (interned name; the settings read, one update run).
    VyInventoryItem(VyInventory* owner, const char* itemName, std::int32_t itemKind = ITEM_PLAIN);
    // An item of no inventory (a save's stand-in for an unknown name, tests).
    explicit VyInventoryItem(EInternedString itemName) : VyInventoryItem(nullptr, itemName) {}
    // The interactive hidden-object kind's construction: defaults only.
    struct PieceCollectedDefaults {};
    VyInventoryItem(VyInventory* owner, PieceCollectedDefaults);
    ~VyInventoryItem() override;

    // ---- The operations the kinds override ----------------------------------------------------
    // Looks the pictures up (no reference yet) and starts the hover particle.
    virtual void loadImages();
    // Once: takes the picture references and builds the frame from "inventory_frame".
    virtual void createFrameElements();
    // Undoes createFrameElements (only when the frame exists).
    virtual void release();
    // The per-tick layout and hover step.
    virtual void update();
    // Frame, picture, pieces and counter frame; upscale: the HUD's hover growth.
    virtual void draw(float upscale);
    // The item (or more of it) enters the player's inventory; piece: 1-based, 0 none.
    virtual void picked(std::int32_t countChange, std::int32_t piece);
    virtual void unpick();
    virtual void useUp();
    EValue* getValue(EInternedString valueName) override;
    // False on a failed record.
    virtual bool serializeBinary(VySaveStream* stream);
    virtual bool serializeXml(VySaveArchive* archive);
    // Adds the interned picture paths, each once.
    virtual void collectDataFiles(EArray<EInternedString>* list);
    // The HUD group "inventory_item_background" centred on the item.
    virtual void drawBackground();

    // ---- Readers --------------------------------------------------------------------------------
    int getTotalCount() const;
    bool missesPieces() const override { return kind == ITEM_PIECES_COLLECTED && getCount() != getTotalCount(); }
    bool isUsed() const { return used.type == vtNumber && used.payload.number != 0.0f; }
    // The item's centre and its draw alpha (visibility x fade x the bar's alpha).
    float centreX() const { return left + drawnWidth / 2.0f; }
    float centreY() const { return top + drawnHeight / 2.0f; }
    float drawAlpha() const;
    // The item carried on the pointer is this one.
    bool isCarried() const;

    std::int32_t kind = ITEM_PLAIN;
    VyInventory* inventory = nullptr;
    EValue nameValue;
    EValue indexValue;
    float displayedSlot = -1.0f;
    std::int32_t barSlot = -1;
    float left = 0.0f;
    float top = 0.0f;
    float slideFrom = 0.0f;
    float slideTo = 0.0f;
    float slideDistance = 0.0f;
    float wobbleOffset = 0.0f;
    bool wobbleRight = false;
    float drawnWidth = 0.0f;
    float drawnHeight = 0.0f;
    EValue xValue;
    EValue yValue;
    float restingLeft = 0.0f;
    float restingTop = 0.0f;
    float hoverFactor = 0.0f;
    bool hovered = false;
    VyTexture* mainPicture = nullptr;
    float fadeAlpha = 0.0f;
    float fadeTarget = 0.0f;
    float visibility = 0.0f;
    std::int32_t runningPickups = 0;
    // The hover particle (a record of the content's particle pools, going back with them) and
    // whether it emits.
    VyParticleSystemInstance* hoverParticle = nullptr;
    bool emitFlag = false;
    bool restartSlide = false;
    bool noSlide = false;
    EValue used;
    EValue maxCount;
    EValue totalCount;
    bool piecePicked[ITEM_PIECE_LIMIT] = {};
    VyTexture* piecePictures[ITEM_PIECE_LIMIT] = {};
    bool picturesLoaded = false;
    bool frameCreated = false;
    EValue onHoverValue;
    EValue onHoveringValue;
    EValue onMouseOutValue;
    EValue hoverPointerValue;
    VyScene* frameScene = nullptr;
    ESceneElement* frameRoot = nullptr;
    VyFigure* backFigure = nullptr;
    VyFigure* countFigure = nullptr;
    VyInventoryItemSettings settings;

protected:
    // The content's name and the inventory picture folder ("scenes.paths.inventory").
    const char* contentName() const;
    static const char* pictureFolder();
    // "data/<content>/<folder><name><suffix>.png", cut to the path limit.
    void picturePath(char* path, const char* suffix) const;
    // The picture of a path through the engine (atlas entries preferred), not retained.
    static VyTexture* findPicture(const char* path);
    static void retainPicture(VyTexture* picture);
    static void releasePicture(VyTexture*& picture, bool forget);
    // Draws the picture as an upright quad around the centre, scaled by s.
    void drawPictureQuad(VyTexture* picture, float s, float drawnAlpha) const;
    // Draws the scene group's elements centred on the item (backgrounds of the HUD scene): a
    // particle element's particles come out of the item's centre, a picture element is a quad
    // of its own size there.
    void drawGroupAtItem(VyScene* scene, const char* groupName, float drawnAlpha) const;
    // A root figure on the frame scene, sized to the frame's root and then to the slot, made
    // of the group's top-level elements; null without the group.
    VyFigure* buildFrameFigure(const char* groupName, float frameWidth, float frameHeight);
    void addFrameGroup(VyFigure* figure, ESceneGroup* group);
    // Calls one of the item's hover callbacks with the item (a function value only).
    void callHoverCallback(const EValue& callback);
    void updateHover();
    // Starts the hover particle once on the root scene's element of that name (drawn in the
    // HUD scene) at the item's centre.
    void startHoverParticle(const char* elementName);
    // Places the hover particle at the item's centre and steps it (emitting while emitFlag).
    void stepHoverParticle();
    void construct(std::int32_t itemKind);
};
