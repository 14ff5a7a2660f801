// The game executable: the entry point and nothing else.
#include <ctime>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Window.h"
#include "platform/window/KWindow.h"
#include "source/core/VyGame.h"

// The command line is not read.
int WinMain(HINSTANCE, HINSTANCE, char*, int) {
    win32::srand(static_cast<unsigned int>(std::time(nullptr)));
    VyGame* game = getGame();
    if (game->getWindow()) {
        delete game->getWindow();
        game->setWindow(nullptr);
    }
    game->main();
    deleteGame();
    return 0;
}

int main() {
    return WinMain(nullptr, nullptr, nullptr, 1);
}
