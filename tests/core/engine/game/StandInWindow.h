// A game window that records what the game asks of it and lets the test decide what the
// desktop, the device and the user would answer. No SDL, no device.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/window/KWindow.h"

class StandInWindow : public KWindow {
public:
    // What the test sets.
    int desktopWidth = 1920;
    int desktopHeight = 1080;
    int maxTexture = 16384;
    bool createSucceeds = true;
    bool toggleSucceeds = true;
    bool focus = true;
    bool quit = false;
    double frameTime = 10.0;
    // Runs inside processEvents (the events the system would send now).
    std::function<void()> onProcessEvents;

    // What the game did.
    std::vector<std::string> calls;
    bool created = false;
    bool createdWindowed = false;
    int createdWidth = 0;
    int createdHeight = 0;
    bool fullScreen = false;
    int maxFrameRate = 0;
    KWindowEventHandler handler = nullptr;
    float clearColor[4] = {0, 0, 0, 0};
    bool* deletedFlag = nullptr;

    ~StandInWindow() override {
        if (deletedFlag)
            *deletedFlag = true;
    }

    int windowedW() const { return windowedWidth; }
    int windowedH() const { return windowedHeight; }
    // Sends an event to the game's handler as the window procedure would.
    void send(int kind) {
        KInputEvent event;
        event.kind = kind;
        if (handler)
            handler(&event);
    }

    void setAspectCorrection(bool) override {}
    void setMinimumRequirements(int, int, int) override {}
    int getDesktopWidth() override { return desktopWidth; }
    int getDesktopHeight() override { return desktopHeight; }
    int getRefreshRate() override { return 60; }
    // A frame of 8 x 30 pixels around the client area.
    bool windowFitsOnDesktop(int w, int h) override { return w + 8 <= desktopWidth && h + 30 <= desktopHeight; }
    bool isDisplayModeAvailable(int, int) override { return true; }
    bool createGameWindow(int width, int height, int, bool windowed, const char*, int) override {
        calls.push_back("createGameWindow");
        created = createSucceeds;
        createdWidth = width;
        createdHeight = height;
        createdWindowed = windowed;
        fullScreen = !windowed;
        return createSucceeds;
    }
    bool toggleFullScreen(bool on, int) override {
        calls.push_back(on ? "toggleFullScreen(1)" : "toggleFullScreen(0)");
        if (toggleSucceeds)
            fullScreen = on;
        return toggleSucceeds;
    }
    bool resizeGameWindow(int, int) override { return true; }
    void setTitle(const char*) override {}
    void setBrightness(float) override {}
    void reservedOperation14(int) override {}
    void reservedOperation15(int) override {}
    char* getClipboardText() override { return nullptr; }
    bool isQuitRequested() override {
        calls.push_back("isQuitRequested");
        return quit;
    }
    void setQuitRequested(bool requested) override { quit = requested; }
    void terminate() override { quit = true; }
    bool hasFocus() override {
        calls.push_back("hasFocus");
        return focus;
    }
    HWND getWindowHandle() override { return nullptr; }
    bool reservedOperation22() override { return false; }
    bool isWidescreenCorrected() override { return false; }
    void minimize() override {}
    void restore() override { calls.push_back("restore"); }
    int getGameWidth() override { return createdWidth; }
    int getGameHeight() override { return createdHeight; }
    int getWindowWidth() override { return createdWidth; }
    int getWindowHeight() override { return createdHeight; }
    int getDepth() override { return 32; }
    int getVramKB() override { return 0; }
    int getAvailableTextureMemKB() override { return 0; }
    void getAdapterName(char* buffer, int size) override {
        if (size > 0)
            buffer[0] = 0;
    }
    bool getMaxTextureSize(int* w, int* h) override {
        *w = maxTexture;
        *h = maxTexture;
        return true;
    }
    bool supportsNonSquareTextures() override { return true; }
    void reservedOperation36(int) override {}
    void setMaxFrameRate(int fps) override { maxFrameRate = fps; }
    void resetFrameTiming() override { calls.push_back("resetFrameTiming"); }
    double getFrameTime() override {
        calls.push_back("getFrameTime");
        return frameTime;
    }
    void setClearColor(float r, float g, float b, float a) override {
        clearColor[0] = r;
        clearColor[1] = g;
        clearColor[2] = b;
        clearColor[3] = a;
    }
    void setWorldView(float, float, float, float, bool clear) override {
        calls.push_back(clear ? "setWorldView(clear)" : "setWorldView");
    }
    void resetWorldView() override {}
    void setWorldTransform(const float*) override {}
    void setProjectionRect(bool, float, float, float, float) override {}
    void setTransform(int, const float*) override {}
    void beginDepthRendering(bool, bool, int) override {}
    void enableLighting(float, float, float, float) override {}
    void setLight(int, const KLight*) override {}
    void setMaterialColor(float, float, float, float) override {}
    void endDepthRendering() override {}
    void processEvents() override {
        calls.push_back("processEvents");
        if (onProcessEvents)
            onProcessEvents();
    }
    void flipBackBuffer(bool) override { calls.push_back("flipBackBuffer"); }
    void setMessageHook(KWindowMessageHook) override {}
    void setEventHandler(KWindowEventHandler h) override { handler = h; }
    void setSoftwareCursor(bool) override {}
    bool isCursorInsideWindow() override { return focus; }
    bool saveBackBuffer(const char*, int, int, int) override { return false; }
    void setPixelShader(KPixelShader*) override {}
    void setPixelShaderConstant(int, float, float, float, float) override {}
    bool isTouchEmulation() override { return false; }
    void setTouchEmulation(bool) override {}
    void suspendFullScreen() override {}
    void pushTransform(float, float, float, float, float, int) override {}
    void pushRotation(float, float, float, float) override {}
    void pushTranslation(float, float, float) override {}
    void pushScale(float, float, float) override {}
    void popTransform() override {}
};

// The window the game makes next in these tests: a test sets it up before the game makes its
// window; when none is set, the game gets a fresh stand-in.
inline StandInWindow* nextWindow = nullptr;
inline KWindow* makeNextWindow() {
    StandInWindow* window = nextWindow ? nextWindow : new StandInWindow();
    nextWindow = nullptr;
    return window;
}
