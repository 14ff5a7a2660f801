// A grid match-three board: a node of the board element's own graph (its fields and figures)
// and at the same time a script function, so that scripts hold it as a value, read and write
// its properties, pass it to the board commands and receive it with every board event.
#pragma once

#include <cstdint>
#include <vector>

#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/EProducer.h"
#include "source/minigames/grid_match3/EElement.h"
#include "source/minigames/grid_match3/EFigure.h"
#include "source/minigames/grid_match3/EInfoFile.h"
#include "source/script/VyScriptRecords.h"

class ESceneElement;

namespace NSMatch3 {

class EField;
class EMatch3;

// The thirteen board events, in the order of the events record.
enum EBoardEvent : int {
    EVENT_DRAG_IN,
    EVENT_DRAG_IN_FIGURE,
    EVENT_MOUSE_UP,
    EVENT_SELECT,
    EVENT_DISELECT,
    EVENT_DRAG,
    EVENT_DROP,
    EVENT_DROP_TO_BORDER,
    EVENT_SPAWN,
    EVENT_MIX,
    EVENT_MATCH,
    EVENT_IDLE_RESET,
    EVENT_ARROW_NEEDED,
    EVENT_COUNT
};

// The script function names of the events.
extern const char* const BOARD_EVENT_NAMES[EVENT_COUNT];

class ETable : public EElement, public VyScriptFunction {
public:
    // The pointer input the board keeps between ticks.
    struct EInput {
        float pressX = 0.0f;
        float pressY = 0.0f;
        bool pressed = false;
        EField* pressedField = nullptr;
        EField* hoveredField = nullptr;
        EField* lastDragInField = nullptr;
        float hover = 1.0f;
    };

    // The event functions (found or created in the scene's script context) and "#e_m3_return".
    struct EEvents {
        ETable* table = nullptr;
        VyScriptFunction* functions[EVENT_COUNT] = {};
        EValue* returnValue = nullptr;
    };

    // The picture that takes the place of the board element's own: the old picture draws as
    // before, then the board draws its figures.
    class ERenderer : public VySceneImage {
    public:
        explicit ERenderer(ETable* owner) : board(owner) {}
        void acquireTextures() override;
        void releaseTextures() override;
        void draw(ESceneElement* element, float alpha, const float* source, const float* destination) override;
        void collectTextures(EArray<const char*>* names) override;
        // The frame of the old picture, so that the element draws it as before.
        VyTexture* currentTexture() override;
        KGraphic* currentGraphic() override;
        void frameRect(int time, float* x0, float* y0, float* x1, float* y1) override;
        bool frameAt(int time, int* position) override;

        ETable* board;
    };

    // One argument of an event, by its format letter: T the board, F a figure's element, A an
    // array, d a number, & a value the handler may change.
    struct EArgument {
        char letter;
        EValue value;
        EValue* reference = nullptr;
    };

    // Made from the board element for the scene: the events record, the renderer in place of
    // the element's picture, an empty board.
    ETable(ESceneElement* element, EMatch3* owner);
    // Releases every figure and field; puts the element's own picture back.
    ~ETable() override;

    // The script function refers to the scene's context; the fields bind; the placement is
    // copied from the board element.
    void bind() override;
    void tick() override;
    // Once: lets the fields start.
    void start() override;
    // Draws the active figures in their sorted order.
    void draw(float alpha) override;
    // The board's properties, then a script function's.
    EValue* getMember(EInternedString member) override;

    // Clears the board, then builds it from the table: markers, pattern, the 30 prototype
    // figures, the fields with their flags, starting figures and spawners.
    void applyInfoTable(const EInfoTable& table);
    // Selection dropped, lists emptied, fields and figures released, size 0 x 0, drop side 2.
    void clear();
    // A copy of prototype i (below 30), decorated by the pattern, among the active figures.
    EFigure* produceFigure(int index);
    // produceFigure set on an empty field; null when the field holds one already.
    EFigure* spawnFigureAt(EField* field, int index);
    // Cleans the figure, takes it off the active figures (their order kept), frees it.
    void releaseFigure(EFigure* figure);
    // The same, deleting the figure's track list (prototypes, markers and the pattern own theirs).
    void releaseFigure(EFigure* figure, bool withTracks);
    // A figure from the free list, else from the pool.
    EFigure* takeFigure();
    // A figure made from a scene element (the markers, the pattern, the prototypes).
    EFigure* makeFigureFromElement(ESceneElement* element, bool addToActive);

    // Fires an event: "#e_m3_return" set to 1, the arguments bound to the function's formals,
    // the function called, references copied back. True unless "#e_m3_return" is then 0 or not
    // a number. Every event but the idle and arrow events sets the idle counter to 0.
    bool fireEvent(EBoardEvent event, EArgument* arguments, int count);
    // An array value for an event, from the board's arrays (emptied at the next tick, never
    // freed while the board lives).
    EArray<EValue*>* newEventArray();
    // A value record for an event array entry.
    EValue* newEventValue();

    // The field of column, row, or null outside the grid.
    EField* fieldAt(int column, int row) const;
    // The neighbour of a field by an offset of the fall frame: (0, 1) is always the next cell
    // in the fall direction, (0, -1) the cell figures come from. Null outside the grid.
    EField* frameNeighbour(const EField* field, int a, int b) const;
    // The drop side from "drop_side": integer part modulo 4, raised into 0..3; 2 when it is not
    // a number.
    int readDropSide() const;
    // Sets the drop side and empties the board: every field's effects end, every figure goes
    // back to the pool.
    void setDropSideAndEmpty(int side);
    // The board's element placement: position, scale, rotation, size and the pivot's offset.
    void copyPlacement();
    // Takes the figure off its field to live on its own for 1000 ticks; seconds above 0 put the
    // field to sleep that long. False when the figure is not on the field its "column" and
    // "row" name.
    bool detachFigure(EFigure* figure, float seconds);
    // Pushes the figures around a cell away from it (radius 0 or less: half the diagonal).
    void emitPulse(int column, int row, float strength, float radius);
    // Starts the light wave at the upstream corner.
    void fireLightSurf(float period);
    // The element values of the figures on idle fields whose figure element's name index is
    // the index.
    EArray<EValue*>* collectFigures(int index);
    // Fields whose figure's kind is the kind.
    int countByKind(int kind) const;
    // A hint value read as a divisor: at least 1.
    static int divisorOf(const EValue& value, int fallback);
    // "disable_logic" of the scene at 0.01 or more.
    bool logicDisabled() const;
    // Idle, holds a figure at rest, not locked, its figure may be selected, timer negative.
    bool canSwap(const EField* field) const;
    // The pointer (a scene point) and the primary button over the board: hover, presses,
    // releases and their events.
    void inputStep(float px, float py, bool down);

    ESceneElement* boardElement;
    EMatch3* scene;
    std::int32_t tickCounter = 0;
    std::int32_t idleCounter = 0;
    EField* selectedField = nullptr;
    EFigure* selectedFigure = nullptr;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::int32_t dropSide = 2;
    // columns x rows fields, row-major (owned).
    std::vector<EField*> fields;
    // One per palette entry (owned by the pool; released at clear).
    EFigure* prototypes[INFO_FIGURE_COUNT] = {};
    // Every figure that is drawn.
    EArray<EFigure*> activeFigures{10};
    EProducer<EFigure> figurePool;
    EFigure* freeFigures = nullptr;
    EArray<EField*> settledFields{10};
    EArray<EField*> destroyedFields{10};
    EInput input;
    EEvents events;
    bool started = false;
    ERenderer* renderer = nullptr;
    VyRenderable* replacedPicture = nullptr;
    EFigure* selectionMarker = nullptr;
    EFigure* hintFigure = nullptr;
    EFigure* patternFigure = nullptr;
    // Figures taken off their fields, with the tick they were detached at.
    struct EDetached {
        EFigure* figure;
        std::int32_t tick;
    };
    std::vector<EDetached> detachedFigures;
    // Set once "disable_logic" hid the hint figure: nothing but a script shows it again.
    bool hintHidden = false;

    // Script values.
    EValue dropSideValue;
    EValue dropSpeedValue;
    EValue hintTimeValue;
    EValue hintDurationValue;
    EValue hintDownArrowTimeValue;
    EValue requiredDistanceValue;
    EValue disableInputValue;
    EValue columnsCountValue;
    EValue rowsCountValue;

private:
    // Event arrays: every array made so far (owned) and how many this tick has handed out.
    std::vector<EArray<EValue*>*> m_eventArrays;
    int m_eventArraysUsed = 0;
    // Value records of event arrays (owned), and how many are handed out.
    std::vector<EValue*> m_eventValues;
    int m_eventValuesUsed = 0;
    // Empties the arrays handed out during the previous tick and takes their records back.
    void recycleEventArrays();
};

}  // namespace NSMatch3
