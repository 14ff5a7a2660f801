// The engine's per-frame input state: what one poll reads of keys, lock keys, buttons and the
// wheel, how long a press stays visible, and the scene a click starts in.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "compat/win32/Win32Input.h"
#include "platform/window/KInput.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"

namespace {

// The system as the test sets it: held keys and buttons, keys and buttons that went down since
// they were last read (the read forgets it), lights that are on, swapped buttons.
struct FakeSystem {
    std::set<int> held;
    std::set<int> wentDown;
    std::set<int> toggledOn;
    bool swapped = false;
};
FakeSystem* fake = nullptr;

const VyInputReader fakeReader{
    [](int virtualKey) {
        const unsigned read = (fake->held.count(virtualKey) ? KEY_READ_HELD : 0u) |
                              (fake->wentDown.erase(virtualKey) ? KEY_READ_WENT_DOWN : 0u);
        return read;
    },
    [](int virtualKey) { return fake->toggledOn.count(virtualKey) != 0; },
    [] { return fake->swapped; },
};

class EngineInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &system;
        setEngineInputReader(&fakeReader);
        resetPlatformInput();
    }
    void TearDown() override {
        setEngineInputReader(nullptr);
        fake = nullptr;
        resetPlatformInput();
    }
    static void resetPlatformInput() {
        mouseEnabled = true;
        touchEmulationOn = false;
        leftPressLatched = false;
        rightPressLatched = false;
        lastWheelDelta = 0;
    }
    // (is-down, was-down, pressed) of an engine key.
    ::testing::AssertionResult keyState(int key, int isDown, int wasDown, int pressed) {
        if (engine.input.keyIsDown[key] == isDown && engine.input.keyWasDown[key] == wasDown &&
            engine.input.keyPressed[key] == pressed)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "key " << key << " is (" << int(engine.input.keyIsDown[key]) << ", "
               << int(engine.input.keyWasDown[key]) << ", " << int(engine.input.keyPressed[key]) << ")";
    }

    FakeSystem system;
    VyEngine engine;
};

TEST_F(EngineInputTest, APressIsVisibleFromThePollToTheEndOfTheNextTick) {
    const int a = KEY_CODE_A;
    system.held.insert('A');
    engine.pollInput();
    EXPECT_TRUE(keyState(a, 1, 1, 1));
    // A frame without a tick keeps the press for the next frame.
    engine.pollInput();
    EXPECT_TRUE(keyState(a, 1, 1, 1));
    engine.rollInputOver();
    EXPECT_TRUE(keyState(a, 1, 1, 0));
    // Held on: no new press.
    engine.pollInput();
    EXPECT_TRUE(keyState(a, 1, 1, 0));
    system.held.clear();
    engine.pollInput();
    EXPECT_TRUE(keyState(a, 0, 1, 0));
    engine.rollInputOver();
    EXPECT_TRUE(keyState(a, 0, 0, 0));
    system.held.insert('A');
    engine.pollInput();
    EXPECT_TRUE(keyState(a, 1, 1, 1));

    // Every engine key is read through its own virtual key.
    system.held = {VK_F1 + 11, 0x6E /* keypad . */, 0x0C /* Clear */, 0xDE, VK_NEXT};
    engine.rollInputOver();
    engine.pollInput();
    for (int key : {KEY_CODE_F1 + 11, int(KEY_CODE_KEYPAD_DECIMAL), int(KEY_CODE_CLEAR),
                    KEY_CODE_PUNCTUATION_FIRST + 10, int(KEY_CODE_PAGE_DOWN)})
        EXPECT_TRUE(keyState(key, 1, 1, 1));
    EXPECT_TRUE(keyState(a, 0, 1, 0));
}

TEST_F(EngineInputTest, EachEngineKeyIsItsOwnVirtualKeyAndNoOther) {
    // The engine's key table as scripts number it.
    std::vector<int> keys = {0x25, 0x26, 0x28, 0x27, 0x20, 0xA0, 0xA1, 0x0D, 0xA3, 0xA2};
    for (int f = 0x70; f <= 0x7B; f++)
        keys.push_back(f);
    keys.insert(keys.end(), {0x08, 0x09, 0x1B});
    for (int c = 'A'; c <= 'Z'; c++)
        keys.push_back(c);
    for (int c = '0'; c <= '9'; c++)
        keys.push_back(c);
    for (int c = 0x60; c <= 0x69; c++)
        keys.push_back(c);
    keys.insert(keys.end(), {0x6A, 0x6B, 0x6D, 0x6E, 0x6F, 0x0C, 0x12, 0x5B, 0x5C, 0x90, 0x91, 0xBA, 0xBB, 0xBC, 0xBD,
                             0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE, 0x23, 0x24, 0x2E, 0x2D, 0x2C, 0x21, 0x22});
    ASSERT_EQ(keys.size(), 100u);
    for (int index = 0; index < 100; index++) {
        system.held.clear();
        system.toggledOn.clear();
        // The two lock keys count by their light.
        (index == KEY_CODE_NUM_LOCK || index == KEY_CODE_SCROLL_LOCK ? system.toggledOn : system.held)
            .insert(keys[std::size_t(index)]);
        engine.pollInput();
        for (int other = 0; other < 100; other++)
            ASSERT_EQ(engine.input.keyIsDown[other], other == index ? 1 : 0) << "key " << index << ", " << other;
        engine.rollInputOver();
    }
}

TEST_F(EngineInputTest, ATapBetweenTwoPollsIsPressedOnceAndASecondTapAgain) {
    const int escape = KEY_CODE_ESCAPE;
    // Down and up again before the poll: down at this poll only, pressed until the tick.
    system.wentDown = {VK_ESCAPE, VK_LBUTTON};
    engine.pollInput();
    EXPECT_TRUE(keyState(escape, 1, 1, 1));
    EXPECT_EQ(engine.input.buttonIsDown[0], 1);
    EXPECT_EQ(engine.input.buttonPressed[0], 1);
    engine.pollInput();
    EXPECT_TRUE(keyState(escape, 0, 1, 1));
    engine.rollInputOver();
    // A second tap while the first still counts as down at the last tick is a press too.
    system.wentDown = {VK_ESCAPE, VK_LBUTTON};
    engine.pollInput();
    engine.rollInputOver();
    system.wentDown = {VK_ESCAPE, VK_LBUTTON};
    engine.pollInput();
    EXPECT_TRUE(keyState(escape, 1, 1, 1));
    EXPECT_EQ(engine.input.buttonPressed[0], 1);
    // Held on afterwards: no new press.
    engine.rollInputOver();
    system.held = {VK_ESCAPE};
    engine.pollInput();
    EXPECT_TRUE(keyState(escape, 1, 1, 0));
}

TEST_F(EngineInputTest, LockKeysReadAsDownWhileTheirLightIsOn) {
    // Held without the light: up. The light on without holding: down.
    system.held = {VK_NUMLOCK, VK_SCROLL};
    engine.pollInput();
    EXPECT_TRUE(keyState(KEY_CODE_NUM_LOCK, 0, 0, 0));
    EXPECT_TRUE(keyState(KEY_CODE_SCROLL_LOCK, 0, 0, 0));
    system.held.clear();
    system.toggledOn = {VK_NUMLOCK};
    engine.pollInput();
    EXPECT_TRUE(keyState(KEY_CODE_NUM_LOCK, 1, 1, 1));
    EXPECT_TRUE(keyState(KEY_CODE_SCROLL_LOCK, 0, 0, 0));
    // Other keys ignore their toggle state.
    system.toggledOn = {'B'};
    engine.rollInputOver();
    engine.pollInput();
    EXPECT_TRUE(keyState(KEY_CODE_A + 1, 0, 0, 0));
}

TEST_F(EngineInputTest, ButtonsFollowSwapKeyboardModeTouchAndLatches) {
    struct Case {
        const char* name;
        std::set<int> held;
        bool swapped, mouseOn, touch, leftLatch, rightLatch;
        int primary, secondary;
    };
    const Case cases[] = {
        {"left button", {VK_LBUTTON}, false, true, false, false, false, 1, 0},
        {"right button", {VK_RBUTTON}, false, true, false, false, false, 0, 1},
        {"swapped right", {VK_RBUTTON}, true, true, false, false, false, 1, 0},
        {"swapped left", {VK_LBUTTON}, true, true, false, false, false, 0, 1},
        {"enter with the mouse on", {VK_RETURN}, false, true, false, false, false, 0, 0},
        {"mouse disabled: enter", {VK_RETURN}, false, false, false, false, false, 1, 0},
        {"mouse disabled: left", {VK_LBUTTON}, false, false, false, false, false, 0, 0},
        {"mouse disabled: right", {VK_RBUTTON}, false, false, false, false, false, 0, 1},
        {"mouse disabled, swapped: enter", {VK_RETURN}, true, false, false, false, false, 1, 0},
        {"mouse disabled, swapped: right", {VK_RBUTTON}, true, false, false, false, false, 0, 0},
        {"mouse disabled, swapped: left", {VK_LBUTTON}, true, false, false, false, false, 0, 1},
        {"touch ignores buttons", {VK_LBUTTON, VK_RBUTTON}, false, true, true, false, false, 0, 0},
        {"latched left", {}, false, true, false, true, false, 1, 0},
        {"latched right", {}, false, true, false, false, true, 0, 1},
        {"latches under touch", {}, false, true, true, true, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VyEngine fresh;
        system.held = c.held;
        system.swapped = c.swapped;
        mouseEnabled = c.mouseOn;
        touchEmulationOn = c.touch;
        leftPressLatched = c.leftLatch;
        rightPressLatched = c.rightLatch;
        fresh.pollInput();
        EXPECT_EQ(fresh.input.buttonIsDown[0], c.primary);
        EXPECT_EQ(fresh.input.buttonPressed[0], c.primary);
        EXPECT_EQ(fresh.input.buttonIsDown[1], c.secondary);
        EXPECT_EQ(fresh.input.buttonPressed[1], c.secondary);
        // The tick's roll-over forgets the latches with the presses.
        fresh.rollInputOver();
        EXPECT_FALSE(leftPressLatched);
        EXPECT_FALSE(rightPressLatched);
        EXPECT_EQ(fresh.input.buttonWasDown[0], c.primary);
        EXPECT_EQ(fresh.input.buttonPressed[0], 0);
        resetPlatformInput();
    }
}

TEST_F(EngineInputTest, WithTheMouseDisabledOneTapOfEnterIsBothTheKeyAndThePrimaryButton) {
    // The system forgets a tap once it has told of it: Enter is read once per poll, for the
    // key and for the button alike.
    mouseEnabled = false;
    system.wentDown = {VK_RETURN};
    engine.pollInput();
    EXPECT_TRUE(keyState(KEY_CODE_ENTER, 1, 1, 1));
    EXPECT_EQ(engine.input.buttonIsDown[0], 1);
    EXPECT_EQ(engine.input.buttonPressed[0], 1);
    engine.rollInputOver();
    // Held: both stay down, with no new press.
    system.held = {VK_RETURN};
    engine.pollInput();
    EXPECT_TRUE(keyState(KEY_CODE_ENTER, 1, 1, 0));
    EXPECT_EQ(engine.input.buttonIsDown[0], 1);
    EXPECT_EQ(engine.input.buttonPressed[0], 0);
}

TEST_F(EngineInputTest, TapsMadeBeforeTheStateIsClearedAreForgotten) {
    // Taps during the splash, before the engine cleared its input state: none is a press at
    // the first poll. A key still held is one, as any key that goes down.
    // What the last poll saw goes with the clear: presses, what was down, the wheel.
    system.held = {'B'};
    lastWheelDelta = 120;
    engine.pollInput();
    ASSERT_TRUE(keyState(KEY_CODE_A + 1, 1, 1, 1));
    ASSERT_NE(engine.input.wheelDelta, 0);
    engine.clearInputState();
    EXPECT_TRUE(keyState(KEY_CODE_A + 1, 0, 0, 0));
    EXPECT_EQ(engine.input.wheelDelta, 0);

    system.wentDown = {VK_ESCAPE, VK_RETURN, VK_LBUTTON, VK_RBUTTON};
    system.held = {'A'};
    engine.clearInputState();
    engine.pollInput();
    EXPECT_TRUE(keyState(KEY_CODE_ESCAPE, 0, 0, 0));
    EXPECT_TRUE(keyState(KEY_CODE_ENTER, 0, 0, 0));
    EXPECT_TRUE(keyState(KEY_CODE_A, 1, 1, 1));
    EXPECT_EQ(engine.input.buttonPressed[0], 0);
    EXPECT_EQ(engine.input.buttonPressed[1], 0);
    // Taps after the clear count as ever.
    system.wentDown = {VK_ESCAPE, VK_LBUTTON};
    engine.pollInput();
    EXPECT_TRUE(keyState(KEY_CODE_ESCAPE, 1, 1, 1));
    EXPECT_EQ(engine.input.buttonPressed[0], 1);
}

TEST_F(EngineInputTest, TheWheelIsTakenOncePerPoll) {
    lastWheelDelta = -240;
    engine.pollInput();
    EXPECT_EQ(engine.input.wheelDelta, -240);
    EXPECT_EQ(lastWheelDelta, 0);
    engine.pollInput();
    EXPECT_EQ(engine.input.wheelDelta, 0);

    lastWheelDelta = 120;
    engine.pollInput();
    engine.rollInputOver();
    EXPECT_EQ(engine.input.wheelDelta, 0);

    touchEmulationOn = true;
    lastWheelDelta = 120;
    engine.pollInput();
    EXPECT_EQ(engine.input.wheelDelta, 0);
    EXPECT_EQ(lastWheelDelta, 0);
}

TEST_F(EngineInputTest, TheClickSceneIsTheActiveSceneWhenThePrimaryButtonWentDown) {
    int sceneA = 0, sceneB = 0;
    VyScene* first = reinterpret_cast<VyScene*>(&sceneA);
    VyScene* second = reinterpret_cast<VyScene*>(&sceneB);
    VyContent content;
    content.activeScene = first;

    // Without a content nothing is recorded.
    system.held = {VK_LBUTTON};
    engine.pollInput();
    EXPECT_EQ(engine.input.clickScene, nullptr);
    engine.rollInputOver();
    system.held.clear();
    engine.pollInput();
    engine.rollInputOver();

    engine.currentContent = &content;
    system.held = {VK_LBUTTON};
    engine.pollInput();
    EXPECT_EQ(engine.input.clickScene, first);
    // Still held while the scene changes: the click stays where it started.
    content.activeScene = second;
    engine.rollInputOver();
    engine.pollInput();
    EXPECT_EQ(engine.input.clickScene, first);
    // Released and pressed again: the new scene.
    system.held.clear();
    engine.pollInput();
    engine.rollInputOver();
    system.held = {VK_LBUTTON};
    engine.pollInput();
    EXPECT_EQ(engine.input.clickScene, second);
    engine.clearInputState();
    EXPECT_EQ(engine.input.clickScene, nullptr);
    EXPECT_EQ(engine.input.buttonIsDown[0], 0);
}

}  // namespace
