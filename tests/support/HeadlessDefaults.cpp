// Every test program runs headless unless its environment says otherwise: SDL's offscreen video
// driver and its dummy audio driver. Set before main, so plain ctest, a test program run by
// hand and the programs a test starts all see the same drivers.
#include <cstdlib>

namespace {

struct HeadlessDefaults {
    HeadlessDefaults() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
};

const HeadlessDefaults headlessDefaults;

}  // namespace
