// The game window over Direct3D 9: window and device creation, full screen and windowed
// mode, aspect correction, presentation with frame pacing, device-loss recovery, view
// transforms and the back-buffer capture.
#pragma once

#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "compat/d3d9/D3DX.h"
#include "platform/window/KWindow.h"

class KImage;
struct KWindowD3D9TestAccess;

class KWindowD3D9 : public KWindow {
public:
    KWindowD3D9();
    ~KWindowD3D9() override;

    void setAspectCorrection(bool enabled) override;
    void setMinimumRequirements(int minTextureSize, int minVramBytes, int flags) override;
    int getDesktopWidth() override;
    int getDesktopHeight() override;
    int getRefreshRate() override;
    bool windowFitsOnDesktop(int clientWidth, int clientHeight) override;
    bool isDisplayModeAvailable(int width, int height) override;
    bool createGameWindow(int width, int height, int depth, bool windowed, const char* title, int ignored = 0) override;
    bool toggleFullScreen(bool fullScreen, int ignored = 0) override;
    bool resizeGameWindow(int width, int height) override;
    void setTitle(const char* text) override;
    void setBrightness(float brightness) override;
    void reservedOperation14(int value) override;
    void reservedOperation15(int value) override;
    char* getClipboardText() override;
    bool isQuitRequested() override;
    void setQuitRequested(bool requested) override;
    void terminate() override;
    bool hasFocus() override;
    HWND getWindowHandle() override;
    bool reservedOperation22() override;
    bool isWidescreenCorrected() override;
    void minimize() override;
    void restore() override;
    int getGameWidth() override;
    int getGameHeight() override;
    int getWindowWidth() override;
    int getWindowHeight() override;
    int getDepth() override;
    int getVramKB() override;
    int getAvailableTextureMemKB() override;
    void getAdapterName(char* buffer, int size) override;
    bool getMaxTextureSize(int* width, int* height) override;
    bool supportsNonSquareTextures() override;
    void reservedOperation36(int value) override;
    void setMaxFrameRate(int framesPerSecond) override;
    void resetFrameTiming() override;
    double getFrameTime() override;
    void setClearColor(float r, float g, float b, float a) override;
    void setWorldView(float x, float y, float angle, float zoom, bool clear) override;
    void resetWorldView() override;
    void setWorldTransform(const float* matrix) override;
    void setProjectionRect(bool enable, float x1, float y1, float x2, float y2) override;
    void setTransform(int kind, const float* matrix) override;
    void beginDepthRendering(bool clear, bool depthWrite, int cullMode) override;
    void enableLighting(float r, float g, float b, float a) override;
    void setLight(int index, const KLight* light) override;
    void setMaterialColor(float r, float g, float b, float a) override;
    void endDepthRendering() override;
    void processEvents() override;
    void flipBackBuffer(bool waitWhileInactive) override;
    void setMessageHook(KWindowMessageHook hook) override;
    void setEventHandler(KWindowEventHandler handler) override;
    void setSoftwareCursor(bool enabled) override;
    bool isCursorInsideWindow() override;
    bool saveBackBuffer(const char* path, int format, int width, int height) override;
    void setPixelShader(KPixelShader* shader) override;
    void setPixelShaderConstant(int index, float x, float y, float z, float w) override;
    bool isTouchEmulation() override;
    void setTouchEmulation(bool enabled) override;
    void suspendFullScreen() override;
    void pushTransform(float x, float y, float scaleX, float scaleY, float angle, int order) override;
    void pushRotation(float angle, float axisX, float axisY, float axisZ) override;
    void pushTranslation(float x, float y, float z) override;
    void pushScale(float x, float y, float z) override;
    void popTransform() override;

    // Release everything; also run at the start of creation and on every creation failure.
    void cleanup();
    void applyDefaultRenderStates();
    // Back-buffer format for a full-screen device at the requested depth. Never a 3-byte format.
    D3DFORMAT chooseBackBufferFormat();
    // Picks a depth format into the present parameters; the bits of the chosen format, 0 for none.
    int chooseDepthFormat();
    // Fits the game into a desktop of the given size; in/out the back-buffer size.
    void fitToDesktop(int desktopWidth, int desktopHeight, int* backBufferWidth, int* backBufferHeight);
    // The game area and back-buffer size for a client area of the given size in the current
    // mode: windowed, all of it; full screen, the game fitted into it as into a desktop of that
    // size (with bars under the aspect correction, else stretched, a portrait game keeping its
    // shape).
    void layoutForClientArea(int clientWidth, int clientHeight, int* backBufferWidth, int* backBufferHeight);

    // The game area of the back buffer as 32-bit words (red in bits 0-7, blue in 16-23, 255 in
    // 24-31), windowWidth x windowHeight, rows top-down; with wholeBackBuffer the whole surface
    // at its own size (the screen copy). False (logged) on failure.
    bool captureGameArea(std::uint32_t** pixels, int* width, int* height, bool wholeBackBuffer = false);
    // The captured game area in an image, resized to width x height.
    bool getBackBufferAsImage(int width, int height, KImage* image);

    // The software pointer's picture (drawn by drawSoftwareCursor) and its game position.
    void drawSoftwareCursor();

    // Desktop previews: task-bar thumbnails of the window, where the desktop offers them.
    void setAeroPreviewImage(bool on);
    // Puts the back buffer on the clipboard as a bitmap (CF_DIB), emptying it first.
    void copyBackBufferToClipboard();

    // State the drawing modules read.
    IDirect3DDevice9* getDevice() { return device; }
    bool isDeviceLost() const { return deviceLost; }
    void setDeviceLost(bool lost) { deviceLost = lost; }
    bool isInScene() const { return inScene; }
    void setInScene(bool open) { inScene = open; }
    bool isFullScreen() const { return fullScreen; }
    bool isScaledFullScreen() const { return scaledFullScreen; }
    float getScale() const { return scale; }
    int getOffsetX() const { return offsetX; }
    int getOffsetY() const { return offsetY; }
    int getSurfaceWidth() const { return surfaceWidth; }
    int getSurfaceHeight() const { return surfaceHeight; }
    void setSurfaceSize(int width, int height, int textureWidth, int textureHeight);
    bool isRenderTargetMode() const { return renderTargetMode; }
    void setRenderTargetMode(bool enabled) { renderTargetMode = enabled; }
    bool hasDepthBuffer() const;
    // The packed colour a clearing view change uses (render targets clear with 0 meanwhile).
    std::uint32_t getClearColour() const { return clearColour; }
    void setClearColour(std::uint32_t colour) { clearColour = colour; }
    bool getTextureFormat(int index) const { return index >= 0 && index < 4 && textureFormats[index]; }
    bool getRenderTargetFormat(int index) const { return index >= 0 && index < 4 && renderTargetFormats[index]; }

    // The window made by the last successful creation (none before, and after its deletion).
    static KWindowD3D9* getCurrentWindow();

private:
    friend struct KWindowD3D9TestAccess;
    static LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // One message through the accelerators, else translated and dispatched.
    void dispatchMessage(MSG& message);

    bool failCreation(bool unregisterClass);
    void fillPresentParameters(int backBufferWidth, int backBufferHeight, D3DFORMAT format);
    void releaseDeviceObjects();
    // The drawing modules' operations: attach (pictures, then batches) after the device is made
    // or reset; release (shaders, batches, pictures) before a reset or at shut-down.
    void attachDeviceClients();
    void releaseDeviceClients(bool everything);
    // Clears both buffers of the swap chain to black, each presented once.
    void blankBackBuffers();
    // The pointer mapping of the current game area; true when it changed.
    bool updatePointerMapping();
    // Full screen: the system pointer is confined to the game area as it lies on the screen
    // (the bars beside it are out of reach, and every game pixel in reach); windowed, it is
    // free to leave the window.
    void clipPointerToGameArea();
    // The restore steps of a reset: states, cleared buffers, viewport, view, device objects.
    void restoreDeviceObjects();
    // The waiting reset of a mode switch. The first text is logged once per call while the
    // device is not ready, the second once while the reset fails.
    void resetForModeSwitch(const char* waitMessage, const char* resetMessage);
    void switchMode(bool toFullScreen, int backBufferWidth, int backBufferHeight, int areaWidth, int areaHeight,
                    bool fromResize);
    // The game laid out again for the client area the window really has (the system may give it
    // another size than asked, at once or later) and the device reset to match, keeping an open
    // scene open. Nothing when the layout stays as it is, unless `always`. True when it changed.
    bool followClientArea(bool always);
    void setViewport(int x, int y, int width, int height);
    void applyProjectionAndView(const D3DXMATRIX& projection, const D3DXMATRIX& viewMatrix);
    void drawShade(float x1, float y1, float x2, float y2, float opacity);
    void framePacing();
    int depthOfFormat(D3DFORMAT format) const;
    void setView(const D3DXMATRIX& viewMatrix);
    // Puts `local` times the current view on the transform stack and applies it (nothing when
    // the stack is full).
    void pushView(const D3DXMATRIX& local);
    // Sets the viewport, closing an open scene around the change and opening it again.
    void setViewportOutsideScene(int x, int y, int width, int height);
    // The viewport of the game area (all of a render target's surface), as above.
    void restoreGameViewport();
    // The final step of every view: the game's centre onto the drawing surface's.
    D3DXMATRIX surfaceCentring() const;
    // The device's present parameters: one record, reused by every reset.
    static D3DPRESENT_PARAMETERS& presentParametersRecord();
    static UINT presentParametersWidth() { return presentParametersRecord().BackBufferWidth; }
    static UINT presentParametersHeight() { return presentParametersRecord().BackBufferHeight; }

    bool depthSearch = false;
    bool aspectCorrection = false;
    int minTextureSize = 512;
    int minVramBytes = 4194304;
    int requirementFlags = 0;
    bool d3dLibrary = false;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    bool deviceLost = false;
    bool inScene = false;
    HWND hwnd = nullptr;
    HACCEL accelerators = nullptr;
    int gameWidth = 0, gameHeight = 0;
    int windowWidth = 0, windowHeight = 0;
    int offsetX = 0, offsetY = 0;
    int surfaceWidth = 0, surfaceHeight = 0;
    int surfaceTextureWidth = 0, surfaceTextureHeight = 0;
    int requestedDepth = -1;
    int depth = -1;
    int refreshRate = 60;
    bool pillarBoxed = false;
    bool scaledFullScreen = false;
    float scale = 1.0f;
    bool fullScreen = false;
    bool returnToFullScreen = false;
    bool skipNextWait = false;
    int maxFrameRate = 0;
    int lastFlipTime = -1;
    float pacingCarry = 0.0f;
    double frameTimes[8] = {};
    int frameCount = 0;
    double meanFrameTime = 0.0;
    bool renderTargetMode = false;
    bool quitRequested = false;
    float brightness = 1.0f;
    bool projectionActive = false;
    float projectionRect[4] = {};
    std::uint32_t clearColour = 0;
    KWindowMessageHook messageHook = nullptr;
    KWindowEventHandler eventHandler = nullptr;
    char16_t title[256] = {};
    char adapterDescription[256] = {};
    int maxTextureWidth = 0, maxTextureHeight = 0;
    int vramBytes = 0;
    bool nonSquareTextures = false;
    bool textureFormats[4] = {};
    bool renderTargetFormats[4] = {};
    bool softwareCursor = false;
    bool cursorOverFrame = false;
    KPixelShader* pixelShader = nullptr;
    bool touchEmulation = false;
    // The system told of a new client size since the last presentation.
    bool clientAreaChanged = false;

    // The view: the base matrix (without the final centring) and the transform stack,
    // entry 0 the current view.
    static constexpr int TRANSFORM_STACK_SIZE = 40;
    D3DXMATRIX baseView;
    D3DXMATRIX transformStack[TRANSFORM_STACK_SIZE];
    int transformDepth = 0;
};
