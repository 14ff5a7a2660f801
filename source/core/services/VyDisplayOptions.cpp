#include "source/core/services/VyDisplayOptions.h"

#include "platform/window/KWindow.h"
#include "source/core/services/VyGameServices.h"

void VyDisplayOptions::apply(VyGameServices* game, KWindow* window, bool altHeld, bool enterPressed,
                             KeyReader enterDown, void* user) {
    if (!game)
        return;
    EValue* fullScreen = game->getOption(OPTION_FULLSCREEN);

    if (altHeld && (enterPressed || (enterDown && enterDown(user)))) {
        // One toggle per press: wait for the release. A window that closes or loses the focus
        // meanwhile may never report it, so that ends the wait too.
        while (window && enterDown && enterDown(user) && !window->isQuitRequested() && window->hasFocus()) {
            Sleep(0);
            window->processEvents();
        }
        fullScreen->setNumber(game->isFullScreenOptionOn() ? 0.0f : 1.0f);
    }

    game->forceFullScreenIfNeeded();

    bool wanted = game->isFullScreenOptionOn();
    if (window && wanted != m_fullScreenApplied) {
        if (window->toggleFullScreen(wanted))
            m_fullScreenApplied = wanted;
        else
            fullScreen->setNumber(wanted ? 0.0f : 1.0f);
    }

    // The aspect correction follows its option too: a script may change "##fixed_aspect_ratio"
    // without asking for "update_aspect_ratio".
    const int aspect = game->getOptionInt(OPTION_FIXED_ASPECT_RATIO) != 0 ? 1 : 0;
    if (window && aspect != m_aspectApplied) {
        window->setAspectCorrection(aspect != 0);
        m_aspectApplied = aspect;
    }
}
