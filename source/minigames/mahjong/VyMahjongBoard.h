// The mahjong board: tiles lie in a stack of layers over the scene's "table"; each layer is a
// grid of cells and a tile covers two cells of one column in adjacent rows. A tile is free when
// nothing lies on it and its left or right side is open; two free tiles of the same face are
// removed together. Layouts are grown at random with four-fold mirror symmetry, and faces are
// dealt by clearing the board in simulation, so every deal can be cleared.
//
// Tiles, layer roots and layer templates are elements the board makes at run time: they join
// the scene's element list and update order, and leave both when the board deletes them. Every
// random draw of the layout and the deal is the C library's generator (win32::rand), in the
// order the rules reach them.
#pragma once

#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/EArray.h"

class EFigure;
class VyEffect;
class VyMahjongBoard;
class VyMahjongLayer;
class VySceneMahjong;
class VyScriptFunction;

// One cell of a layer's grid.
struct VyMahjongCell {
    EFigure* tile = nullptr;
    int column = 0;
    int row = 0;
    VyMahjongCell* left = nullptr;
    VyMahjongCell* right = nullptr;
    // The cell of the same place in the layer above (none without a layer above).
    VyMahjongCell* above = nullptr;
};

// One tile: a scene element with its place on the board.
class EFigure : public ESceneElement {
public:
    explicit EFigure(VySceneMahjong* owner);
    // Leaves the scene's element list and update order.
    ~EFigure() override;

    // Breaks the tile apart; when the explosion ends the tile is hidden.
    void explode();
    // Frees both cells (the tile keeps no cells afterwards).
    void leaveCells();

    VySceneMahjong* owner = nullptr;
    VyMahjongCell* topCell = nullptr;
    VyMahjongCell* bottomCell = nullptr;
    // Dealt in the simulation of the deal.
    bool taken = false;
    bool special = false;
    int faceIndex = -1;
    VyMahjongLayer* layer = nullptr;
    // Ticks until deletion once removed.
    int countdown = -1;
    // In the scene's element list and update order.
    bool registered = false;
};

// One layer of the stack. The bottom layer owns the layers above it and the three tile lists
// every layer shares: tiles in play, spare tiles (made, not placed) and removed tiles (waiting
// for deletion).
class VyMahjongLayer {
public:
    // A layer on top of below, or the bottom layer.
    VyMahjongLayer(VyMahjongBoard* board, VyMahjongLayer* below);
    // Deletes this layer and every layer above it.
    ~VyMahjongLayer();
    VyMahjongLayer(const VyMahjongLayer&) = delete;
    VyMahjongLayer& operator=(const VyMahjongLayer&) = delete;

    // The cell of that index (row x columns + column), or none outside the grid.
    VyMahjongCell* cellAt(int index);
    // Places the last spare tile with its top cell at the index; a tile over an empty cell of
    // the layer below drops through. False when no tile could be placed.
    bool placeTile(int index);
    int cellCount() const { return int(cells.size()); }
    VyMahjongLayer* top();

    int level = 0;
    VyMahjongLayer* below = nullptr;
    VyMahjongLayer* above = nullptr;
    ESceneElement* root = nullptr;
    std::vector<VyMahjongCell> cells;
    VyMahjongBoard* board = nullptr;
    EArray<EFigure*> tiles{10};
    EArray<EFigure*>* boardTiles = nullptr;
    EArray<EFigure*>* spareTiles = nullptr;
    EArray<EFigure*>* removedTiles = nullptr;
    // Invisible, the size of one tile face; the hit test of a click uses its size.
    ESceneElement* templateElement = nullptr;
};

class VyMahjongBoard {
public:
    // Reads the faces, the table and the settings from the scene; a valid board makes its
    // bottom layer and takes the selection element onto the table.
    explicit VyMahjongBoard(VySceneMahjong* scene);
    ~VyMahjongBoard();
    VyMahjongBoard(const VyMahjongBoard&) = delete;
    VyMahjongBoard& operator=(const VyMahjongBoard&) = delete;

    // ---- Layout and deal --------------------------------------------------------------------
    // A layout of n tiles (0: as many as on the board; at most TILE_LIMIT) grown in at most
    // maxLayers layers.
    void generateLayout(int n, int maxLayers);
    // Deals faces so that the board can be cleared; retries layouts as it needs, up to
    // DEAL_LAYOUT_LIMIT new ones, then gives the board up (refuseDeal).
    void assignFaces(int retries, int specialPairs);
    // No deal was found: one log line, every tile leaves the board hidden, and the board stays
    // invalid (nothing placed, clicks ignored) until a new one is made.
    void refuseDeal();
    // The free rule, with dealt ("taken") tiles counted as absent.
    bool isFreeIgnoringTaken(const EFigure* tile) const;
    // A placement at (row, column) and its three mirror images when the first succeeds.
    bool placeMirrored(VyMahjongLayer* layer, int row, int column);
    // The lowest of the empty layers on top (the top layer when it holds tiles): a tile placed
    // higher drops through to the same cells.
    VyMahjongLayer* lowestEmptyOnTop() const;
    // A mirrored placement from there at the first cell, row by row, where one succeeds.
    bool placeInFirstRoom();
    VyMahjongLayer* addLayerAbove(VyMahjongLayer* layer);
    VyMahjongLayer* topLayer() const;
    // The pairs of the last deal in dealing order (two entries a pair); removing them in this
    // order clears every tile but the two set aside for the first special pair.
    static const EArray<EFigure*>& dealtPairs();

    // ---- Play -------------------------------------------------------------------------------
    bool isFree(const EFigure* tile) const;
    // Two free tiles of one face, or false.
    bool findFreePair(EFigure** first, EFigure** second) const;
    void tick();
    void handleClick();
    void select(EFigure* tile, bool free);
    // A match of two tiles: both leave the board and explode.
    void removePair(EFigure* first, EFigure* second);
    void gatherTiles();
    void redeal();
    void slideTilesHome();
    void placeTilesHome();
    void saveLayout();
    // Two markers over a free pair, the first appended to the list; false without a pair.
    bool collectHintTargets(EArray<ESceneElement*>* hintTargets);
    // With two tiles left, the upper tile moves aside (two columns right, or left where the
    // right has no room); false when neither side has room.
    bool moveLastTileAside();

    // ---- Helpers ----------------------------------------------------------------------------
    // The tile takes a face; special faces come from their own list.
    void setFace(EFigure* tile, int face, bool special);
    // The tile leaves its cells, its layer and the board, and waits for deletion.
    void retireTile(EFigure* tile, int countdown);
    void homePosition(const EFigure* tile, float* x, float* y) const;
    float homeDepth(const EFigure* tile) const;
    void setHighlight(EFigure* tile, float value);
    void fire(VyScriptFunction* event);
    // The hidden-object main scene's unfound items, or -1 without one.
    int unfoundItems() const;
    // Registers an element made at run time with the scene; unregisters and forgets it.
    void registerElement(ESceneElement* element);
    void unregisterElement(ESceneElement* element);
    ESceneElement* copyElement(ESceneElement* source, ESceneElement* parent);
    int tileCount() const { return bottom ? bottom->boardTiles->count() : 0; }

    // The explosion's settings, shared by every board (set by the first board made).
    static bool explodeSettingsSet;

    EArray<ESceneElement*> normalFaces{10};
    EArray<ESceneElement*> specialFaces{10};
    ESceneElement* table = nullptr;
    float gridWidth = 0.0f;
    float gridHeight = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float tileWidth = 0.0f;
    float tileHeight = 0.0f;
    float fieldWidth = 0.0f;
    float fieldHeight = 0.0f;
    float xOffset = 20.0f;
    float yOffset = 10.0f;
    float xShadow = 0.0f;
    float yShadow = 0.0f;
    int columns = 15;
    int rows = 15;
    bool valid = false;
    VyMahjongLayer* bottom = nullptr;
    EFigure* selected = nullptr;
    VySceneMahjong* scene = nullptr;
    bool shuffling = false;
    // The selection element and its descendants (the selection first).
    ESceneElement* selection = nullptr;
    std::vector<ESceneElement*> selectionTree;
    VyScriptFunction* onSelect = nullptr;
    VyScriptFunction* onBadSelect = nullptr;
    VyScriptFunction* onMatchNormal = nullptr;
    VyScriptFunction* onMatchSpecial = nullptr;
    VyScriptFunction* onFinish = nullptr;
    bool inputEnabled = false;

    // The last move effect a shuffle started (its end redeals, or ends the shuffle), and the
    // redeal the gathering's end asked for (run by the next board tick, outside the walk of
    // the effects).
    VyEffect* lastMove = nullptr;
    bool gathering = false;
    bool redealPending = false;
    // The most tiles a layout holds (fifty hidden objects' worth); a larger request is cut down.
    static constexpr int TILE_LIMIT = 300;
    // Failed tries in a row after which a layout's growth tries every cell in turn: a base and
    // so many for each place the tries draw from.
    static constexpr int GROWTH_TRIES_BASE = 100;
    static constexpr int GROWTH_TRIES_PER_PLACE = 10;
    // The new layouts one deal may grow before it gives the board up.
    static constexpr int DEAL_LAYOUT_LIMIT = 100;
    // The attempts the last deal took, and the new layouts it grew when six failed.
    int dealAttempts = 0;
    int dealLayouts = 0;
    // The hint's two markers (the first links the second as its companion).
    ESceneElement* hintMarkers[2] = {};
    // The faces the markers are, with their own size from before they first marked a tile: the
    // next board takes its tiles' size from the first face, so the faces get it back when this
    // board goes.
    ESceneElement* markerFaces[2] = {};
    float markerFaceSizes[2][2] = {};
    // The pulse of the selected tile's highlight (shared by every board).
    static float pulsePhase;
};
