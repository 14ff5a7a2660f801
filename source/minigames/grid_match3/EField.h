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

    EField* field;
    std::uint8_t directions[4] = {};
    bool sequence = false;
    bool loop = false;
    std::int32_t spawnList[INFO_FIGURE_COUNT];
    std::int32_t position = 0;
    CFigureChanse chances[INFO_FIGURE_COUNT];
    std::int32_t retries = 0;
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
};

}  // namespace NSMatch3
