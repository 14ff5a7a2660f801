// The game window's event side: the window procedure that turns window messages into input
// records for the game's event handler, event pumping, the clipboard and the screen copy.
#include <cstring>
#include <vector>

#include "compat/win32/Win32Cursor.h"
#include "compat/win32/Win32Input.h"
#include "compat/win32/Win32Instance.h"
#include "platform/system/KSystem.h"
#include "platform/window/KInput.h"
#include "platform/window/KWindowD3D9.h"

namespace {

int signed16(int value) {
    return int(std::int16_t(std::uint16_t(value)));
}

void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

}  // namespace

LRESULT KWindowD3D9::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<KWindowD3D9*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->handleMessage(window, message, wParam, lParam);
}

LRESULT KWindowD3D9::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool buildRecord = true;
    if (messageHook)
        buildRecord = messageHook(window, message, wParam, lParam);
    if (buildRecord) {
        KInputEvent event{};
        event.keyCode = KEY_CODE_NONE;
        event.button = K_BUTTON_NONE;
        switch (message) {
        case WM_ACTIVATE:
            if (fullScreen)
                event.kind = (wParam & 0xFFFF) == WA_INACTIVE ? K_EVENT_DEACTIVATED : K_EVENT_ACTIVATED;
            break;
        case WM_SETFOCUS:
            if (!fullScreen && GetFocus() == window) {
                event.kind = K_EVENT_ACTIVATED;
                if (systemCursorHidden)
                    while (ShowCursor(FALSE) >= 0) {
                    }
            }
            break;
        case WM_KILLFOCUS:
            if (!fullScreen) {
                event.kind = K_EVENT_DEACTIVATED;
                ClipCursor(nullptr);
                if (systemCursorHidden)
                    while (ShowCursor(TRUE) < 0) {
                    }
                skipNextWait = true;
            }
            break;
        case WM_CONTEXTMENU: event.kind = K_EVENT_CONTEXT_MENU; break;
        case WM_KEYDOWN:
            event.kind = K_EVENT_KEY_PRESSED;
            event.virtualKey = int(wParam);
            event.keyCode = getKeyCodeOfVirtualKey(int(wParam));
            event.keyByte = std::uint8_t((lParam >> 16) & 0xFF);
            break;
        case WM_KEYUP:
            event.kind = K_EVENT_KEY_RELEASED;
            event.keyCode = getKeyCodeOfVirtualKey(int(wParam));
            event.virtualKey = int(wParam);
            event.keyByte = std::uint8_t(wParam & 0xFF);
            if (event.keyCode == KEY_CODE_PRINT_SCREEN && fullScreen)
                copyBackBufferToClipboard();
            break;
        case WM_CHAR:
            // A character with an 8-bit form first goes out as such, before the record gets
            // its position and message.
            if (wParam < 256 && eventHandler) {
                KInputEvent byteRecord = event;
                byteRecord.kind = K_EVENT_CHARACTER_8BIT;
                byteRecord.keyByte = std::uint8_t(wParam);
                eventHandler(&byteRecord);
            }
            event.kind = K_EVENT_CHARACTER;
            event.character = int(wParam);
            break;
        case WM_MENUCHAR:
            // Alt with a key that is no menu's: close the menu without a beep.
            return LRESULT(MNC_CLOSE) << 16;
        case WM_MOUSEMOVE: event.kind = K_EVENT_POINTER_MOVED; break;
        case WM_LBUTTONDOWN:
            event.kind = K_EVENT_BUTTON_PRESSED;
            event.button = K_BUTTON_LEFT;
            leftPressLatched = true;
            break;
        case WM_RBUTTONDOWN:
            event.kind = K_EVENT_BUTTON_PRESSED;
            event.button = K_BUTTON_RIGHT;
            rightPressLatched = true;
            break;
        case WM_MBUTTONDOWN:
            event.kind = K_EVENT_BUTTON_PRESSED;
            event.button = K_BUTTON_MIDDLE;
            break;
        case WM_LBUTTONUP: event.kind = K_EVENT_BUTTON_RELEASED, event.button = K_BUTTON_LEFT; break;
        case WM_RBUTTONUP: event.kind = K_EVENT_BUTTON_RELEASED, event.button = K_BUTTON_RIGHT; break;
        case WM_MBUTTONUP: event.kind = K_EVENT_BUTTON_RELEASED, event.button = K_BUTTON_MIDDLE; break;
        case WM_LBUTTONDBLCLK: event.kind = K_EVENT_DOUBLE_CLICK, event.button = K_BUTTON_LEFT; break;
        case WM_RBUTTONDBLCLK: event.kind = K_EVENT_DOUBLE_CLICK, event.button = K_BUTTON_RIGHT; break;
        case WM_MBUTTONDBLCLK: event.kind = K_EVENT_DOUBLE_CLICK, event.button = K_BUTTON_MIDDLE; break;
        case WM_MOUSEWHEEL:
            event.kind = K_EVENT_WHEEL;
            event.wheelDelta = std::int16_t(std::uint16_t(wParam >> 16));
            lastWheelDelta = event.wheelDelta;
            break;
        case WM_POWERBROADCAST:
            if (wParam == PBT_APMSUSPEND) {
                if (fullScreen)
                    minimize();
                event.kind = K_EVENT_SUSPENDING;
            } else if (wParam == PBT_APMRESUMEAUTOMATIC) {
                event.kind = K_EVENT_RESUMED;
            } else if (wParam == PBT_APMQUERYSUSPEND) {
                return fullScreen && hasFocus() ? LRESULT(BROADCAST_QUERY_DENY) : LRESULT(1);
            }
            break;
        default: break;
        }
        event.message = int(message);
        event.x = signed16(getPointerGameX());
        event.y = signed16(getPointerGameY());
        event.lParam = int(lParam);

        if (eventHandler) {
            if (touchEmulation) {
                touchPreProcess(&event, eventHandler);
                if (event.kind == K_EVENT_TOUCH)
                    noteTouchRecord(event);
            }
            if (event.kind == K_EVENT_DOUBLE_CLICK) {
                KInputEvent press = event;
                press.kind = K_EVENT_BUTTON_PRESSED;
                eventHandler(&press);
            }
            if (event.kind != K_EVENT_NONE) {
                if (!eventHandler(&event))
                    return 0;
                if (touchEmulation)
                    touchPostProcess(event, eventHandler);
            }
        }
    }

    switch (message) {
    case WM_CLOSE:
    case WM_DESTROY:
        setQuitRequested(true);
        PostQuitMessage(0);
        return 1;
    case WM_NCMOUSEMOVE:
        if (!fullScreen && !cursorOverFrame) {
            if (systemCursorHidden)
                while (ShowCursor(TRUE) < 0) {
                }
            cursorOverFrame = true;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_MOUSEMOVE:
        if (!fullScreen && cursorOverFrame && hasFocus()) {
            if (systemCursorHidden)
                while (ShowCursor(FALSE) >= 0) {
                }
            cursorOverFrame = false;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SYSCOMMAND: {
        const WPARAM command = wParam & 0xFFF0;
        if (command == SC_KEYMENU) {
            const std::uint32_t second = std::uint32_t(lParam);
            if ((second >> 16) == 0 || (second & 0x80000000u) || fullScreen)
                return 0;
        } else if ((command == SC_SCREENSAVE || command == SC_MONITORPOWER) && fullScreen) {
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_DWMSENDICONICTHUMBNAIL:
    case WM_DWMSENDICONICLIVEPREVIEWBITMAP:
        // The desktop never asks for previews here (setAeroPreviewImage cannot offer them).
        return 0;
    case WM_COMMAND:
        // The accelerators' command only keeps Alt+Enter and F10 from arriving as keys.
        return 0;
    case WM_SIZE:
        // The next presentation lays the game out for the new client area.
        if (wParam != SIZE_MINIMIZED)
            clientAreaChanged = true;
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

void KWindowD3D9::dispatchMessage(MSG& message) {
    if (!accelerators || !TranslateAcceleratorW(hwnd, accelerators, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void KWindowD3D9::processEvents() {
    MSG message{};
    while (hwnd && PeekMessageW(&message, hwnd, 0, 0, PM_REMOVE))
        dispatchMessage(message);
    // A second start of the game asked this one to come forward (on Windows the system
    // restores the window of the class for it).
    if (hwnd && compat::takeActivationRequest())
        restore();
}

bool KWindowD3D9::isCursorInsideWindow() {
    return !cursorOverFrame && hasFocus();
}

bool KWindowD3D9::isTouchEmulation() {
    return touchEmulation;
}

void KWindowD3D9::setTouchEmulation(bool enabled) {
    touchEmulation = enabled;
    touchEmulationOn = enabled;
}

// The clipboard's text as 8-bit characters (the stand-in reads the desktop's UTF-8 and puts
// '?' for what has no 8-bit form), in a copy the caller deletes with delete[].
char* KWindowD3D9::getClipboardText() {
    if (!OpenClipboard(hwnd))
        return nullptr;
    char* copy = nullptr;
    if (HGLOBAL data = GetClipboardData(CF_TEXT)) {
        const char* text = static_cast<const char*>(GlobalLock(data));
        const std::size_t size = GlobalSize(data);
        if (text && size > 0) {
            const std::size_t length = strnlen(text, size);
            copy = new char[length + 1];
            std::memcpy(copy, text, length);
            copy[length] = 0;
        }
        GlobalUnlock(data);
    }
    CloseClipboard();
    return copy;
}

void KWindowD3D9::copyBackBufferToClipboard() {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    // The whole screen, bars around the game area included.
    if (!captureGameArea(&pixels, &width, &height, true))
        return;  // the capture logged why

    // A 32-bit device-independent bitmap: the 40-byte header, then the rows bottom-up in
    // blue, green, red, unused order.
    std::vector<std::uint8_t> dib;
    dib.reserve(40 + std::size_t(width) * std::size_t(height) * 4);
    putLittleEndian(dib, 40, 4);
    putLittleEndian(dib, std::uint32_t(width), 4);
    putLittleEndian(dib, std::uint32_t(height), 4);
    putLittleEndian(dib, 1, 2);   // planes
    putLittleEndian(dib, 32, 2);  // bits per pixel
    putLittleEndian(dib, 0, 4);   // uncompressed
    putLittleEndian(dib, std::uint32_t(width) * std::uint32_t(height) * 4, 4);
    for (int i = 0; i < 4; ++i)
        putLittleEndian(dib, 0, 4);  // resolution and palette
    for (int y = height - 1; y >= 0; --y) {
        const std::uint32_t* row = pixels + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];  // red in bits 0-7, blue in 16-23
            dib.insert(dib.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 0});
        }
    }
    delete[] pixels;

    if (!OpenClipboard(hwnd))
        return;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(memory), dib.data(), dib.size());
    GlobalUnlock(memory);
    SetClipboardData(CF_DIB, memory);
    CloseClipboard();
}

void KWindowD3D9::setAeroPreviewImage(bool) {
    if (!hwnd)
        return;
    // No desktop-composition library exists on this system.
    // The class name in this text is not this class's: the line is quoted as it stands.
    logMessage("Cannot change aero state in KWindowD3D9Ex::setAeroPreviewImage");
}
