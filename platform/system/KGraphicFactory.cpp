// The factory of empty pictures for the current renderer.
#include "platform/system/KSystem.h"

KGraphic* createGraphic() {
    // The picture classes (the Direct3D 9 picture for renderer kinds 0 and 3, the OpenGL one
    // for kind 1) are not part of the engine yet; until they are, no picture can be made and
    // callers take the "none" path they already handle.
    return nullptr;
}
