/*
 * Places points through a chain of nodes and runs each node's timed effects. Forward transforms
 * work from the node outwards through parentNode; the inverse works from the outermost node
 * inwards. A tick updates the node's own effects, then its children, and last turns busyCount into
 * the busy flag. The node owns its effects but not its children, so children have to be unlinked
 * before they are deleted elsewhere.
 */
#include "source/minigames/grid_match3/EElement.h"

#include <cmath>

#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "source/minigames/grid_match3/EEffect.h"

namespace NSMatch3 {

namespace {

// The untextured picture the outlines are drawn with; made on first use for the renderer in
// use, kept for the run.
KGraphic* outlinePicture() {
    static KGraphic* picture = createGraphic();
    return picture;
}

void placePoint(const ETransform& t, float* px, float* py) {
    // Both inputs are read into u and v before either output is written. With offset 5, scale 2,
    // angle 0 and x = 100, a point at 10 lands at (5 + 10) x 2 + 100 = 130.
    const float u = (t.offsetX + *px) * t.scaleX;
    const float v = (t.offsetY + *py) * t.scaleY;
    const float c = std::cos(t.angle), s = std::sin(t.angle);
    *px = u * c - v * s + t.x;
    *py = v * c + u * s + t.y;
}

}  // namespace

EElement::~EElement() {
    nodeEffects.deleteAll();
}

void EElement::transformQuad(float points[8]) const {
    for (int i = 0; i < 4; i++)
        placePoint(*this, &points[2 * i], &points[2 * i + 1]);
    if (parentNode)
        parentNode->transformQuad(points);
}

void EElement::transformPoint(float* px, float* py, float* scale, float* turn) const {
    if (turn)
        *turn += angle;
    // Only scaleX enters the running scale, so a node scaled unevenly reports its x scale.
    if (scale)
        *scale *= scaleX;
    placePoint(*this, px, py);
    if (parentNode)
        parentNode->transformPoint(px, py, scale, turn);
}

// The parents are undone first, then position, rotation, scale and offset. In the example of
// placePoint, 130 returns as (130 - 100) / 2 - 5 = 10. A zero scale has no inverse and gives 0.
void EElement::inverseTransformPoint(float* px, float* py) const {
    if (parentNode)
        parentNode->inverseTransformPoint(px, py);
    const float dx = *px - x, dy = *py - y;
    const float c = std::cos(-angle), s = std::sin(-angle);
    const float rx = dx * c - dy * s;
    const float ry = dy * c + dx * s;
    // The inverse of the forward step, whose offset is added before the scale.
    *px = scaleX != 0.0f ? rx / scaleX - offsetX : 0.0f;
    *py = scaleY != 0.0f ? ry / scaleY - offsetY : 0.0f;
}

void EElement::bind() {
    for (EElement* child : nodeChildren)
        child->bind();
}

void EElement::tick() {
    updateEffects();
    for (EElement* child : nodeChildren)
        child->tick();
    busy = busyCount > 0;
    // A count raised after this point shows in busy only at the next tick.
    busyCount = 0;
}

void EElement::start() {
    for (EElement* child : nodeChildren)
        child->start();
}

void EElement::forwardToChildren() {
    for (EElement* child : nodeChildren)
        child->forwardToChildren();
}

void EElement::draw(float drawAlpha) {
    // The outline of a marked node: its quad filled with its colour and its four edges. The
    // board draws only its figures, so this shows a board's state only to a caller that draws
    // its fields.
    if (!marked)
        return;
    KGraphic* picture = outlinePicture();
    if (!picture)
        return;
    float q[8];
    worldQuad(q);
    const float a = alpha * drawAlpha;
    picture->fillQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], red, green, blue, a);
    for (int i = 0; i < 4; i++) {
        // The last edge wraps from corner 3 back to corner 0.
        const int j = (i + 1) % 4;
        picture->drawLine(q[2 * i], q[2 * i + 1], q[2 * j], q[2 * j + 1], red, green, blue, a);
    }
}

void EElement::localQuad(float points[8]) const {
    const float w = width * 0.5f, h = height * 0.5f;
    const float corners[8] = {-w, -h, w, -h, w, h, -w, h};
    for (int i = 0; i < 8; i++)
        points[i] = corners[i];
}

void EElement::worldQuad(float points[8]) const {
    localQuad(points);
    transformQuad(points);
}

void EElement::updateEffects() {
    for (int i = 0; i < nodeEffects.count();) {
        EEffect* effect = nodeEffects[i];
        if (effect->done) {
            // The index stays put, because another effect now occupies this slot.
            nodeEffects.remove(effect);
            delete effect;
            continue;
        }
        // An effect of length 100 is stepped with tickCount 1 to 100, finishes on the 101st call
        // and is deleted on the next one. The loop reads the count afresh, so an effect appended
        // by a finish is reached in the same pass.
        const int before = effect->tickCount++;
        if (before < effect->length) {
            effect->step();
        } else {
            effect->done = true;
            if (effect->finishCallback)
                effect->finishCallback();
            effect->finish();
        }
        i++;
    }
}

// Neither callback nor finish runs, so no follow-up starts. It must not be called from an effect
// of this node, whose object is still in use after its callback returns.
void EElement::deleteEffects() {
    nodeEffects.deleteAll();
    nodeEffects.removeAll();
}

void EElement::endEffects() {
    // The count is read on each round, so effects that a finish appends are ended too, such as the
    // implode after a match of four.
    for (int i = 0; i < nodeEffects.count(); i++) {
        EEffect* effect = nodeEffects[i];
        if (!effect->done)
            effect->endNow();
    }
    deleteEffects();
}

EEffect* EElement::findEffect(int key) const {
    for (EEffect* effect : nodeEffects) {
        if (!effect->done && effect->key == key)
            return effect;
    }
    return nullptr;
}

}  // namespace NSMatch3
