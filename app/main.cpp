// The game executable: the entry point and nothing else.
#include <cstdio>

#include "platform/system/KSystem.h"

int main() {
    std::printf("The engine's foundation is built, but the game cannot show anything yet:\n"
                "the window, pictures and the start-up splash come in later steps.\n");
    return 0;
}
