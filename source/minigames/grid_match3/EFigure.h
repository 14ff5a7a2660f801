// A figure of a grid match-three board: a node of the board's graph and at the same time a full
// scene element, a copy of one of the scene's prototype elements whose picture, frames,
// particles and values are a scene element's, placed every tick through the chain figure,
// field, board.
#pragma once

#include <cstdint>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementProperty.h"
#include "source/minigames/grid_match3/EElement.h"

namespace NSMatch3 {

class EField;
class ETable;

class EFigure : public EElement, public ESceneElement {
public:
    EFigure() : EElement(NODE_FIGURE) {}
    ~EFigure() override;

    // Made from a scene element (or none: a blank figure) for the board: a copy of the
    // element with its keyframe tracks re-targeted, its permissions from the element's "allow_"
    // properties, and a child figure for every element whose parent is the element.
    void initFromElement(ESceneElement* element, ETable* owner, bool addToActive);
    // A copy of a prototype figure, decorated with copies of the pattern's child figures.
    void copyFrom(EFigure* prototype, EFigure* pattern);
    // Cleans the figure for the free list: tracks deleted when asked (prototypes and the
    // pattern own theirs), particles returned, effects deleted, child figures released.
    void release(bool withTracks);

    // Sleep, tracks, pulse, spring, frames and effects, then the element placed through the
    // node chain and ticked, depth, child figures.
    void tick() override;
    // The element drawn (clipped to an entering field, lit a second time by the light wave).
    void draw(float alpha) override;
    // "row", "column", "isAllowedDrop", "isAllowedSelect", "isAllowedMatch", "emit_pulse",
    // "sleep_time", then the custom properties, then every key of a scene element.
    EValue* getProperty(EInternedString key) override;

    // Busy while its sleep time is above 0.
    bool isSleeping() const { return sleepTime.type == vtNumber && sleepTime.payload.number > 0.0f; }
    // The permission value reads as allowed.
    static bool allows(const EValue& value) { return value.type == vtNumber && value.payload.number != 0.0f; }

    // The palette kind of its prototype.
    std::int32_t figureKind = -1;
    EValue isAllowedDrop;
    EValue isAllowedSelect;
    EValue isAllowedMatch;
    // The scene's keyframe tracks of the source element, re-targeted; shared between a
    // prototype and its copies and owned by the prototype.
    EArray<VyPropertyTrackCopy*>* tracks = nullptr;
    EFigure* nextFree = nullptr;
    // On the board's free list (released, not handed out again yet).
    bool inFreeList = false;
    ETable* board = nullptr;
    EArray<EFigure*> childFigures{10};
    EField* field = nullptr;
    EValue rowValue;
    EValue columnValue;
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    EValue emitPulse;
    bool spring = true;
    EValue sleepTime;
    // The particle instance the figure runs (see EParticleSeam.h), or null.
    void* particles = nullptr;
    // The source element had particles: the figure takes its own instance.
    bool hasParticles = false;
};

}  // namespace NSMatch3
