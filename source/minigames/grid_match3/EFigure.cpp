/*
 * Turns scene elements into board figures and runs them each tick. Figures come from the board's
 * pool with a previous use still in them, so both ways of filling one, from an element or from a
 * prototype figure, first reset its state and then rebuild the scene element part, permissions,
 * tracks, particles and child figures. From then on tick() works out the values and hands them to
 * the scene element moved to the board position, and draw() adds the entering clip and the light.
 * release() undoes the filling before a figure goes back to the pool. Keyframe tracks are the one
 * thing shared between figures: copies point at their prototype's array.
 */
#include "source/minigames/grid_match3/EFigure.h"

#include <cmath>
#include <numbers>

#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VyStencilClip.h"
#include "source/minigames/grid_match3/EBoardNames.h"
#include "source/minigames/grid_match3/EEffect.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EParticleSeam.h"
#include "source/minigames/grid_match3/ETable.h"

namespace NSMatch3 {

namespace {

// How deep element parent chains are followed into child figures (a chain that loops stops).
constexpr int CHILD_FIGURE_DEPTH_LIMIT = 16;

// 0 when the element has the custom property and it is not a non-zero number, else 1.
float permissionFrom(ESceneElement* element, const char* propertyName) {
    // No element, or an element without the property, means allowed; only a property that is
    // present can forbid.
    ENamedValue* property = element ? element->findCustomProperty(propertyName, false) : nullptr;
    if (!property)
        return 1.0f;
    return EFigure::allows(property->value) ? 1.0f : 0.0f;
}

void initFigure(EFigure* figure, ESceneElement* element, ETable* owner, bool addToActive, int depth);

// The figure's own state back to a new figure's.
void resetFigureState(EFigure* figure, ETable* owner) {
    // Only drops pointers: particles and child figures are forgotten here, not given back, so a
    // used figure must have gone through release() first. The tracks pointer is left alone because
    // the callers assign it themselves.
    figure->board = owner;
    figure->field = nullptr;
    figure->nextFree = nullptr;
    figure->inFreeList = false;
    figure->figureKind = -1;
    figure->isAllowedDrop.setNumber(1.0f);
    figure->isAllowedSelect.setNumber(1.0f);
    figure->isAllowedMatch.setNumber(1.0f);
    figure->rowValue.clear();
    figure->columnValue.clear();
    figure->velocityX = figure->velocityY = 0.0f;
    figure->emitPulse.setNumber(0.0f);
    figure->spring = true;
    figure->sleepTime.setNumber(0.0f);
    figure->childFigures.removeAll();
    figure->nodeChildren.removeAll();
    figure->parentNode = nullptr;
    figure->busyCount = 0;
    figure->busy = false;
    figure->marked = false;
    // Assigns the transform base alone; the rest of the figure is not touched by this line.
    static_cast<ETransform&>(*figure) = ETransform();
    figure->width = figure->height = 0.0f;
    figure->red = figure->green = figure->blue = figure->alpha = 1.0f;
    figure->nodeDepth = 0.0f;
    figure->particles = nullptr;
    figure->hasParticles = false;
}

void initFigure(EFigure* figure, ESceneElement* element, ETable* owner, bool addToActive, int depth) {
    resetFigureState(figure, owner);
    // This array belongs to the figure made here and is freed by release(true). Copies made later
    // borrow it.
    figure->tracks = new EArray<VyPropertyTrackCopy*>(10);
    // A blank figure has no element to name a scene, so it falls back to the scene of the board's
    // own element.
    VyScene* scene = element && element->scene ? element->scene
                                               : (owner && owner->boardElement ? owner->boardElement->scene : nullptr);
    figure->ESceneElement::init(scene, "");
    if (element) {
        figure->ESceneElement::copyFrom(*element);
        if (scene) {
            // The scene keeps the tracks of all its elements in one list, so those of this element
            // are picked out and copied for the figure.
            for (ESceneElementProperty* track : scene->tracks) {
                if (!track || track->element != element)
                    continue;
                auto* copy = new VyPropertyTrackCopy;
                copy->assign(track);
                figure->tracks->append(copy);
            }
        }
    }
    figure->isAllowedDrop.setNumber(permissionFrom(element, "allow_drop"));
    figure->isAllowedMatch.setNumber(permissionFrom(element, "allow_match"));
    figure->isAllowedSelect.setNumber(permissionFrom(element, "allow_select"));
    figure->angle = 0.0f;
    figure->hasParticles = elementHasParticles(element);
    // Taken after the element has been copied, so the particles are set up for a figure that
    // already has its element values.
    if (figure->hasParticles)
        figure->particles = acquireFigureParticles(figure);
    // Elements whose parents form a loop would recurse without end; figures at depth 16 get no
    // children, which stops it.
    if (element && scene && depth < CHILD_FIGURE_DEPTH_LIMIT) {
        for (ESceneElement* candidate : scene->updateOrder) {
            if (!candidate || candidate->parent != element || candidate == element)
                continue;
            EFigure* child = owner->takeFigure();
            initFigure(child, candidate, owner, addToActive, depth + 1);
            // Linked after the recursive call because that call resets parentNode to null.
            child->parentNode = figure;
            child->parent = figure;
            figure->childFigures.append(child);
        }
    }
    // Reached after the recursion, so child figures stand in the active list ahead of their
    // parent.
    if (addToActive && owner)
        owner->activeFigures.append(figure);
    // A figure without a parent gets its place from its field. tick() adds that place to x and y,
    // so the element's own scene position would shift the figure off its cell if it stayed.
    if (!figure->parent) {
        figure->xValue.setNumber(0.0f);
        figure->yValue.setNumber(0.0f);
    }
}

// A copy of a child figure (and its own children) under the parent figure.
void copyChildFigure(EFigure* parentFigure, EFigure* source, ETable* owner, int depth) {
    // copyFrom() copies the source's children as well, so one call brings the whole subtree. It
    // also copies the source's parentNode, which is why the new parent is set afterwards.
    EFigure* copy = owner->takeFigure();
    copy->copyFrom(source, nullptr);
    copy->parentNode = parentFigure;
    copy->parent = parentFigure;
    parentFigure->childFigures.append(copy);
    (void)depth;
}

}  // namespace

EFigure::~EFigure() {
    // The board's pool deletes figures when the board goes; what they own goes with them.
}

void EFigure::initFromElement(ESceneElement* element, ETable* owner, bool addToActive) {
    initFigure(this, element, owner, addToActive, 0);
}

// Only the child figures are added to the board's active list here, not the copy itself. Without a
// prototype the figure is just reset and keeps its board.
void EFigure::copyFrom(EFigure* prototype, EFigure* pattern) {
    ETable* owner = prototype ? prototype->board : board;
    resetFigureState(this, owner);
    if (!prototype)
        return;
    static_cast<ETransform&>(*this) = static_cast<const ETransform&>(*prototype);
    parentNode = prototype->parentNode;
    width = prototype->width;
    height = prototype->height;
    red = prototype->red;
    green = prototype->green;
    blue = prototype->blue;
    alpha = prototype->alpha;
    nodeDepth = prototype->nodeDepth;
    busyCount = 0;
    busy = false;
    ESceneElement::init(prototype->scene, "");
    ESceneElement::copyFrom(*prototype);
    figureKind = prototype->figureKind;
    // Permissions are read at the moment of copying: a prototype that allows dropping but is
    // asleep gives a copy with isAllowedDrop 0.
    const bool prototypeIdle = !prototype->busy && prototype->busyCount == 0;
    isAllowedDrop.setNumber(allows(prototype->isAllowedDrop) && prototypeIdle ? 1.0f : 0.0f);
    isAllowedSelect.setNumber(allows(prototype->isAllowedSelect) && prototypeIdle ? 1.0f : 0.0f);
    isAllowedMatch.setNumber(allows(prototype->isAllowedMatch) && prototypeIdle ? 1.0f : 0.0f);
    // Borrowed from the prototype. A copy must be released with withTracks false, or the prototype
    // and its other copies would be left with a deleted array.
    tracks = prototype->tracks;
    visible = true;
    hasParticles = prototype->hasParticles;
    if (hasParticles)
        particles = acquireFigureParticles(this);
    if (!owner)
        return;
    for (EFigure* child : prototype->childFigures) {
        copyChildFigure(this, child, owner, 0);
        owner->activeFigures.append(childFigures[childFigures.count() - 1]);
    }
    if (pattern) {
        // The pattern itself is not copied, only its children, which are added after the
        // prototype's own.
        for (EFigure* child : pattern->childFigures) {
            copyChildFigure(this, child, owner, 0);
            owner->activeFigures.append(childFigures[childFigures.count() - 1]);
        }
    }
}

// withTracks is passed on to the child figures, so a prototype's whole subtree frees its tracks in
// one call while a copy's subtree leaves the shared ones alone.
void EFigure::release(bool withTracks) {
    if (withTracks && tracks) {
        tracks->deleteAll();
        delete tracks;
    }
    // Cleared even when the array lives on, so a pooled figure holds no pointer to tracks its
    // prototype may delete.
    tracks = nullptr;
    if (particles)
        releaseFigureParticles(this, particles);
    particles = nullptr;
    if (resourcesAcquired) {
        releaseResources();
        resourcesAcquired = false;
    }
    // Both base classes keep effects of their own under the same method name, so each is called by
    // its qualified name.
    EElement::deleteEffects();
    ESceneElement::deleteEffects();
    for (EFigure* child : childFigures) {
        // A child that was released on its own is already on the free list; it must not be
        // released a second time.
        if (child->inFreeList)
            continue;
        if (board) {
            board->releaseFigure(child, withTracks);
        } else {
            child->release(withTracks);
        }
    }
    childFigures.removeAll();
    field = nullptr;
    parentNode = nullptr;
}

void EFigure::tick() {
    // 1. Sleep.
    if (sleepTime.type == vtNumber) {
        // Each tick takes 0.01, so a sleep time of 1 lasts about 100 ticks. The tick that brings
        // it to 0 or below no longer counts as busy.
        sleepTime.setNumber(sleepTime.payload.number - 0.01f);
        if (sleepTime.payload.number > 0.0f)
            busyCount++;
    }
    // 2. The scene's keyframe tracks of the source element.
    if (tracks) {
        // Applied before the spring and the placement, so the values written by the tracks are
        // used in this same tick.
        for (const VyPropertyTrackCopy* track : *tracks)
            track->applyTo(this);
    }
    // 3. A pulse from the figure's own field.
    if (emitPulse.type == vtNumber && emitPulse.payload.number != 0.0f) {
        if (board && field)
            board->emitPulse(field->column, field->row, emitPulse.payload.number, 0.0f);
        // A pulse fires once: the value returns to 0 even when the figure has no field to send it
        // from.
        emitPulse.setNumber(0.0f);
    }
    // 4. Spring back to the field's centre.
    if (spring) {
        // The offset moves first, then the speed is damped and pulled towards 0 by the new offset.
        // From x = 10 at rest, x goes 10, 9, 7.2 while velocityX goes -1, -1.8, -2.34.
        x += velocityX;
        y += velocityY;
        velocityX *= 0.9f;
        velocityY *= 0.9f;
        velocityX -= 0.1f * x;
        velocityY -= 0.1f * y;
    }
    // 5. Frames, node effects and children, busy flag, element effects.
    stepFrames();
    EElement::updateEffects();
    for (EElement* child : nodeChildren)
        child->tick();
    // Counts gathered up to here become this tick's busy flag, then start again from 0. The
    // effects and node children must therefore run before this line to be counted.
    busy = busyCount > 0;
    busyCount = 0;
    ESceneElement::updateEffects();
    // 6. Placement through the chain figure, field, board.
    const bool onField = parentNode && parentNode->nodeKind == NODE_FIELD;
    const bool onBoard = parentNode && parentNode->nodeKind == NODE_BOARD;
    if (onField || onBoard) {
        // On a field the starting point is the field's current move offset, so a falling figure
        // travels with it; directly on the board it is 0, 0.
        float px = onField ? static_cast<EField*>(parentNode)->moveX : 0.0f;
        float py = onField ? static_cast<EField*>(parentNode)->moveY : 0.0f;
        float scale = 1.0f, turn = 0.0f;
        transformPoint(&px, &py, &scale, &turn);
        // The element is ticked with board values for a moment and then gets its own back. Without
        // the restore, the field position would be added again on every tick.
        const EValue saved[5] = {xValue, yValue, sxValue, syValue, angleValue};
        if (xValue.type == vtNumber)
            xValue.setNumber(xValue.payload.number + px);
        if (yValue.type == vtNumber)
            yValue.setNumber(yValue.payload.number + py);
        if (sxValue.type == vtNumber)
            sxValue.setNumber(sxValue.payload.number * scale);
        if (syValue.type == vtNumber)
            syValue.setNumber(syValue.payload.number * scale);
        // The turn is in radians and the element's angle in degrees with the opposite sense: a
        // turn of pi / 2 takes 90 from the angle.
        if (angleValue.type == vtNumber)
            angleValue.setNumber(angleValue.payload.number - turn * 180.0f / std::numbers::pi_v<float>);
        refresh();
        ESceneElement::tick();
        xValue = saved[0];
        yValue = saved[1];
        sxValue = saved[2];
        syValue = saved[3];
        angleValue = saved[4];
    } else {
        // Child figures come this way: their values stay relative to the parent figure and get no
        // field offset.
        refresh();
        ESceneElement::tick();
    }
    // 7. Depth, child figures.
    nodeDepth = zValue.type == vtNumber ? zValue.payload.number : 0.0f;
    for (EFigure* child : childFigures)
        child->tick();
}

void EFigure::draw(float drawAlpha) {
    if (parent && parent->aValue.type == vtNumber)
        drawAlpha *= parent->aValue.payload.number;
    // Read once and kept, so that the clip begun below is ended under the same condition.
    const bool clipped = field && field->entering;
    if (clipped) {
        float clip[8];
        field->worldQuad(clip);
        beginQuadStencilClip(clip);
    }
    ESceneElement::draw(drawAlpha, true, false);
    const float counter = field ? field->lightCounter : 0.0f;
    if (counter > 0.0f && picture) {
        const float half = field->lightPeriod * 0.5f;
        // A triangle over the light period: with a period of 10, counter 2 gives 0.4, 5 gives 1
        // and 8 gives 0.4 again. A period of 0 gives no light instead of a division by 0.
        const float share = half > 0.0f ? (counter >= half ? 1.0f - (counter - half) / half : counter / half) : 0.0f;
        const std::int8_t savedMode = picture->blendMode;
        picture->blendMode = 2;
        ESceneElement::draw(drawAlpha * share, true, false);
        // The mode is changed only for the second draw; left in place, it would also alter the
        // next ordinary one.
        picture->blendMode = savedMode;
    }
    if (clipped)
        endStencilClip();
}

// Returns the live value, not a copy: a number written to "emit_pulse" or "sleep_time" through the
// pointer is picked up by tick().
EValue* EFigure::getProperty(EInternedString key) {
    const EBoardNames& names = boardNames();
    if (key == names.row)
        return &rowValue;
    if (key == names.column)
        return &columnValue;
    if (key == names.isAllowedDrop)
        return &isAllowedDrop;
    if (key == names.isAllowedSelect)
        return &isAllowedSelect;
    if (key == names.isAllowedMatch)
        return &isAllowedMatch;
    if (key == names.emitPulse)
        return &emitPulse;
    if (key == names.sleepTime)
        return &sleepTime;
    // A custom property hides a scene element key of the same name.
    if (key) {
        if (ENamedValue* custom = customProperties.findOrAdd(key, false))
            return &custom->value;
    }
    return ESceneElement::getProperty(key);
}

}  // namespace NSMatch3
