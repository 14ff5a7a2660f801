#include "source/core/VyDisplayOptions.h"

#include "platform/window/KWindow.h"
#include "source/core/VyGame.h"

void VyDisplayOptions::apply(VyGame* game, bool altHeld, KeyReader enterDown, void* user) {
    if (!game)
        return;
    KWindow* window = game->getWindow();
    EValue* fullScreen = game->getOption(OPTION_FULLSCREEN);

    if (altHeld && enterDown && enterDown(user)) {
        // One toggle per press: wait for the release. A window that closes or loses the focus
        // meanwhile may never report it, so that ends the wait too.
        while (window && enterDown(user) && !window->isQuitRequested() && window->hasFocus()) {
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
}
