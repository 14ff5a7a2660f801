// The grid match-three's own small scene graph: every board, field and figure is a node with a
// transform, a parent node, children, a busy counter and a list of timed node effects. A point
// of a figure is placed through the chain figure, field, board.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"

namespace NSMatch3 {

class EEffect;

// Node kinds.
enum ENodeKind : std::int32_t { NODE_NONE = 0, NODE_BOARD = 1, NODE_FIELD = 2, NODE_FIGURE = 3 };

// A 2D transform: a point p of the node becomes, with u = (offset x + p.x) x scale x and
// v = (offset y + p.y) x scale y, (u cos a - v sin a + x, v cos a + u sin a + y) in its parent.
struct ETransform {
    float x = 0.0f;
    float y = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // Radians.
    float angle = 0.0f;
};

class EElement : public ETransform {
public:
    explicit EElement(ENodeKind kind = NODE_NONE) : nodeKind(kind) {}
    // Deletes the effects.
    virtual ~EElement();
    EElement(const EElement&) = delete;
    EElement& operator=(const EElement&) = delete;

    // Four points (x, y pairs) from node space into the parent's space, then on through the
    // parent.
    virtual void transformQuad(float points[8]) const;
    // A point, with the running scale multiplied and the running angle added, through this
    // node and on through the parent.
    virtual void transformPoint(float* px, float* py, float* scale, float* turn) const;
    // A point of the outermost space into this node's space.
    virtual void inverseTransformPoint(float* px, float* py) const;
    // Bind, start and the seventh operation pass the call on to the children.
    virtual void bind();
    // Effects, children, busy flag.
    virtual void tick();
    virtual void start();
    virtual void forwardToChildren();
    // The outline of a marked node: its quad filled with its colour and its edges (never seen
    // in play: the board draws only figures).
    virtual void draw(float alpha);
    // (-w/2, -h/2), (w/2, -h/2), (w/2, h/2), (-w/2, h/2).
    virtual void localQuad(float points[8]) const;
    // Deletes done effects, steps the others, finishes those that ran their length.
    virtual void updateEffects();

    // Marks every effect of the node done without running its finish (the node's effects end
    // with the node or its figure).
    void deleteEffects();
    // Ends every effect: each is marked done, its callback and finish run now.
    void endEffects();
    // The first effect of that key that is not done, or null.
    EEffect* findEffect(int key) const;
    // The node's local quad placed through the chain.
    void worldQuad(float points[8]) const;
    // The node's centre in its parent's space (its position).
    float centreX() const { return x; }
    float centreY() const { return y; }

    ENodeKind nodeKind;
    EElement* parentNode = nullptr;
    // Raised during a tick; busy is set from it at the end of the tick.
    std::int32_t busyCount = 0;
    bool busy = false;
    // Not owned.
    EArray<EElement*> nodeChildren{10};
    bool marked = false;
    float width = 0.0f;
    float height = 0.0f;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
    float nodeQuad[8] = {};
    float nodeDepth = 0.0f;
    // Owned.
    EArray<EEffect*> nodeEffects{10};
};

}  // namespace NSMatch3
