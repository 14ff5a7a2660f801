// The classic match-three scene: one board of square cells inside a scene, configured by the
// scene's script through the object "#mg_match3Properties". Coloured figures fall, are swapped by
// the player and vanish in patterns of three to seven cells; larger patterns leave a special
// figure of their colour, bombs clear their neighbours and thunderbolts clear lines. Every move
// and transformation of a figure is a timed effect; the script hears the game through seven
// events and steers it through five functions the scene defines.
#pragma once

#include <cstdint>
#include <vector>

#include "source/SceneObjects/scenes/VyScene.h"

class ESceneElement;
class VyScriptObject;
class VyScriptFunction;

class VyScenesMatch3 : public VyScene {
public:
    struct Figure;
    struct Cell;
    class Effect;

    // Figure type flags.
    static constexpr int FIXED = 0x01;
    static constexpr int INDESTRUCTIBLE = 0x02;
    static constexpr int PASSABLE = 0x04;
    static constexpr int SPECIAL = 0x10;
    static constexpr int BOMB = 0x20;
    static constexpr int THUNDERBOLT = 0x40;
    static constexpr int NOT_SELECTABLE = 0x100;
    // Cell type bits.
    static constexpr int CELL_SPAWNER = 0x01;
    static constexpr int CELL_WALL = 0x02;
    static constexpr int CELL_NO_SWAP = 0x04;

    static constexpr int PATTERN_COUNT = 32;
    static constexpr int PATTERN_BYTES = 14;
    // Six (dx, dy) steps, the number of real steps, the special value.
    static const std::int8_t BUILT_IN_PATTERNS[PATTERN_COUNT][PATTERN_BYTES];
    // Bag positions the tutorial spawns from, in order.
    static constexpr int TUTORIAL_SPAWNS[9] = {120, 5, 230, 501, 501, 1, 340, 120, 5};
    // The most a landing bounce may rise ("#e_ping_pong_offset", units) and start its climb at
    // ("#e_ping_pong_speed", units a tick): within both a bounce settles in a few seconds; a
    // higher one takes minutes, and at 1e30 it never comes back. Values at or below 0 (no bounce)
    // and those that are not finite (no bounce either) are the effect's to refuse.
    static constexpr float BOUNCE_LIMIT = 100.0f;

    struct TableInfo {
        ESceneElement* element = nullptr;
        float width = 0, height = 0, left = 0, top = 0;
        float scaleX = 1, scaleY = 1, angle = 0, x = 0, y = 0;
    };

    struct FigureKind {
        ESceneElement* background = nullptr;
        ESceneElement* foreground = nullptr;
        int color = 0;
        int type = 0;
        int dropChance = 0;
    };

    // One picture layer of a figure: the selection, hint or explosion picture (extra layer), or
    // the figure's background or foreground.
    struct Layer {
        int startTime = 0;
        ESceneElement* element = nullptr;
        bool visible = false;
        bool second = false;
        bool animate = false;
        float frame = 0;
        int lifetime = 0;  // updates before the layer hides; 0 unlimited
        float scaleX = 1, scaleY = 1;
        int updates = 0;
        void show(ESceneElement* picture, int ticks, int now);
    };

    // A doubly linked list of effects.
    struct EffectList {
        Effect* first = nullptr;
        Effect* last = nullptr;
        int count = 0;
        void append(Effect* effect);
        void remove(Effect* effect);
        // Deletes every effect of the list.
        void clear();
    };

    enum LayerIndex { EXTRA_LAYER = 0, BACKGROUND_LAYER = 1, FOREGROUND_LAYER = 2 };

    struct Figure {
        bool free = true;
        bool moving = false;
        bool landed = false;
        bool destroying = false;
        Cell* cell = nullptr;
        float x = 0, y = 0;
        float width = 0, height = 0;
        float scaleX = 1, scaleY = 1;
        int drawLayer = 0;
        int color = 0;
        int type = 0;
        Layer layers[3];
        EffectList effects;
        // The screen rectangle (left, top, right, bottom) and centre.
        float screen[4] = {};
        float screenX = 0, screenY = 0;
        float kindIndex = 0;
        // Its effect list is being walked: freeing the record waits for the walk to end.
        bool walking = false;
        bool freePending = false;
    };

    struct Cell {
        bool hasFigure = false;
        Figure* figure = nullptr;
        int column = 0, row = 0;
        float left = 0, top = 0;
        float centreX = 0, centreY = 0;
        ESceneElement* topDecoration = nullptr;
        ESceneElement* bottomDecoration = nullptr;
        int type = 0;
        bool enabled = true;
    };

    // A callback run when an effect finishes.
    using Callback = void (*)(VyScenesMatch3* scene, Figure* figure);

    enum EffectKind {
        EFFECT_MOVE = 1,
        EFFECT_SHAKE = 3,
        EFFECT_IMPLODE = 5,
        EFFECT_EXPAND = 6,
        EFFECT_REMOVE = 7,
        EFFECT_PING_PONG = 8,
        EFFECT_CHANGE = 9,
        EFFECT_THUNDERBOLT = 10,
        EFFECT_BOMB = 11,
        EFFECT_TIMER = 12,
        EFFECT_SHAKE_TABLE = 13,
    };

    class Effect {
    public:
        Effect(VyScenesMatch3* owner, Figure* figure, int effectKind)
            : target(figure), scene(owner), kind(effectKind) {}
        // Deletes a follow-up that was never started.
        virtual ~Effect();
        Effect(const Effect&) = delete;
        Effect& operator=(const Effect&) = delete;
        virtual void step() = 0;
        // Runs the callbacks once, then starts the follow-up on the target figure (once).
        virtual void finish();
        // A move, implode, expand or ping-pong ends every other effect of its figure but the
        // last one in the list.
        void endOthers();
        // Sets the follow-up and returns it, for chains.
        Effect* then(Effect* next);

        bool done = false;
        Effect* followUp = nullptr;
        std::vector<Callback> callbacks;
        bool followUpStarted = false;
        Figure* target = nullptr;
        VyScenesMatch3* scene = nullptr;
        int ticks = 0;
        bool firstStep = true;
        int kind = 0;
        // Asked for by the script while the walk of its figure's list was under way: that walk
        // passes it by.
        bool heldForNextWalk = false;
        Effect* previous = nullptr;
        Effect* next = nullptr;
    };

    class EffectMove;
    class EffectShake;
    class EffectImplode;
    class EffectExpand;
    class EffectRemoveFigure;
    class EffectPingPong;
    class EffectChangeFigure;
    class EffectThunderbolt;
    class EffectBomb;
    class EffectTimer;
    class EffectShakeTable;

    explicit VyScenesMatch3(VySceneManager* owner);
    ~VyScenesMatch3() override;

    // One tick with the platform's pointer and primary button.
    void tick() override;
    // The board holds the content's elements and its script's values: it is freed with them, and
    // the scene's functions are bound again in the fresh script context.
    void unloadContent() override;
    void draw(float alpha, ESceneGroup* group, bool setView) override;

    // The tick with a given pointer (window pixels) and button state.
    void tickWithInput(float pointerX, float pointerY, bool buttonDown);
    void tickBoard(float pointerX, float pointerY, bool buttonDown);

    // ---- Settings -----------------------------------------------------------------------------
    // Input state cleared, defaults, ping-pong variables, pattern table, the five functions.
    void setUp();
    // Reads the settings object; true when the board is configured.
    bool readSettings(VyScriptObject* settings);
    // Frees the board, kinds, records and bag.
    void freeBoard();

    // ---- Records ------------------------------------------------------------------------------
    Cell* cellAt(int column, int row);
    // A free record made into a figure of that kind, or null when there is none.
    Figure* newFigure(int kind);
    // Frees a record (its effects deleted); while its effect list is walked, once the walk ends.
    void freeFigure(Figure* figure);
    // Gives the figure the kind's colour, type, size and pictures.
    void applyKind(Figure* figure, int kind);
    void placeOnCell(Figure* figure, Cell* cell);
    // Appends a figure effect and applies the conflict rule.
    Effect* addEffect(Figure* figure, Effect* effect);
    void stepFigureEffects(Figure* figure);
    void stepSceneEffects();
    // A landing bounce's offset or speed held to BOUNCE_LIMIT, with one log line per value held.
    float bounceSetting(float value, const char* name, std::uint32_t& reported);
    void computeScreenPlacement(Figure* figure);
    void fireEvent(const char* name, Figure* figure, bool withViewOffset = false);
    // Draws every figure in use, draw layer by draw layer, each with its background, foreground
    // and extra layer (the scene's drawing, after its elements and before its own effects step).
    void drawFigures(float alpha);
    // Draws one picture layer over the figure's screen rectangle (particles at the figure).
    void drawFigureLayer(Figure* figure, Layer* layer, float alpha);

    // ---- Rules --------------------------------------------------------------------------------
    int findPattern(Figure* figure, int column, int row, bool movingCounts = false);
    void destroyPattern(Figure* figure);
    void destroyFigure(Figure* figure, bool special, int specialValue);
    bool fall(Figure* figure);
    bool canBeSupplied(Cell* cell);
    void spawn(Cell* cell);
    void swapFigures(Figure* figure, int column, int row);
    Figure* findHint();
    void mapPointer(float screenX, float screenY);
    void handleHover();
    void handlePress();
    void handleDrag();
    void handleRelease();
    void deselect();
    void showSelection();
    void tutorialGates();
    // The cell under a board-local point, or null outside the table.
    Cell* cellUnderPointer();
    int kindWith(int color, int type) const;
    // Clears a board without moves.
    void resetBoard();

    // ---- State --------------------------------------------------------------------------------
    EValue* pingPongSpeed = nullptr;
    EValue* pingPongOffset = nullptr;
    // The bits of the last bounce offset and speed held and logged (15, the default, to begin with).
    std::uint32_t reportedPingPongOffset = 0x41700000u;
    std::uint32_t reportedPingPongSpeed = 0x41700000u;
    TableInfo* table = nullptr;
    bool configured = false;
    int columns = 10;
    int rows = 10;
    float movingSpeed = 20.0f;
    float hintTime = 200.0f;
    std::vector<Cell> cells;
    float cellWidth = 0, cellHeight = 0, cellDiagonal = 0, diagonalFactor = 1;
    std::vector<Figure> figures;
    std::vector<FigureKind> kinds;
    Figure* pressed = nullptr;
    Figure* firstSelected = nullptr;
    Figure* secondSelected = nullptr;
    Figure* hovered = nullptr;
    Figure* tutorialFigures[3] = {};
    bool tutorial = false;
    int tutorialPosition = 0;
    int tutorialStep = 0;  // gates applied so far (0 none)
    float pressX = 0, pressY = 0;
    float pointerScreenX = 0, pointerScreenY = 0;
    // Outside the table until the pointer is first mapped, so the first hover finds no cell.
    float pointerX = -1e9f, pointerY = -1e9f;
    float lastPointerX = -1e9f, lastPointerY = -1e9f;
    bool pressEdge = false, releaseEdge = false, lastButton = false, pointerMoved = false;
    std::int8_t patterns[PATTERN_COUNT][PATTERN_BYTES] = {};
    int drawLayers = 3;
    float matched[6] = {};
    EffectList sceneEffects;
    Effect* tableShake = nullptr;
    Figure* thunderboltFigure = nullptr;
    int selectionKind = -1, explosionKind = -1, hintSpecialKind = -1, thunderboltKind = -1;
    int inputBlockTick = 0;
    std::vector<int> bag;
    bool falling = true;
    float idleCounter = 0;
    int destroyedCount = 0;
    int tickCounter = 0;
    // Records freed while their effect lists were walked, freed when the walk ends.
    std::vector<Figure*> pendingFrees;
    // Set while the tick, the drawing or the reset of a board without moves walks the board: a
    // "match3_reset" an event's script calls meanwhile is applied once the walk is over (the
    // board cannot go from under it).
    bool walkingBoard = false;
    bool resettingBoard = false;
    bool resetPending = false;
    VyScriptObject* pendingSettings = nullptr;
    // Applies a reset asked for during the walk.
    void applyPendingReset();
};

// A new classic match-three scene (the scene-kind maker).
VyScene* makeClassicMatch3Scene(VySceneManager* owner);
