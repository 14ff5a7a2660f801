/*
 * Shows scene elements through separate sprites that keep their own place, size and frame.
 * bindElement copies the element's layout values and builds a child figure for each child element;
 * from then on the setters store a value and hand the difference down, so positions and angles in
 * the tree are absolute. update advances the frame clock, the fade and the emitter, and draw turns
 * the current values into quads. Figures of one element share its resources through a count common
 * to all figures, and the last one to go gives them back.
 */
#include "source/game/inventory/VyFigure.h"

#include <cmath>
#include <unordered_map>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementDraw.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// How many figures show each element. The element's resources are one reference whoever took
// it, so only the last figure of an element gives them back: the balls of one colour keep their
// picture while one of them goes. Figures live on the main thread only.
std::unordered_map<const ESceneElement*, int>& figuresShowing() {
    static std::unordered_map<const ESceneElement*, int> counts;
    return counts;
}

// True when no other figure shows the element any more.
bool letGoOf(const ESceneElement* element) {
    // With three figures on one element the count goes from 3 to 2 to 1 and both calls return
    // false; the next call erases the entry and returns true. An element that was never counted
    // returns true as well.
    auto& counts = figuresShowing();
    const auto found = counts.find(element);
    if (found == counts.end())
        return true;
    if (--found->second > 0)
        return false;
    counts.erase(found);
    return true;
}

}  // namespace

VyFigure::VyFigure(VyScene* owner, ESceneElement* boundElement, VyFigure* parentFigure)
    : scene(owner), parent(parentFigure) {
    if (boundElement)
        bindElement(boundElement);
}

VyFigure::~VyFigure() {
    dropParticles();
    // letGoOf must stand before the resourcesAcquired test: the other way round, && would skip it
    // when the resources are already gone, and the count would keep a figure that no longer
    // exists.
    if (element && letGoOf(element) && element->resourcesAcquired) {
        element->releaseResources();
        element->resourcesAcquired = false;
    }
    deleteAll(children);
}

void VyFigure::deleteAll(EArray<VyFigure*>& figures) {
    for (int i = 0; i < figures.count(); i++) {
        delete figures[i];
        figures[i] = nullptr;
    }
    figures.removeAll();
}

void VyFigure::dropParticles() {
    if (!particles)
        return;
    // The pools are found through element, so bindElement has to call this before it changes
    // element. Clearing the pointer at the end makes a second call do nothing.
    VyParticlePools* pools = VyParticlePools::of(element);
    particles->clear(pools);
    if (pools)
        pools->giveBackInstance(particles);
    particles = nullptr;
    hasParticles = false;
}

// A null element only ends the running emitter; the figure stays bound to the element it had.
void VyFigure::bindElement(ESceneElement* boundElement) {
    dropParticles();
    if (!boundElement)
        return;
    // The flag sits on the element itself, so when several figures bind it, a later one finds it
    // set and does not acquire again.
    if (!boundElement->resourcesAcquired) {
        boundElement->acquireResources();
        boundElement->resourcesAcquired = true;
    }
    // An emitter element: the figure runs an emitter of its own (taken from the content's
    // pools, so the records stay the pools' whoever ends them).
    if (boundElement->particleSystem) {
        if (VyParticlePools* pools = VyParticlePools::of(boundElement)) {
            particles = pools->takeInstance();
            particles->start(boundElement, true, nullptr, nullptr, 0.0f, 0.0f, -1.0f);
            hasParticles = true;
        }
    }
    // Binding the same element again must not count this figure twice, or the count could not come
    // back down to zero.
    if (element != boundElement) {
        // A figure bound anew keeps its old element's reference where it was, as before.
        if (element)
            letGoOf(element);
        ++figuresShowing()[boundElement];
    }
    element = boundElement;
    width = boundElement->baseWidth;
    height = boundElement->baseHeight;
    angle = numberOf(boundElement->angleValue);
    baseDepth = numberOf(boundElement->zValue) + numberOf(boundElement->offsetZValue);
    pivotX = numberOf(boundElement->transform.pivotX);
    pivotY = numberOf(boundElement->transform.pivotY);
    setScaleX(numberOf(boundElement->transform.scaleX));
    setScaleY(numberOf(boundElement->transform.scaleY));
    if (!scene)
        return;
    // Deeper levels are built first and then shifted. With the root at 0, a child element at x 10
    // and its own child at x 5, the grandchild is put at 5 while the child is still at 0; setting
    // the child to 10 then carries it to 15. Element depths of 5, 7 and 8 become 0, 2 and 3 in the
    // same way.
    for (ESceneElement* candidate : scene->elementList()) {
        if (!candidate || candidate->parent != boundElement || candidate == boundElement)
            continue;
        auto* child = new VyFigure(scene, candidate, this);
        child->setX(numberOf(candidate->xValue) + x);
        child->setY(numberOf(candidate->yValue) + y);
        child->setDepth(numberOf(candidate->zValue) + numberOf(candidate->offsetZValue) - baseDepth);
        children.append(child);
    }
    sortChildren();
}

// Children hold absolute positions, so they get the difference and not the value: moving from 10
// to 25 adds 15, and a child at 12 lands on 27.
void VyFigure::setX(float value) {
    const float change = value - x;
    x = value;
    for (VyFigure* child : children)
        child->setX(child->x + change);
}

void VyFigure::setY(float value) {
    const float change = value - y;
    y = value;
    for (VyFigure* child : children)
        child->setY(child->y + change);
}

void VyFigure::setDepth(float value) {
    const float change = value - depth;
    depth = value;
    for (VyFigure* child : children)
        child->setDepth(child->depth + change);
}

// Only angles are passed on. Each child turns about its own pivot, and its x and y stay as they
// are.
void VyFigure::setAngle(float value) {
    const float change = value - angle;
    angle = value;
    for (VyFigure* child : children)
        child->setAngle(child->angle + change);
}

void VyFigure::setScaleX(float value) {
    if (value < 0.0f)
        value = 0.0f;
    // Taken after the clamp, so the children get the change that really happened: from 0.5, a
    // value of -1 stores 0 and passes on -0.5, which brings a child at 1 to 0.5. Scales are added
    // down the tree, not multiplied.
    const float change = value - scaleX;
    scaleX = value;
    for (VyFigure* child : children)
        child->setScaleX(child->scaleX + change);
}

void VyFigure::setScaleY(float value) {
    if (value < 0.0f)
        value = 0.0f;
    const float change = value - scaleY;
    scaleY = value;
    for (VyFigure* child : children)
        child->setScaleY(child->scaleY + change);
}

// The children are resized by old over new, as the nodes have always done: a frame built at the
// root's own size and then set to the slot's size keeps its children at the matching share.
void VyFigure::setWidth(float value) {
    const float old = width;
    // Written directly because setScaleX would also shift the children's scales, which are still
    // needed below: each child's scale is folded into its new width before its own call resets it
    // to 1.
    scaleX = 1.0f;
    width = value;
    // A new width of 0 would divide by zero; the ratio 0 gives the whole subtree a width of 0
    // instead.
    const float ratio = value != 0.0f ? old / value : 0.0f;
    for (VyFigure* child : children)
        child->setWidth(child->width * child->scaleX * ratio);
}

void VyFigure::setHeight(float value) {
    const float old = height;
    scaleY = 1.0f;
    height = value;
    const float ratio = value != 0.0f ? old / value : 0.0f;
    for (VyFigure* child : children)
        child->setHeight(child->height * child->scaleY * ratio);
}

void VyFigure::setAnimating(bool flag) {
    animating = flag;
    for (VyFigure* child : children)
        child->setAnimating(flag);
}

// The figure keeps its present place, since only later changes reach it through the setters. It
// must not stay in another figure's children, because both parents would delete it.
void VyFigure::addChild(VyFigure* figure) {
    if (!figure)
        return;
    figure->parent = this;
    children.append(figure);
}

void VyFigure::sortChildren() {
    for (int i = 1; i < children.count(); i++) {
        VyFigure* moving = children[i];
        int j = i - 1;
        // The strict comparison keeps children of equal depth in the order they were added.
        while (j >= 0 && children[j]->depth > moving->depth) {
            children[j + 1] = children[j];
            j--;
        }
        children[j + 1] = moving;
    }
}

void VyFigure::update() {
    // frameTime belongs to the figure, so two figures of one element can stand on different
    // frames.
    if (animating && element) {
        // The element's own frame rule, on the figure's clock.
        if (element->frameFrom > element->frameTo) {
            frameTime -= element->frameSpeed;
            if (frameTime <= float(element->frameTo)) {
                frameTime = float(element->frameTo);
                element->isAnimating = false;
            }
        } else {
            frameTime += element->frameSpeed;
            if (element->frameFrom >= 0) {
                element->isAnimating = false;
            } else if (frameTime >= float(element->frameTo)) {
                frameTime = float(element->frameTo);
                element->isAnimating = false;
            }
        }
    }
    // The alpha is not clamped, so ticks and step must fit together: fade(10, -0.1) takes an alpha
    // of 1 to about 0. Children are not included; each runs its own fade.
    if (fadeTicks != 0) {
        fadeTicks--;
        alpha += fadeStep;
    }
    stepParticles();
    for (VyFigure* child : children)
        child->update();
}

void VyFigure::stepParticles() {
    if (!element || !element->particleSystem || !particles)
        return;
    element->visible = true;
    const float level = numberOf(element->runValue);
    if (!particles->started) {
        particles->start(element, true, nullptr, nullptr, 0.0f, 0.0f, -1.0f);
        if (level > 0.5f)
            particles->preEmit();
    } else {
        particles->emitterX = x;
        particles->emitterY = y;
    }
    // The run level is doubled and rounded: 1 gives 2, 0.5 gives 1. A figure that is not animating
    // still updates its emitter, but with 0.
    particles->update(animating ? roundToInt(level * 2.0f) : 0);
    if (!particles->alive) {
        // A dead emitter goes back to the content's free list.
        dropParticles();
    }
}

void VyFigure::corners(float quad[8]) const {
    const float w = width * scaleX;
    const float h = height * scaleY;
    const unsigned short index = sinCosIndex(angle);
    const float c = cosTable[index];
    const float s = sinTable[index];
    // The pivot is a share of the scaled size and lands on x, y. For 100 by 50 with pivot 0.5 at
    // (200, 100), cosine 1 and sine 0 give corners (150, 75), (250, 75), (250, 125), (150, 125).
    // With cosine 0 and sine 1 the top-left goes to (175, 150) and the top-right to (175, 50).
    quad[0] = x - pivotX * w * c - pivotY * h * s;
    quad[1] = y - pivotY * h * c + pivotX * w * s;
    quad[2] = quad[0] + w * c;
    quad[3] = quad[1] - w * s;
    quad[4] = quad[0] + w * c + h * s;
    quad[5] = quad[1] + h * c - w * s;
    quad[6] = quad[0] + h * s;
    quad[7] = quad[1] + h * c;
}

void VyFigure::drawSelf(float callerAlpha) {
    if (!element)
        return;
    if (particles) {
        // The figure may have moved since the last tick, so the emitter gets the position again
        // before it is drawn.
        particles->emitterX = x;
        particles->emitterY = y;
        // An emitter is drawn with the element's alpha; the figure's own alpha, and so its fade,
        // does not enter here.
        particles->draw(numberOf(element->alphaValue) * callerAlpha, true);
        return;
    }
    if (!element->picture)
        return;
    float quad[8];
    corners(quad);
    // Culled as the element itself is, by the camera of the scene the figure is drawn in.
    if (scene && !quadInCameraView(scene->camera, *element, quad))
        return;
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    element->picture->frameRect(roundToInt(frameTime), &rect[0], &rect[1], &rect[2], &rect[3]);
    element->drawQuad(element->picture, alpha * callerAlpha, quad, rect);
}

// Hiding a figure hides its whole subtree.
void VyFigure::draw(float callerAlpha) {
    if (!visible)
        return;
    // Two passes over the same list put this figure between its children; one at equal depth falls
    // into the second pass and so covers it. callerAlpha goes down unchanged, without this
    // figure's alpha.
    for (VyFigure* child : children) {
        if (child->depth > depth)
            child->draw(callerAlpha);
    }
    drawSelf(callerAlpha);
    for (VyFigure* child : children) {
        if (child->depth <= depth)
            child->draw(callerAlpha);
    }
}
