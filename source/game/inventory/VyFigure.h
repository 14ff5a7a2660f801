// A light sprite node bound to one scene element: it borrows the element's picture, size,
// pivot and frame animation and keeps its own position, angle, scales, depth and alpha, so any
// number of figures can show the same element at once, outside the scene's element list.
// Figures form trees: binding an element builds child figures for the element's children, and
// every setter passes its change on to the children, so a tree moves, turns and scales as one
// piece. The item frames of the inventory are made of them, and so are the minigames' balls,
// bubbles and strings. The owner calls update once per logic tick and draw once per frame.
#pragma once

#include "source/core/base/EArray.h"

class ESceneElement;
class VyParticleSystemInstance;
class VyScene;

class VyFigure {
public:
    // The defaults; with an element, binds it (and so builds the child figures).
    VyFigure(VyScene* owner, ESceneElement* boundElement = nullptr, VyFigure* parentFigure = nullptr);
    // Releases the bound element's resources when they are acquired, and deletes the subtree.
    ~VyFigure();
    VyFigure(const VyFigure&) = delete;
    VyFigure& operator=(const VyFigure&) = delete;

    // Takes the element's picture, size, angle, depth, pivot and scales, and builds a child
    // figure for each of its child elements (placed by the child's own offsets).
    void bindElement(ESceneElement* boundElement);

    // Store the value and add the change to every child (so to every descendant).
    void setX(float value);
    void setY(float value);
    void setDepth(float value);
    void setAngle(float value);
    // As above; a negative scale becomes 0 (each child clamps again).
    void setScaleX(float value);
    void setScaleY(float value);
    // Scale 1 and the size given; each child's size becomes its size x scale x old / new.
    void setWidth(float value);
    void setHeight(float value);
    void setAnimating(bool flag);

    // Takes ownership; no re-sort.
    void addChild(VyFigure* figure);
    // Stable sort of the children by depth, ascending.
    void sortChildren();
    // Starts an alpha fade: ticks steps of step each.
    void fade(int ticks, float step) {
        fadeTicks = ticks;
        fadeStep = step;
    }

    // One logic tick: the frame clock, the alpha fade, then the children.
    void update();
    // The subtree: deeper children first, this figure's quad, then the nearer children.
    void draw(float callerAlpha);

    // Deletes every figure of an owning array and frees its storage.
    static void deleteAll(EArray<VyFigure*>& figures);
    // The figure's quad in scene units (top-left, top-right, bottom-right, bottom-left as x, y
    // pairs); a positive angle turns it anticlockwise on screen.
    void corners(float quad[8]) const;

    ESceneElement* element = nullptr;
    EArray<VyFigure*> children{10};
    VyScene* scene = nullptr;
    bool visible = true;
    bool animating = true;
    // The figure has a particle instance of its own (an emitter element's).
    bool hasParticles = false;
    float alpha = 1.0f;
    float angle = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float baseDepth = 0.0f;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
    float frameTime = 0.0f;
    VyFigure* parent = nullptr;
    int fadeTicks = 0;
    float fadeStep = 0.0f;
    // The figure's emitter: a record of the content's particle pools, given back when the
    // figure goes or the emitter dies.
    VyParticleSystemInstance* particles = nullptr;

private:
    void dropParticles();
    void stepParticles();
    void drawSelf(float callerAlpha);
};
