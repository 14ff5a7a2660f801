// The shooters' drawing surface: a sheet put in place of the "render" element's picture, so that
// the figures of a minigame (balls, bubbles, shots) are drawn at that element's place in the
// scene's depth order. Its quad is ignored: drawing it asks its drawer to draw the figures with
// the alpha it is given.
#pragma once

#include <vector>

#include "source/SceneObjects/elements/VySceneImage.h"

class ESceneElement;
class VyParticleSystem;
class VyScene;

// What a render surface draws through.
class VyFigureDrawer {
public:
    virtual void drawFigures(float alpha) = 0;

protected:
    ~VyFigureDrawer() = default;
};

class VyRenderImage : public VySceneImage {
public:
    explicit VyRenderImage(VyFigureDrawer* owner) : drawer(owner) {}
    // Drops the texture references the surface took for itself.
    ~VyRenderImage() override;

    void draw(ESceneElement* element, float alpha, const float* source, const float* destination) override;

    // Puts a surface made by the caller in place of the element's picture: the surface takes the
    // picture's texture and name with references of its own; the element's own picture is kept
    // (with a reference) in ownPicture, for restoreRender to give back.
    static void install(ESceneElement* render, VyRenderImage* surface, VyRenderable*& ownPicture);
    // Undoes install and deletes the surface; both pointers become null.
    static void restore(ESceneElement* render, VyRenderImage*& surface, VyRenderable*& ownPicture);

    VyFigureDrawer* drawer = nullptr;
    // The surface holds its own references on its texture (taken at install).
    bool ownReferences = false;
};

// A shooter's bullet element shows a kind's picture (keeping its own picture the first time);
// while "#runtime_loading" is 1 the kind's textures are acquired for it.
void showKind(VyScene* scene, ESceneElement* bullet, ESceneElement* kind);

// References a minigame holds on the pictures (and particle descriptions) its figures show, taken
// once per element: deleting a figure gives back its element's resources, which must not take
// the picture away from the other figures of that kind.
class VyHeldElements {
public:
    ~VyHeldElements() { releaseAll(); }
    void hold(ESceneElement* element);
    void releaseAll();

private:
    struct Held {
        ESceneElement* element;
        VyRenderable* picture;
        VyParticleSystem* particles;
    };
    std::vector<Held> held;
};
