// The game executable: the entry point and nothing else.
#include <ctime>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Window.h"
#include "platform/window/KWindow.h"
#include "source/core/engine/VyGame.h"

// The command line is not read. A game that could not start ends with status 1.
int WinMain(HINSTANCE, HINSTANCE, char*, int) {
    win32::srand(static_cast<unsigned int>(std::time(nullptr)));
    VyGame* game = getGame();
    if (game->getWindow()) {
        delete game->getWindow();
        game->setWindow(nullptr);
    }
    game->main();
    const int status = game->hasStartFailed() ? 1 : 0;
    deleteGame();
    return status;
}

int main() {
    return WinMain(nullptr, nullptr, nullptr, 1);
}
