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
    // Alt held at the last tick or seen down since, and Enter pressed since then, as the polls
    // saw them: a tap that came and went before a poll counts, also when a later poll of a frame
    // that ran no tick found the key up again, and Alt let go just before the poll that sees
    // Enter (the keys of a quick chord reach the polls of more than one frame). Enter is read from
    // the system while the step waits for its release.
    auto enterDown = [](void*) { return isVirtualKeyDown(VK_RETURN); };
    const bool altDown = input.keyIsDown[KEY_CODE_ALT] != 0 || input.keyPressed[KEY_CODE_ALT] != 0 ||
                         input.keyWasDown[KEY_CODE_ALT] != 0;
    displayOptions.apply(game, game ? game->getWindow() : nullptr, altDown, input.keyPressed[KEY_CODE_ENTER] != 0,
                         enterDown, nullptr);
    if (resourceManager)
        resourceManager->applyVolumes();
}
