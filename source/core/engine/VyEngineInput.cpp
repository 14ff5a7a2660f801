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
    // Enter is read from the system while the step waits for its release.
    auto enterHeld = [](void*) { return isVirtualKeyHeld(VK_RETURN); };
    displayOptions.apply(game, game ? game->getWindow() : nullptr, input.keyIsDown[KEY_CODE_ALT] != 0, enterHeld,
                         nullptr);
    if (resourceManager)
        resourceManager->applyVolumes();
}
