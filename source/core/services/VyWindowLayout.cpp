/*
 * Picks a starting size from the requested mode and the desktop height, may then drop the wide
 * mode by comparing aspect ratios, and falls back to fixed smaller sizes when the desktop cannot
 * hold the window.
 */
#include "source/core/services/VyWindowLayout.h"

#include "source/core/base/VyScreenGlobals.h"

VyWindowLayout chooseWindowLayout(const VyGameInfo& info, bool wide, VyDesktop& desktop) {
    VyWindowLayout layout;
    layout.wide = wide;

    const int baseWidth = wide ? 1280 : 1024;
    const int desktopWidth = desktop.getDesktopWidth();
    const int desktopHeight = desktop.getDesktopHeight();
    // The room a portrait window has: the desktop less the task bar and the frame.
    const int portraitRoom = desktopHeight - 96;
    if (info.portraitMode) {
        // Keeps the portrait shape at the available height: a desktop 1080 high leaves 984, so a
        // wide window becomes 768 * 984 / 1280, cut to 590.
        layout.windowedWidth =
            static_cast<int>(768.0f * static_cast<float>(portraitRoom) / static_cast<float>(baseWidth));
        layout.windowedHeight = portraitRoom;
    } else {
        layout.windowedWidth = baseWidth;
        layout.windowedHeight = 768;
    }

    if (layout.wide) {
        // Read before the portrait branch below overwrites screenHeight.
        const float k = 1.0f / screenHeight;
        const float wideAspect = info.wideScreenWidth * k;
        const float desktopAspect = static_cast<float>(desktopWidth) / static_cast<float>(desktopHeight);
        const float normalAspect = info.screenWidth * k;
        // With widths 1280 and 1024 over height 768, a 1280x1024 desktop (1.25) drops the wide
        // mode, while 1440x900 (1.6) keeps it.
        if (!info.forceWide && wideAspect > desktopAspect &&
            (wideAspect - desktopAspect) > (desktopAspect - normalAspect)) {
            layout.wide = false;
            if (!info.portraitMode) {
                if (info.wideScreen) {
                    screenWidth = info.screenWidth;
                    screenHalfWidth = info.screenWidth / 2.0f;
                    // Half the surplus width goes on each side: 1280 against 1024 gives 128.
                    screenOffsetX = (info.wideScreenWidth - info.screenWidth) / 2.0f;
                }
                layout.windowedWidth = 1024;
                layout.windowedHeight = 768;
            } else {
                if (info.wideScreen) {
                    screenHeight = info.screenWidth;
                    screenHalfHeight = info.screenWidth / 2.0f;
                    screenOffsetY = (info.wideScreenWidth - info.screenWidth) / 2.0f;
                }
                layout.windowedWidth = 768;
                layout.windowedHeight = 1024;
                // A desktop too low for any room divides nothing.
                const int n = portraitRoom > 0 ? 1024 / portraitRoom : 0;
                // The quotient is whole: a room of 504 gives 2 and a 384x512 window; a room above
                // 1024 gives 0 and keeps the size.
                if (n != 0) {
                    layout.windowedWidth /= n;
                    layout.windowedHeight /= n;
                }
            }
            if (!desktop.windowFitsOnDesktop(layout.windowedWidth, layout.windowedHeight)) {
                layout.windowedWidth = 800;
                layout.windowedHeight = 600;
            }
        }
    }
    // 1000x600 keeps the 5:3 shape of 1280x768.
    if (layout.wide && !desktop.windowFitsOnDesktop(1280, 768)) {
        layout.windowedWidth = 1000;
        layout.windowedHeight = 600;
    }
    return layout;
}
