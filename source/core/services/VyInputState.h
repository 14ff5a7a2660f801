// The per-frame input state: the hundred engine keys and the two buttons sampled straight from
// the system once a frame, with their presses kept until the next logic tick, the wheel and the
// scene in which a click started.
#pragma once

#include <cstdint>

class VyScene;

// What one read of a key or button finds: held now, and went down since the last read (a
// press that may already be over again).
enum VyKeyRead : unsigned {
    KEY_READ_HELD = 1,
    KEY_READ_WENT_DOWN = 2,
};

// Where the poll reads the keyboard and the buttons: by default the system's asynchronous key
// state, its toggle state and its button-swap setting. Tests put their own reader in place
// (null: the system again).
struct VyInputReader {
    // The VyKeyRead bits of a key or button; the read itself forgets the press it reports.
    unsigned (*read)(int virtualKey);
    bool (*isToggledOn)(int virtualKey);
    bool (*buttonsSwapped)();
};
void setEngineInputReader(const VyInputReader* reader);
// Whether a key (a virtual-key code) is held now or went down since the last read, as the
// reader in place sees it.
bool isVirtualKeyDown(int virtualKey);

class VyInputState {
public:
    static constexpr int KEY_COUNT = 100;
    // Per engine key code (see KEngineKeyCode): held at the last logic tick, held now, and
    // pressed since the last tick. Buttons: 0 primary, 1 secondary.
    std::uint8_t keyWasDown[KEY_COUNT] = {};
    std::uint8_t keyIsDown[KEY_COUNT] = {};
    std::uint8_t keyPressed[KEY_COUNT] = {};
    std::uint8_t buttonWasDown[2] = {};
    std::uint8_t buttonIsDown[2] = {};
    std::uint8_t buttonPressed[2] = {};
    // The wheel movement of this frame.
    std::int16_t wheelDelta = 0;
    // The active scene at the moment the primary button went down.
    VyScene* clickScene = nullptr;

    // Samples the keys, the two buttons and the wheel once per frame, between drawing and the
    // logic ticks. A key or button is down when it is held or went down since the last poll (a
    // tap is never lost); one that went down since the last poll, or is down and was not at the
    // last tick, becomes pressed until the next roll-over. activeScene: the running content's
    // active scene (none: no click scene is taken).
    void poll(VyScene* activeScene);
    // The end of each logic tick: was-down takes is-down, presses are forgotten, the wheel is
    // cleared and so are the window's button latches.
    void rollOver();
    // Everything released, and the presses the system has not yet reported forgotten.
    void clear();
};
