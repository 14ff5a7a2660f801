// The input state of the game window (see KInput.h).
#include "platform/window/KInput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "compat/win32/Win32Input.h"
#include "platform/system/KSystem.h"
#include "platform/window/KPointerPicture.h"
#include "platform/window/KWindow.h"

bool mouseEnabled = true;
float pointerSpeed = 1.0f;
bool leftPressLatched = false;
bool rightPressLatched = false;
std::int16_t lastWheelDelta = 0;
bool touchEmulationOn = false;

namespace {

// Engine key code -> virtual key.
constexpr int KEY_VIRTUAL_KEYS[KEY_CODE_COUNT] = {
    0x25, 0x26, 0x28, 0x27, 0x20, 0xA0, 0xA1, 0x0D, 0xA3, 0xA2,                   // 0-9
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B,       // 10-21
    0x08, 0x09, 0x1B,                                                             // 22-24
    'A',  'B',  'C',  'D',  'E',  'F',  'G',  'H',  'I',  'J',  'K',  'L',  'M',  // 25-37
    'N',  'O',  'P',  'Q',  'R',  'S',  'T',  'U',  'V',  'W',  'X',  'Y',  'Z',  // 38-50
    '0',  '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',                    // 51-60
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,                   // 61-70
    0x6A, 0x6B, 0x6D, 0x6E, 0x6F,                                                 // 71-75
    0x0C, 0x12, 0x5B, 0x5C, 0x90, 0x91,                                           // 76-81
    0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE,             // 82-92
    0x23, 0x24, 0x2E, 0x2D, 0x2C, 0x21, 0x22,                                     // 93-99
};

// Virtual key -> engine key code, built at window set-up (and on first use).
std::array<int, 256> keyCodes;
bool keyCodesBuilt = false;

void buildKeyCodes() {
    keyCodes.fill(KEY_CODE_NONE);
    for (int code = 0; code < KEY_CODE_COUNT; ++code)
        keyCodes[std::size_t(KEY_VIRTUAL_KEYS[code])] = code;
    keyCodesBuilt = true;
}

KWindow* inputWindow = nullptr;
float pointerOffsetX = 0.0f, pointerOffsetY = 0.0f;
float pointerScaleX = 1.0f, pointerScaleY = 1.0f;
int virtualCursorX = 500, virtualCursorY = 500;
bool touchDown = false;
int touchX = 0, touchY = 0;
KGraphic* pointerPicture = nullptr;

// The system pointer in client pixels of the input window.
POINT clientPointer() {
    POINT p{0, 0};
    GetCursorPos(&p);
    ScreenToClient(inputWindow->getWindowHandle(), &p);
    return p;
}

bool held(int virtualKey) {
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// The keyboard pointer's step: the speed truncated. The speed comes from game.cfg, so a speed
// past any game's size moves the pointer as far as the edge and one that is no number does
// not move it, instead of overflowing the truncation and the sum.
std::int64_t pointerStep() {
    constexpr float LIMIT = 1048576.0f;
    if (std::isnan(pointerSpeed))
        return 0;
    return std::int64_t(std::clamp(pointerSpeed, -LIMIT, LIMIT));
}

// Moves the keyboard pointer along one axis by the held arrows and keeps it 10 units inside
// the game.
int stepVirtual(int value, int lessKey, int moreKey, int gameSize) {
    std::int64_t moved = value;
    if (held(lessKey))
        moved -= pointerStep();
    else if (held(moreKey))
        moved += pointerStep();
    moved = std::min(moved, std::int64_t(gameSize) - 10);
    moved = std::max(moved, std::int64_t(10));
    return int(moved);
}

}  // namespace

// ---- Key codes -------------------------------------------------------------------------------

int getVirtualKeyOfKeyCode(int keyCode) {
    return keyCode >= 0 && keyCode < KEY_CODE_COUNT ? KEY_VIRTUAL_KEYS[keyCode] : 0;
}

int getKeyCodeOfVirtualKey(int virtualKey) {
    if (!keyCodesBuilt)
        buildKeyCodes();
    return virtualKey >= 0 && virtualKey < 256 ? keyCodes[std::size_t(virtualKey)] : KEY_CODE_NONE;
}

// ---- Pointer ---------------------------------------------------------------------------------

// Keyboard mode keeps its pointer in game units and returns it as such: the position
// functions answer in game units in both modes, whatever the window's scale and offset.
int getMouseX() {
    if (!inputWindow)
        return 0;
    if (mouseEnabled) {
        // The touch position is already in game units: it is not mapped a second time.
        if (touchEmulationOn)
            return touchX;
        return int((float(clientPointer().x) - pointerOffsetX) * pointerScaleX);
    }
    virtualCursorX = stepVirtual(virtualCursorX, VK_LEFT, VK_RIGHT, inputWindow->getGameWidth());
    return virtualCursorX;
}

int getMouseY() {
    if (!inputWindow)
        return 0;
    if (mouseEnabled) {
        if (touchEmulationOn)
            return touchY;
        return int((float(clientPointer().y) - pointerOffsetY) * pointerScaleY);
    }
    virtualCursorY = stepVirtual(virtualCursorY, VK_UP, VK_DOWN, inputWindow->getGameHeight());
    setSystemPointerToGame(virtualCursorX, virtualCursorY);
    return virtualCursorY;
}

int getPointerGameX() {
    if (!inputWindow)
        return 0;
    if (!mouseEnabled)
        return virtualCursorX;
    return int((float(clientPointer().x) + 0.5f - pointerOffsetX) * pointerScaleX);
}

int getPointerGameY() {
    if (!inputWindow)
        return 0;
    if (!mouseEnabled)
        return virtualCursorY;
    return int((float(clientPointer().y) + 0.5f - pointerOffsetY) * pointerScaleY);
}

bool isMouseButtonDown() {
    if (touchEmulationOn)
        return touchDown || leftPressLatched;
    bool down;
    if (mouseEnabled)
        down = held(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON);
    else
        down = held(VK_RETURN);
    return down || leftPressLatched;
}

bool setPointerMapping(float offsetX, float offsetY, float scaleX, float scaleY) {
    const bool changed =
        offsetX != pointerOffsetX || offsetY != pointerOffsetY || scaleX != pointerScaleX || scaleY != pointerScaleY;
    pointerOffsetX = offsetX;
    pointerOffsetY = offsetY;
    pointerScaleX = scaleX;
    pointerScaleY = scaleY;
    return changed;
}

// The window pixel chosen is the first whose centre lies in the game unit, so that the
// pointer reads back (getPointerGameX, getPointerGameY) as the position it was put on also
// when a game unit spans more than one pixel; truncating g / scale + offset instead would
// put it one unit short and make it creep at every mode switch.
void setSystemPointerToGame(int x, int y) {
    if (!inputWindow)
        return;
    auto pixel = [](int game, float offset, float scale) {
        return LONG(std::ceil(double(game) / double(scale) + double(offset) - 0.5));
    };
    POINT p{pixel(x, pointerOffsetX, pointerScaleX), pixel(y, pointerOffsetY, pointerScaleY)};
    ClientToScreen(inputWindow->getWindowHandle(), &p);
    SetCursorPos(int(p.x), int(p.y));
}

// ---- Set-up ----------------------------------------------------------------------------------

void setUpInput(KWindow* window) {
    buildKeyCodes();
    inputWindow = window;
    pointerOffsetX = pointerOffsetY = 0.0f;
    pointerScaleX = pointerScaleY = 1.0f;
    virtualCursorX = virtualCursorY = 500;
    mouseEnabled = true;
    pointerSpeed = 1.0f;
    lastWheelDelta = 0;
    deletePointerPicture(pointerPicture);
    pointerPicture = makePointerPicture();
}

void releaseInput() {
    deletePointerPicture(pointerPicture);
    pointerPicture = nullptr;
    inputWindow = nullptr;
}

KWindow* getInputWindow() {
    return inputWindow;
}

KGraphic* getPointerPicture() {
    return pointerPicture;
}

// ---- Touch emulation -------------------------------------------------------------------------

namespace {

struct TouchState {
    bool tracking = false;
    int lastX = -1, lastY = -1;
    int releaseCountdown = -1;  // ms; -1 none
    int releaseX = 0, releaseY = 0;
    int lastPressTime = -1;
    int doubleTapsToReport = 0;
};

TouchState touch;

void send(KInputEvent record, KInputRecordHandler handler) {
    if (handler)
        handler(&record);
}

// The release that ends a touch for mouse-driven code, and the pointer moved out of sight.
void sendRelease(const KInputEvent& from, int x, int y, KInputRecordHandler handler) {
    KInputEvent release = from;
    release.kind = K_EVENT_BUTTON_RELEASED;
    release.button = K_BUTTON_LEFT;
    release.x = x;
    release.y = y;
    send(release, handler);
    KInputEvent away = from;
    away.kind = K_EVENT_POINTER_MOVED;
    away.button = K_BUTTON_LEFT;
    away.x = -1000;
    away.y = -1000;
    send(away, handler);
}

// Turns a mouse record into the one-finger touch record of a phase at (x, y).
void makeTouchRecord(KInputEvent& r, int phase, int x, int y, int previousX, int previousY) {
    r.kind = K_EVENT_TOUCH;
    r.touchPhase = phase;
    r.touchCount = 1;
    r.touchIndex = 0;
    r.touchFlag = 1;
    r.touchX = x;
    r.touchY = y;
    r.previousTouchX = previousX;
    r.previousTouchY = previousY;
    r.x = r.y = 0;
}

}  // namespace

void touchPreProcess(KInputEvent* record, KInputRecordHandler handler) {
    KInputEvent& r = *record;
    switch (r.kind) {
    case K_EVENT_BUTTON_PRESSED:
    case K_EVENT_DOUBLE_CLICK: {
        if (r.button != K_BUTTON_LEFT) {
            r.kind = K_EVENT_NONE;
            return;
        }
        if (touch.tracking || touch.releaseCountdown >= 0) {
            const bool pending = touch.releaseCountdown >= 0;
            touch.releaseCountdown = -1;
            touch.tracking = false;
            sendRelease(r, pending ? touch.releaseX : touch.lastX, pending ? touch.releaseY : touch.lastY, handler);
        }
        const int x = r.x, y = r.y;
        makeTouchRecord(r, K_TOUCH_BEGIN, x, y, -1, -1);
        touch.tracking = true;
        touch.lastX = x;
        touch.lastY = y;
        const int now = getMilliseconds();
        if (touch.lastPressTime >= 0 && now - touch.lastPressTime < 500) {
            KInputEvent doubleTap = r;
            doubleTap.kind = K_EVENT_DOUBLE_TAP;
            send(doubleTap, handler);
            ++touch.doubleTapsToReport;
            touch.lastPressTime = -1;
        } else {
            touch.lastPressTime = now;
        }
        return;
    }
    case K_EVENT_POINTER_MOVED:
        if (!touch.tracking) {
            r.kind = K_EVENT_NONE;
            return;
        }
        makeTouchRecord(r, K_TOUCH_MOVE, r.x, r.y, touch.lastX, touch.lastY);
        touch.lastX = r.touchX;
        touch.lastY = r.touchY;
        return;
    case K_EVENT_BUTTON_RELEASED:
    case K_EVENT_DEACTIVATED:
        // The finger is the left button alone: the presses of the others were dropped, so
        // their releases are too (a handler never gets a release without its press).
        if (r.kind == K_EVENT_BUTTON_RELEASED && r.button != K_BUTTON_LEFT) {
            r.kind = K_EVENT_NONE;
            return;
        }
        if (!touch.tracking) {
            if (r.kind == K_EVENT_BUTTON_RELEASED)
                r.kind = K_EVENT_NONE;
            return;
        }
        makeTouchRecord(r, K_TOUCH_END, r.x, r.y, touch.lastX, touch.lastY);
        touch.tracking = false;
        return;
    default: return;
    }
}

void touchPostProcess(const KInputEvent& record, KInputRecordHandler handler) {
    if (record.kind != K_EVENT_TOUCH)
        return;
    KInputEvent mouse = record;
    mouse.x = record.touchX;
    mouse.y = record.touchY;
    switch (record.touchPhase) {
    case K_TOUCH_BEGIN:
        mouse.kind = K_EVENT_BUTTON_PRESSED;
        mouse.button = K_BUTTON_LEFT;
        send(mouse, handler);
        mouse.kind = K_EVENT_POINTER_MOVED;
        mouse.button = K_BUTTON_NONE;
        send(mouse, handler);
        break;
    case K_TOUCH_MOVE:
        mouse.kind = K_EVENT_POINTER_MOVED;
        mouse.button = K_BUTTON_NONE;
        send(mouse, handler);
        break;
    case K_TOUCH_END:
        touch.releaseX = record.touchX;
        touch.releaseY = record.touchY;
        touch.releaseCountdown = 20;
        break;
    default: break;
    }
    for (; touch.doubleTapsToReport > 0; --touch.doubleTapsToReport) {
        KInputEvent doubleClick = record;
        doubleClick.kind = K_EVENT_DOUBLE_CLICK;
        doubleClick.button = K_BUTTON_LEFT;
        doubleClick.x = record.touchX;
        doubleClick.y = record.touchY;
        send(doubleClick, handler);
    }
}

void advanceTouchRelease(int elapsedMilliseconds, KInputRecordHandler handler) {
    if (touch.releaseCountdown < 0)
        return;
    touch.releaseCountdown -= std::max(elapsedMilliseconds, 0);
    if (touch.releaseCountdown > 0)
        return;
    touch.releaseCountdown = -1;
    KInputEvent base{};
    base.keyCode = KEY_CODE_NONE;
    sendRelease(base, touch.releaseX, touch.releaseY, handler);
}

void resetTouchEmulation() {
    touch = TouchState{};
    touchDown = false;
}

bool isTouchDown() {
    return touchDown;
}

void getPointerMapping(float* offsetX, float* offsetY, float* scaleX, float* scaleY) {
    if (offsetX)
        *offsetX = pointerOffsetX;
    if (offsetY)
        *offsetY = pointerOffsetY;
    if (scaleX)
        *scaleX = pointerScaleX;
    if (scaleY)
        *scaleY = pointerScaleY;
}

void setVirtualCursor(int x, int y) {
    virtualCursorX = x;
    virtualCursorY = y;
}

// The window procedure keeps the touch pointer in step with the touch records it delivers.
void noteTouchRecord(const KInputEvent& record) {
    touchX = record.touchX;
    touchY = record.touchY;
    if (record.touchPhase == K_TOUCH_BEGIN)
        touchDown = true;
    if (record.touchPhase == K_TOUCH_END)
        touchDown = false;
}
