// The engine's share of the input state: the poll sees the running content's active scene,
// and the display step of each logic tick.
#include "compat/win32/Win32Input.h"
#include "platform/window/KInput.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/core/services/VyResourceManager.h"
#include "source/game/VyContent.h"

void VyEngine::pollInput() {
    input.poll(currentContent ? currentContent->activeScene : nullptr);
}

void VyEngine::applyDisplayOptions() {
    // Enter pressed since the last tick, as the poll saw it (a tap that came and went before the
    // poll included); it is read from the system while the step waits for its release.
    auto enterDown = [](void*) { return isVirtualKeyDown(VK_RETURN); };
    displayOptions.apply(game, game ? game->getWindow() : nullptr, input.keyIsDown[KEY_CODE_ALT] != 0,
                         input.keyPressed[KEY_CODE_ENTER] != 0, enterDown, nullptr);
    if (resourceManager)
        resourceManager->applyVolumes();
}
