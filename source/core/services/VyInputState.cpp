#include "source/core/services/VyInputState.h"

#include <cstring>

#include "compat/win32/Win32Input.h"
#include "compat/win32/Win32Window.h"
#include "platform/window/KInput.h"

namespace {

bool systemIsHeld(int virtualKey) {
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

bool systemIsToggledOn(int virtualKey) {
    return (GetKeyState(virtualKey) & 1) != 0;
}

bool systemButtonsSwapped() {
    return GetSystemMetrics(SM_SWAPBUTTON) != 0;
}

const VyInputReader systemReader{systemIsHeld, systemIsToggledOn, systemButtonsSwapped};
const VyInputReader* inputReader = &systemReader;

// Sets was-down and pressed for an entry seen down now and not down at the last tick.
void notePress(std::uint8_t isDown, std::uint8_t& wasDown, std::uint8_t& pressed) {
    if (isDown && !wasDown) {
        wasDown = 1;
        pressed = 1;
    }
}

}  // namespace

void setEngineInputReader(const VyInputReader* reader) {
    inputReader = reader ? reader : &systemReader;
}

bool isVirtualKeyHeld(int virtualKey) {
    return inputReader->isHeld(virtualKey);
}

void VyInputState::poll(VyScene* activeScene) {
    const VyInputReader& reader = *inputReader;
    for (int i = 0; i < KEY_COUNT; i++) {
        const int virtualKey = getVirtualKeyOfKeyCode(i);
        // The two lock keys read as down while their light is on, not while held.
        const bool lockKey = i == KEY_CODE_NUM_LOCK || i == KEY_CODE_SCROLL_LOCK;
        keyIsDown[i] = (lockKey ? reader.isToggledOn(virtualKey) : reader.isHeld(virtualKey)) ? 1 : 0;
        notePress(keyIsDown[i], keyWasDown[i], keyPressed[i]);
    }

    bool primary = false;
    bool secondary = false;
    if (touchEmulationOn) {
        primary = isTouchDown();
    } else {
        const bool swapped = reader.buttonsSwapped();
        if (!mouseEnabled)
            primary = reader.isHeld(VK_RETURN);
        else
            primary = reader.isHeld(swapped ? VK_RBUTTON : VK_LBUTTON);
        secondary = reader.isHeld(swapped ? VK_LBUTTON : VK_RBUTTON);
    }
    // The window's latches are the low (primary) and high (secondary) byte of the synthetic
    // button state: a click that came and went between two polls still counts.
    buttonIsDown[0] = (primary || leftPressLatched) ? 1 : 0;
    buttonIsDown[1] = (secondary || rightPressLatched) ? 1 : 0;

    if (!buttonWasDown[0] && buttonIsDown[0] && activeScene)
        clickScene = activeScene;

    wheelDelta = touchEmulationOn ? std::int16_t(0) : lastWheelDelta;
    lastWheelDelta = 0;

    for (int j = 0; j < 2; j++)
        notePress(buttonIsDown[j], buttonWasDown[j], buttonPressed[j]);
}

void VyInputState::rollOver() {
    std::memcpy(keyWasDown, keyIsDown, sizeof(keyWasDown));
    std::memset(keyPressed, 0, sizeof(keyPressed));
    std::memcpy(buttonWasDown, buttonIsDown, sizeof(buttonWasDown));
    std::memset(buttonPressed, 0, sizeof(buttonPressed));
    wheelDelta = 0;
    leftPressLatched = false;
    rightPressLatched = false;
}

void VyInputState::clear() {
    std::memset(keyWasDown, 0, sizeof(keyWasDown));
    std::memset(keyIsDown, 0, sizeof(keyIsDown));
    std::memset(keyPressed, 0, sizeof(keyPressed));
    std::memset(buttonWasDown, 0, sizeof(buttonWasDown));
    std::memset(buttonIsDown, 0, sizeof(buttonIsDown));
    std::memset(buttonPressed, 0, sizeof(buttonPressed));
    wheelDelta = 0;
    clickScene = nullptr;
}
