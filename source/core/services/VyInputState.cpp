#include "source/core/services/VyInputState.h"

#include <cstring>

#include "compat/win32/Win32Input.h"
#include "compat/win32/Win32Window.h"
#include "platform/window/KInput.h"

namespace {

// Held now (the high bit), and pressed since the last read (the low bit): a key that went down
// and up again between two polls, as a quick tap or a slow frame has it, is still seen.
unsigned systemRead(int virtualKey) {
    const auto state = std::uint16_t(GetAsyncKeyState(virtualKey));
    return ((state & 0x8000u) ? KEY_READ_HELD : 0u) | ((state & 1u) ? KEY_READ_WENT_DOWN : 0u);
}

bool systemIsToggledOn(int virtualKey) {
    return (GetKeyState(virtualKey) & 1) != 0;
}

bool systemButtonsSwapped() {
    return GetSystemMetrics(SM_SWAPBUTTON) != 0;
}

const VyInputReader systemReader{systemRead, systemIsToggledOn, systemButtonsSwapped};
const VyInputReader* inputReader = &systemReader;

// Sets was-down and pressed for an entry seen down now and not down at the last tick, or that
// went down since the last poll (a second tap while the first still counts as down).
void notePress(std::uint8_t isDown, bool wentDown, std::uint8_t& wasDown, std::uint8_t& pressed) {
    if (isDown && (!wasDown || wentDown)) {
        wasDown = 1;
        pressed = 1;
    }
}

}  // namespace

void setEngineInputReader(const VyInputReader* reader) {
    inputReader = reader ? reader : &systemReader;
}

bool isVirtualKeyDown(int virtualKey) {
    return inputReader->read(virtualKey) != 0;
}

void VyInputState::poll(VyScene* activeScene) {
    const VyInputReader& reader = *inputReader;
    // Each key is read once per poll: a read forgets the press it reports, so Enter, which is
    // also the primary button while the mouse is disabled, gives both from the same read.
    unsigned enterRead = 0;
    for (int i = 0; i < KEY_COUNT; i++) {
        const int virtualKey = getVirtualKeyOfKeyCode(i);
        // The two lock keys read as down while their light is on, not while held.
        const bool lockKey = i == KEY_CODE_NUM_LOCK || i == KEY_CODE_SCROLL_LOCK;
        const unsigned read = lockKey ? (reader.isToggledOn(virtualKey) ? KEY_READ_HELD : 0u) : reader.read(virtualKey);
        if (virtualKey == VK_RETURN)
            enterRead = read;
        keyIsDown[i] = read != 0 ? 1 : 0;
        notePress(keyIsDown[i], (read & KEY_READ_WENT_DOWN) != 0, keyWasDown[i], keyPressed[i]);
    }

    unsigned primary = 0;
    unsigned secondary = 0;
    if (touchEmulationOn) {
        primary = isTouchDown() ? KEY_READ_HELD : 0u;
    } else {
        const bool swapped = reader.buttonsSwapped();
        if (!mouseEnabled)
            primary = enterRead;
        else
            primary = reader.read(swapped ? VK_RBUTTON : VK_LBUTTON);
        secondary = reader.read(swapped ? VK_LBUTTON : VK_RBUTTON);
    }
    // The window's latches are the low (primary) and high (secondary) byte of the synthetic
    // button state: a click that came and went between two polls still counts.
    buttonIsDown[0] = (primary != 0 || leftPressLatched) ? 1 : 0;
    buttonIsDown[1] = (secondary != 0 || rightPressLatched) ? 1 : 0;
    const bool wentDown[2] = {(primary & KEY_READ_WENT_DOWN) != 0, (secondary & KEY_READ_WENT_DOWN) != 0};

    if (buttonIsDown[0] && (!buttonWasDown[0] || wentDown[0]) && activeScene)
        clickScene = activeScene;

    wheelDelta = touchEmulationOn ? std::int16_t(0) : lastWheelDelta;
    lastWheelDelta = 0;

    for (int j = 0; j < 2; j++)
        notePress(buttonIsDown[j], wentDown[j], buttonWasDown[j], buttonPressed[j]);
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
    // Taps the system still keeps for the next read (made during the splash, before the engine
    // was ready) are forgotten with the rest: only what is held at the first poll is a press.
    const VyInputReader& reader = *inputReader;
    for (int i = 0; i < KEY_COUNT; i++)
        reader.read(getVirtualKeyOfKeyCode(i));
    for (int button : {VK_LBUTTON, VK_RBUTTON})
        reader.read(button);
    std::memset(keyWasDown, 0, sizeof(keyWasDown));
    std::memset(keyIsDown, 0, sizeof(keyIsDown));
    std::memset(keyPressed, 0, sizeof(keyPressed));
    std::memset(buttonWasDown, 0, sizeof(buttonWasDown));
    std::memset(buttonIsDown, 0, sizeof(buttonIsDown));
    std::memset(buttonPressed, 0, sizeof(buttonPressed));
    wheelDelta = 0;
    clickScene = nullptr;
}
