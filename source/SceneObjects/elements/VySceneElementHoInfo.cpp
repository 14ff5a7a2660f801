/*
 * Returns a hidden-object record to its defaults for one element, carrying a single flag across
 * the whole-struct assignment.
 */
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"

#include "source/core/base/VyScreenGlobals.h"

void VySceneElementHoInfo::reset(ESceneElement* element) {
    const std::uint8_t keptInThisGame = inThisGame;
    *this = VySceneElementHoInfo{};
    inThisGame = keptInThisGame;
    picked = element;
    maxX = screenWidth;
    maxY = screenHeight;
    disappearType = 1;
}
