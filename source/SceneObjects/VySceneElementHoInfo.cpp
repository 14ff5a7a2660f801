/*
 * Resets an element's record to defaults with the screen size as its maximum, while inThisGame
 * survives the reset.
 */
#include "source/SceneObjects/VySceneElementHoInfo.h"

#include "source/core/VyScreenGlobals.h"

void VySceneElementHoInfo::reset(ESceneElement* element) {
    const std::uint8_t keptInThisGame = inThisGame;
    *this = VySceneElementHoInfo{};
    inThisGame = keptInThisGame;
    picked = element;
    maxX = screenWidth;
    maxY = screenHeight;
    disappearType = 1;
}
