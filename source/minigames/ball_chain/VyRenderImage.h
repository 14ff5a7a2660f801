// The ball-chain scene's drawing surface: a sheet put in place of the "render" element's picture,
// so that the balls are drawn at that element's place in the scene's depth order. Its quad is
// ignored: drawing it draws the scene's balls with the alpha it is given.
#pragma once

#include "source/SceneObjects/elements/VySceneImage.h"

class VySceneZuma;

class VyRenderImage : public VySceneImage {
public:
    explicit VyRenderImage(VySceneZuma* owner) : scene(owner) {}
    // Drops the texture references the surface took for itself.
    ~VyRenderImage() override;

    void draw(ESceneElement* element, float alpha, const float* source, const float* destination) override;

    VySceneZuma* scene = nullptr;
    // The surface holds its own references on its texture (taken by the scene at set-up).
    bool ownReferences = false;
};
