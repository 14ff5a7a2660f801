#include "source/core/base/EVector2.h"

#include "source/core/base/VyScreenGlobals.h"

bool EVector2::isInViewport() const {
    // Pointer positions include the screen offset: the game screen is centred in an area that
    // is the screen plus an offset on both sides.
    float right = screenWidth + 2.0f * screenOffsetX;
    float bottom = screenHeight + 2.0f * screenOffsetY;
    return x >= 0.0f && y >= 0.0f && x <= right && y <= bottom;
}
