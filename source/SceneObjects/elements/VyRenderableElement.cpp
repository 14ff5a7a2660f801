/*
 * Reads an element's flips, colour and hover level into a plain struct, and mirrors a picture by
 * reordering the corners of its source quad.
 */
#include "source/SceneObjects/elements/VyRenderableElement.h"

#include <algorithm>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// Only a number of exactly 1 switches a flip on.
bool isNumberOne(const EValue& value) {
    return value.type == vtNumber && value.payload.number == 1.0f;
}

}  // namespace

VyRenderableElementLook renderableElementLook(const ESceneElement* element) {
    VyRenderableElementLook look;
    if (!element)
        return look;
    look.flipX = isNumberOne(element->flipXValue);
    look.flipY = isNumberOne(element->flipYValue);
    look.red = numberOr(element->rValue, 1.0f);
    look.green = numberOr(element->gValue, 1.0f);
    look.blue = numberOr(element->bValue, 1.0f);
    look.hoverLevel = element->hoverLevel;
    return look;
}

void flipSourceQuad(const VyRenderableElementLook& look, float* q) {
    auto swapCorners = [q](int a, int b) {
        std::swap(q[a * 2], q[b * 2]);
        std::swap(q[a * 2 + 1], q[b * 2 + 1]);
    };
    if (look.flipX) {
        swapCorners(0, 1);
        swapCorners(2, 3);
    }
    // With both flips the corners 0 1 2 3 become 1 0 3 2 and then 2 3 0 1, a half turn.
    if (look.flipY) {
        swapCorners(0, 3);
        swapCorners(1, 2);
    }
}
