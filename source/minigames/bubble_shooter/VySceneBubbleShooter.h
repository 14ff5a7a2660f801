// The bubble shooter: coloured bubbles hang in a hexagonal grid inside a rectangular table; the
// player aims a gun and shoots bubbles that bounce off the side walls and stick to the grid.
// Three or more touching bubbles of one kind burst and bubbles no longer hanging from the top row
// fall. Special kinds bounce shots away (nosticky), refuse to fall (nodrop), never join a group
// (god), explode (bomb) or sweep through the grid (cannonball). New rows push the grid down;
// a bubble at the gun's line loses the game, and after the bursts the game starts over.
//
// Layouts come from ";###" comment lines of the scene's own script (combinations) or from random
// rows. Every random draw is the C library's generator, in the order the rules reach them. The
// scene has no built-in win: its script decides from the events.
#pragma once

#include <cstdint>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EValueNumbers.h"
#include "source/game/inventory/VyFigure.h"
#include "source/minigames/VyRenderImage.h"

class ESceneElement;
struct VyScriptVariable;

class VySceneBubbleShooter : public VyScene, public VyFigureDrawer {
public:
    static constexpr int COMBINATION_COUNT = 100;
    // The most fields a grid may have. A table of a 1024 x 768 screen holds about 2,500 fields of
    // bubbles 20 pixels wide; a bubble drawn a pixel wide would ask for millions of field records,
    // each walked every tick, and groups the size of the grid.
    static constexpr int MAX_FIELDS = 10000;
    // A combination line may describe at most this many cells (a bigger one is refused).
    static constexpr int COMBINATION_CELL_LIMIT = 1 << 20;
    // The most one-unit sub-steps a bullet takes in a tick ("#_bullet_speed", 20 by default):
    // 25,600 units a second, across the widest screen in a sixth of a second. Every sub-step looks
    // through the whole grid, and a level flight between the side walls meets nothing that ends
    // its tick but the count of its sub-steps: a bigger count made each tick of a full grid cost
    // millions of distances.
    static constexpr int BULLET_SPEED_LIMIT = 256;
    // The units a falling bubble drops in a tick ("#_drop_speed", 20 by default): at least one, so
    // that every falling bubble reaches the floor, and at most as many as a bullet flies.
    static constexpr float DROP_SPEED_MIN = 1.0f;
    static constexpr float DROP_SPEED_MAX = float(BULLET_SPEED_LIMIT);

    class Figure;

    // One position of the hexagonal grid.
    struct Field {
        float x = 0.0f;
        float y = 0.0f;
        Figure* bubble = nullptr;
        int row = 0;
        int column = 0;
        // Outside the table: never takes a shot bubble.
        bool disabled = false;
    };

    // A bubble: a figure of its kind element with its place in the rules.
    class Figure : public VyFigure {
    public:
        Figure(VySceneBubbleShooter* owner, ESceneElement* kindElement);

        VySceneBubbleShooter* shooter = nullptr;
        int kindIndex = 0;
        // A scene tick number: visit mark and timer.
        int mark = 0;
        bool burstStarted = false;
        Field* field = nullptr;
        // From the centre of a bomb blast.
        float distance = 0.0f;
        bool god = false;
        bool nodrop = false;
        bool nosticky = false;
        bool square = false;
        float savedX = 0.0f;
        float savedY = 0.0f;
    };

    // A predefined layout: cells row by row, -1 empty, else a kind index.
    struct Combination {
        int columns = 0;
        int rows = 0;
        int lowestRow = 0;
        int highestRow = 0;
        std::vector<std::int8_t> cells;
        // The cell, or -1 outside the combination.
        int cell(int row, int column) const;
    };

    explicit VySceneBubbleShooter(VySceneManager* owner);
    ~VySceneBubbleShooter() override;

    void tick() override;
    // Unloading this scene kind releases the game state, then the scene's elements.
    void unloadContent() override;
    void drawFigures(float alpha) override { drawBubbles(alpha); }

    // ---- State and script interface -------------------------------------------------------------
    void initState();
    // Deletes every bubble, field and combination; a second call does nothing.
    void releaseState();
    void switchBubbles();
    // Reads the ";###" lines of the scene's own script file into the combination table.
    void loadCombinations();
    // The same from text (one line after another); refused lines and cells are logged.
    void readCombinations(const char* text, std::size_t length);
    // One try of set-up; true once started.
    bool trySetUp();
    void fillFromCombination();
    void aimGun();
    void fire();
    void reload();
    void drawBubbles(float alpha);

    // ---- Rules ----------------------------------------------------------------------------------
    void stepBullet();
    bool tryStick(float px, float py);
    void bounceOff(Figure* bubble);
    Field* nearestFreeField(float px, float py) const;
    void popMatches(Figure* bubble);
    void collectMatches(Figure* bubble, std::vector<Figure*>* collected);
    void dropUnconnected();
    void markConnected(Figure* bubble);
    void stepFalling();
    void explodeBomb(Figure* bullet);
    void sweepCannonball(float px, float py);
    void stepBursting();
    void pushNewRow();
    void checkMinimumRows();
    void addRandomRows(int count, bool newRow);
    // Forced: the loss sequence starts at once.
    void checkLoss(bool forced);

    // ---- Helpers --------------------------------------------------------------------------------
    float number(VyScriptVariable* variable) const;
    static ESceneElement* elementSetting(VyScriptVariable* variable);
    ESceneElement* tableElement() const { return elementSetting(tableSetting); }
    int kindCount() const { return int(normalKinds.size()); }
    Figure* makeBubble(int kind);
    static void deleteBubbles(EArray<VyFigure*>& bubbles);
    Field* fieldAt(int row, int column) const;
    // The neighbours of a field in rule order (up to six).
    int neighbours(const Field* field, Field* out[6]) const;
    bool isKindOnField(int kind) const;
    bool isRowEmpty(int row) const;
    // Table edges from the table element (as at set-up); false without a table.
    bool tableEdges(float* left, float* top, float* right, float* bottom) const;
    void fireEvent(const char* name, const Figure* bubble = nullptr);
    bool busy() const { return walking || firing > 0; }
    // Runs the resets, new rows and losses scripts asked for while the scene was busy.
    void runDeferred();
    void placeInField(Figure* bubble, Field* field);
    void removeFromGrid(Figure* bubble);
    // A bullet that must take a free field where there is none bursts, as on its timeout.
    void burstBullet();
    bool newRowDue() const;
    // The last row's field of a column made the top row's (a bubble still on it falls first).
    Field* reuseLastRowField(int column, float x, float y);

    // ---- State ----------------------------------------------------------------------------------
    bool started = false;
    bool combinationsLoaded = false;
    // releaseState ran: the next tick initialises again.
    bool released = false;
    EArray<VyFigure*> grid{10};
    EArray<VyFigure*> bursting{10};
    EArray<VyFigure*> falling{10};
    ESceneElement* renderElement = nullptr;
    std::vector<Combination*> combinations;

    VyScriptVariable* bulletSpeedSetting = nullptr;
    VyScriptVariable* dropSpeedSetting = nullptr;
    VyScriptVariable* stickyCeilingSetting = nullptr;
    VyScriptVariable* newBubblesAfterSetting = nullptr;
    VyScriptVariable* startRandomRowsSetting = nullptr;
    VyScriptVariable* specialChanceSetting = nullptr;
    VyScriptVariable* specialRowSetting = nullptr;
    VyScriptVariable* specialSetting = nullptr;
    VyScriptVariable* combinationSetting = nullptr;
    VyScriptVariable* tableSetting = nullptr;
    VyScriptVariable* destroyingSetting = nullptr;

    int pending = 0;
    std::vector<ESceneElement*> normalKinds;
    std::vector<ESceneElement*> specialKinds;
    Figure* bullet = nullptr;
    float directionX = 0.0f;
    float directionY = 0.0f;
    float half = 0.0f;
    float fieldWidth = 0.0f;
    float rowHeight = 0.0f;
    int resetDeadline = 0;
    int specialColumn = 0;
    int rowCounter = 0;
    ESceneElement* gun = nullptr;
    ESceneElement* currentBullet = nullptr;
    ESceneElement* nextBullet = nullptr;
    int currentKind = 0;
    int nextKind = 0;
    EArray<Field*> fields{10};
    int columns = 0;
    int rows = 0;
    float corners[8] = {};
    float targetX = 0.0f;
    float targetY = 0.0f;
    float lastHitX = 0.0f;
    float lastHitY = 0.0f;
    bool shift = true;
    float shots = 0.0f;
    bool cannonball = false;
    int cursor = 0;
    int lossIndex = 0;
    float stickDistance = 0.0f;
    int fireCooldown = 0;
    int disabledRowModifier = 0;
    // The last out-of-range disabled-row modifier logged (each is logged once, not at every reset).
    float reportedModifier = 0.0f;
    // The bits of the last out-of-range bullet speed logged (20, the default, to begin with).
    std::uint32_t reportedBulletSpeed = 0x41A00000u;
    // The same for the drop speed.
    std::uint32_t reportedDropSpeed = 0x41A00000u;
    // The tick of the last bounce off a nosticky bubble, and the bursting step's skip counter.
    int lastBounceTick = 0;
    int skipCounter = 0;

    // Render surface and the references the bubbles' kinds need.
    VyRenderImage* renderSurface = nullptr;
    VyRenderable* renderOwnPicture = nullptr;
    VyHeldElements held;
    // "No kind may be shot" was reported (once per state).
    bool noShootableReported = false;
    bool badGeometryReported = false;
    // While the tick or the drawing walks the bubbles, or an event's script runs, what a script
    // asks for that changes the lists (a reset, a new row, the loss) waits until the walk is over.
    bool walking = false;
    int firing = 0;
    bool resetPending = false;
    int newRowsAsked = 0;
    // Switches of the gun's two bubbles asked for meanwhile (their event, "onGunChangeFigure",
    // fires from the switch: asked for from that event, a switch waits for the next time, where
    // the switches asked for are made as one when their number is odd).
    int switchesAsked = 0;
    bool lossAsked = false;
};

// The bubble shooter's drawing surface.
class VyRenderBubbleShuter : public VyRenderImage {
public:
    explicit VyRenderBubbleShuter(VySceneBubbleShooter* owner) : VyRenderImage(owner), scene(owner) {}
    VySceneBubbleShooter* scene = nullptr;
};

// A new bubble-shooter scene (the scene-kind maker).
VyScene* makeBubbleShooterScene(VySceneManager* owner);

// A kind element's custom property (added with 0 when missing); 0 without element.
inline float kindProperty(ESceneElement* element, const char* name) {
    if (!element)
        return 0.0f;
    ENamedValue* value = element->findCustomProperty(name, true);
    return value ? numberOf(value->value) : 0.0f;
}
