// Element drawing. PLACEHOLDER: the element's draw path lands with the picture classes and
// replaces these bodies; until then an element draws nothing.
#include "source/SceneObjects/ESceneElement.h"

void ESceneElement::drawPlain(float alpha) {
    draw(alpha, false, true);
}

void ESceneElement::draw(float, bool, bool) {}

void ESceneElement::drawQuad(VyRenderable*, float, const float*, const float*) {}
