// A cell of a grid match-three board: its flags from the level, the figure it holds, the move
// of that figure into it, its spawner, and the timers and marks the rules use.
#pragma once

#include <cstdint>

#include "source/core/base/EValue.h"
#include "source/minigames/grid_match3/EElement.h"
#include "source/minigames/grid_match3/EInfoFile.h"

namespace NSMatch3 {

class EField;
class EFigure;
class ETable;

// One spawner cell's settings: when it works, its spawn list and its chances (normalised to
// percent when loaded).
class ESpawner {
public:
    struct CFigureChanse {
        std::int32_t kind = 0;
        float chance = 0.0f;
    };

    explicit ESpawner(EField* owner) : field(owner) {}
    // Takes the spawner bytes of a cell: directions, modes, spawn list (sequence mode only) and
    // chances, normalised so that they add up to 100 when their sum is positive.
    void load(const EInfoCell& cell);
    // Active for the drop side (its direction byte for it is non-zero).
    bool isActive(int side) const { return side >= 0 && side < 4 && directions[side] != 0; }
    // From the straight-fall walk: puts a figure on the empty field, one cell above it, from the
    // spawn list or by chance, and lets "e_m3_on_spawn" refuse or replace it. True when a figure
    // was spawned.
    bool trySpawn();
    // A prototype drawn by the chances (the C library's generator), spawned with its event.
    bool spawnRandom(float startX, float startY);
    // The spawned figure replaced by prototype k (random when negative); at most 11 times in a
    // row, after which the figure there is kept.
    bool replaceSpawn(int k, float startX, float startY);

    EField* field;
    std::uint8_t directions[4] = {};
    bool sequence = false;
    bool loop = false;
    std::int32_t spawnList[INFO_FIGURE_COUNT];
    std::int32_t position = 0;
    CFigureChanse chances[INFO_FIGURE_COUNT];
    std::int32_t retries = 0;

private:
    // The event of a figure just put on the field: refused, it is removed; a number stored
    // replaces it; else it enters from the start offset.
    bool announceSpawn(float startX, float startY);
    // The figure enters the field from the start offset, clipped to the field until it rests.
    void enter(float startX, float startY);
};

class EField : public EElement {
public:
    // Draws the unused jitter from the C library's generator, which moves the sequence later
    // spawns follow.
    explicit EField(ETable* owner);
    // Deletes the spawner and takes the figure off (the board releases figures).
    ~EField() override;

    void tick() override;
    // Flags, starting figure (with "e_m3_on_spawn"), spawner.
    virtual void initFromCell(const EInfoCell& cell, ETable* owner);

    // Holds the figure: its "row" and "column", its parent node; a field at rest goes to
    // state 4.
    void setFigure(EFigure* newFigure);
    // The figure leaves the field, which holds nothing and rests.
    EFigure* takeFigure();
    // The field's move stops: figure effects dropped, state 0, offsets 0, sleep -1, timer -1,
    // match list emptied.
    void resetMove();

    // Takes the source's figure (a figure held here goes to the source first): quiet or into an
    // empty field, state 4; otherwise both fields swap in state 1. The figure is drawn from
    // where it was and glides to the centre.
    void moveFigureFrom(EField* source, bool quiet);
    // One tick of the figure's move into the field at the drop speed, and what its arrival
    // means (falls on, lands, the swap resolves or goes back, settles).
    void stepMove(float dropSpeed);
    // Idle, empty, may be filled.
    bool canReceiveFall() const { return isIdle() && !figure && !noFill; }
    // Idle, its figure at rest, not locked, the figure may drop, timer negative.
    bool isFallSource() const;
    // Idle, its figure at rest and free to match (field and figure), timer negative.
    bool isMatchCandidate() const;

    // Exists, not busy and no busy counts this tick.
    bool isIdle() const { return exists && !busy && busyCount == 0; }
    bool isAtRest() const { return moveState == 0; }

    ETable* board;
    bool exists = false;
    bool noFill = false;
    bool locked = false;
    bool noMatch = false;
    std::int32_t column = 0;
    std::int32_t row = 0;
    EFigure* figure = nullptr;
    float moveX = 0.0f;
    float moveY = 0.0f;
    float speedFactor = 1.0f;
    float moveAngle = 0.0f;
    std::int32_t moveState = 0;
    ESpawner* spawner = nullptr;
    EField* partner = nullptr;
    float jitter = 0.0f;
    std::int32_t timer = -1;
    EArray<EField*> matchList{10};
    float hover = 0.0f;
    float lightCounter = 0.0f;
    float lightPeriod = 10.0f;
    bool entering = false;
    EValue sleepTime;
    bool noDropEvents = false;
    // The field a player's swap started from: its match list is reported first.
    bool swapLead = false;
    // The answer of the reach question, valid while reachStamp is the board's current question.
    bool reachAnswer = false;
    std::uint32_t reachStamp = 0;
};

}  // namespace NSMatch3
