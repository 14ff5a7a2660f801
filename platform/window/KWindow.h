// The game window: one top-level window that shows the game at a fixed game resolution,
// windowed or full screen, together with the drawing device behind it. KWindowD3D9 is the
// implementation; the operations are listed here in slot order.
#pragma once

#include "compat/win32/Win32Window.h"
#include "platform/base/KObjectListable.h"
#include "platform/window/KInputEvent.h"
#include "platform/window/KLight.h"

// Sets out what the game may ask of its window: creation and mode changes, display queries, input
// delivery, frame pacing and the drawing transforms. Preferences such as the windowed size, the
// minimum requirements and the aspect correction are given first, because createGameWindow reads
// them while it runs. After that, processEvents passes window messages on as KInputEvent records
// and flipBackBuffer presents the picture. The drawing device belongs to the window, so a mode
// change, a resize or a change of frame pacing can reset it under its users.
class KPixelShader;

// Which matrix setTransform replaces.
enum KTransformKind : int {
    K_TRANSFORM_PROJECTION = 0,
    K_TRANSFORM_VIEW = 1,
    K_TRANSFORM_WORLD = 2,
};

// The order in which pushTransform applies its scale (S), turn (R) and move (T), first to last.
enum KTransformOrder : int {
    // The order matters as soon as two of the steps are used. With scale 2, no turn and a move of
    // 10, a point at x = 1 lands at 1 x 2 + 10 = 12 under SRT, but at (1 + 10) x 2 = 22 under TSR.
    K_TRANSFORM_ORDER_SRT = 0,
    K_TRANSFORM_ORDER_STR = 1,
    K_TRANSFORM_ORDER_RST = 2,
    K_TRANSFORM_ORDER_RTS = 3,
    K_TRANSFORM_ORDER_TSR = 4,
    K_TRANSFORM_ORDER_TRS = 5,
};

// Faces beginDepthRendering leaves out.
enum KCullMode : int {
    K_CULL_NONE = 0,
    K_CULL_CLOCKWISE = 1,
    K_CULL_COUNTER_CLOCKWISE = 2,
};

// Raw message filter: (window, message, first, second parameter); false means "build no record".
using KWindowMessageHook = bool (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Receiver of the window's input records.
using KWindowEventHandler = bool (*)(KInputEvent* event);

// The number after each operation is its place in the virtual table. An operation inserted or
// moved in the middle shifts every later slot, so a new one belongs after slot 67 and an unused
// one keeps its place, as the reserved operations do.
class KWindow : public KObjectBase {
public:
    KWindow() = default;
    // A window object owns its system window and device and gives them back in its destructor; a
    // copy would release the same handles a second time.
    KWindow(const KWindow&) = delete;
    KWindow& operator=(const KWindow&) = delete;

    virtual ~KWindow();                                                                        // 0
    virtual void setAspectCorrection(bool enabled) = 0;                                        // 1
    // Only stored here; createGameWindow tests them once the device exists and fails when one is
    // not met. The texture size is compared with both the largest width and the largest height,
    // and bit 0 of flags demands working render targets.
    virtual void setMinimumRequirements(int minTextureSize, int minVramBytes, int flags) = 0;  // 2
    virtual int getDesktopWidth() = 0;                                                         // 3
    virtual int getDesktopHeight() = 0;                                                        // 4
    // In full screen the answer is the stored rate; windowed, the desktop is asked afresh.
    virtual int getRefreshRate() = 0;                                                          // 5
    virtual bool windowFitsOnDesktop(int clientWidth, int clientHeight) = 0;                   // 6
    virtual bool isDisplayModeAvailable(int width, int height) = 0;                            // 7
    // Takes effect at the next windowed creation or the next switch to windowed mode. While either
    // side is 0 or less, the game's own size is used in its place.
    virtual void setWindowedSize(int width, int height);                                       // 8
    // Destroys any window this object already has, so it can be called again on the same object. A
    // depth of -1 takes the desktop's bits per pixel, and the title is UTF-8. On false the window,
    // device and input set-up have been torn down again.
    virtual bool createGameWindow(int width, int height, int depth, bool windowed, const char* title,
                                  int ignored = 0) = 0;                   // 9
    // True means the window is in the asked mode, also when it was there already; false means
    // there is no window or device to switch. A device still waiting for its reset does not make
    // it false.
    virtual bool toggleFullScreen(bool fullScreen, int ignored = 0) = 0;  // 10
    // Changes the game resolution itself, not just the window. Sides below 1 are refused and the
    // old size stays.
    virtual bool resizeGameWindow(int width, int height) = 0;             // 11
    virtual void setTitle(const char* text) = 0;                          // 12
    virtual void setBrightness(float brightness) = 0;                     // 13
    virtual void reservedOperation14(int value) = 0;                      // 14
    virtual void reservedOperation15(int value) = 0;                      // 15
    // A copy of the clipboard's text owned by the caller (delete[]), or none.
    virtual char* getClipboardText() = 0;                                                  // 16
    virtual bool isQuitRequested() = 0;                                                    // 17
    virtual void setQuitRequested(bool requested) = 0;                                     // 18
    virtual void terminate() = 0;                                                          // 19
    virtual bool hasFocus() = 0;                                                           // 20
    virtual HWND getWindowHandle() = 0;                                                    // 21
    virtual bool reservedOperation22() = 0;                                                // 22
    virtual bool isWidescreenCorrected() = 0;                                              // 23
    virtual void minimize() = 0;                                                           // 24
    virtual void restore() = 0;                                                            // 25
    virtual int getGameWidth() = 0;                                                        // 26
    virtual int getGameHeight() = 0;                                                       // 27
    virtual int getWindowWidth() = 0;                                                      // 28
    virtual int getWindowHeight() = 0;                                                     // 29
    virtual int getDepth() = 0;                                                            // 30
    virtual int getVramKB() = 0;                                                           // 31
    virtual int getAvailableTextureMemKB() = 0;                                            // 32
    virtual void getAdapterName(char* buffer, int size) = 0;                               // 33
    virtual bool getMaxTextureSize(int* width, int* height) = 0;                           // 34
    virtual bool supportsNonSquareTextures() = 0;                                          // 35
    virtual void reservedOperation36(int value) = 0;                                       // 36
    // Only the sign reaches the device: a negative rate presents at once, zero and above waits for
    // the display. Crossing between the two resets the device.
    virtual void setMaxFrameRate(int framesPerSecond) = 0;                                 // 37
    virtual void resetFrameTiming() = 0;                                                   // 38
    virtual double getFrameTime() = 0;                                                     // 39
    virtual void setClearColor(float r, float g, float b, float a) = 0;                    // 40
    virtual void setWorldView(float x, float y, float angle, float zoom, bool clear) = 0;  // 41
    virtual void resetWorldView() = 0;                                                     // 42
    // Matrices are 16 floats, row after row, used with row vectors.
    virtual void setWorldTransform(const float* matrix) = 0;                                  // 43
    virtual void setProjectionRect(bool enable, float x1, float y1, float x2, float y2) = 0;  // 44
    virtual void setTransform(int kind, const float* matrix) = 0;                          // 45, kind: a KTransformKind
    virtual void beginDepthRendering(bool clear, bool depthWrite, int cullMode) = 0;       // 46, a KCullMode
    virtual void enableLighting(float r, float g, float b, float a) = 0;                   // 47
    virtual void setLight(int index, const KLight* light) = 0;                             // 48
    virtual void setMaterialColor(float r, float g, float b, float a) = 0;                 // 49
    virtual void endDepthRendering() = 0;                                                  // 50
    virtual void processEvents() = 0;                                                      // 51
    virtual void flipBackBuffer(bool waitWhileInactive) = 0;                               // 52
    virtual void setMessageHook(KWindowMessageHook hook) = 0;                              // 53
    virtual void setEventHandler(KWindowEventHandler handler) = 0;                         // 54
    virtual void setSoftwareCursor(bool enabled) = 0;                                      // 55
    virtual bool isCursorInsideWindow() = 0;                                               // 56
    virtual bool saveBackBuffer(const char* path, int format, int width, int height) = 0;  // 57
    virtual void setPixelShader(KPixelShader* shader) = 0;                                 // 58
    virtual void setPixelShaderConstant(int index, float x, float y, float z, float w) = 0;  // 59
    virtual bool isTouchEmulation() = 0;                                                     // 60
    virtual void setTouchEmulation(bool enabled) = 0;                                        // 61
    virtual void suspendFullScreen() = 0;                                                    // 62
    // order: a KTransformOrder.
    virtual void pushTransform(float x, float y, float scaleX, float scaleY, float angle, int order) = 0;  // 63
    virtual void pushRotation(float angle, float axisX, float axisY, float axisZ) = 0;                     // 64
    virtual void pushTranslation(float x, float y, float z) = 0;                                           // 65
    virtual void pushScale(float x, float y, float z) = 0;                                                 // 66
    virtual void popTransform() = 0;                                                                       // 67

protected:
    // Zero means no windowed size was given. The implementation also compares the two sides to
    // recognise a portrait game in full screen.
    int windowedWidth = 0;
    int windowedHeight = 0;
};
