/*
 * Passes the render element's draw call on to the scene's ball drawing and gives back the
 * surface's texture references.
 */
#include "source/minigames/ball_chain/VyRenderImage.h"

#include "source/minigames/ball_chain/VySceneZuma.h"

VyRenderImage::~VyRenderImage() {
    if (ownReferences)
        releaseTextures();
}

void VyRenderImage::draw(ESceneElement*, float alpha, const float*, const float*) {
    if (scene)
        scene->drawBalls(alpha);
}
