// The game window's frame: presentation, device reset, frame pacing, view transforms,
// depth and lighting, pixel shaders and the back-buffer capture.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "compat/win32/Win32Input.h"
#include "platform/graphics/KGraphic.h"
#include "platform/image/KImage.h"
#include "platform/window/KDeviceClients.h"
#include "platform/window/KInput.h"
#include "platform/window/KWindowD3D9.h"
#include "platform/system/KSafeFile.h"

namespace {

constexpr float FRAME_DEGREES_TO_RADIANS = 3.14159265358979323846f / 180.0f;

// D3DX matrices work on row vectors, so in a product a * b the left factor is applied first. The
// view code below depends on that order.
D3DXMATRIX translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

D3DXMATRIX scaling(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, x, y, z);
    return m;
}

// Takes degrees. View space here has y pointing up, so a positive angle turns the picture
// counter-clockwise on the screen.
D3DXMATRIX rotationZ(float degrees) {
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, degrees * FRAME_DEGREES_TO_RADIANS);
    return m;
}

// The projection is centred: x runs from -width / 2 to width / 2 and y from -height / 2 at the
// bottom to height / 2 at the top. Game coordinates start at the top left and grow downwards,
// which is why the views shift by half the game's size and why y is negated wherever vertices or
// offsets are built.
D3DXMATRIX ortho(float width, float height) {
    D3DXMATRIX m;
    D3DXMatrixOrthoLH(&m, width, height, 0.0f, 1.0f);
    return m;
}

D3DXMATRIX identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Reads sixteen floats row by row, with the translation in the last four; the pointer must not be
// null, and the callers test that first.
D3DXMATRIX fromFloats(const float* values) {
    D3DXMATRIX m;
    std::memcpy(&m.m[0][0], values, sizeof(float) * 16);
    return m;
}

D3DCOLORVALUE colourValue(float r, float g, float b, float a) {
    return D3DCOLORVALUE{r, g, b, a};
}

// A material of the given diffuse colour, white ambient and specular, no emission.
D3DMATERIAL9 materialOf(float r, float g, float b, float a) {
    D3DMATERIAL9 material{};
    material.Diffuse = colourValue(r, g, b, a);
    material.Ambient = colourValue(1, 1, 1, 1);
    material.Specular = colourValue(1, 1, 1, 1);
    return material;
}

const KDeviceClient& client(KDeviceClientKind kind) {
    return getDeviceClient(kind);
}

}  // namespace

// ---- Device reset ----------------------------------------------------------------------------

void KWindowD3D9::releaseDeviceObjects() {
    // Has to run before a Reset, which fails while default-pool resources are still alive.
    // resetForModeSwitch does not call it, so that is left to its caller. While the flag is set,
    // setProjectionRect does nothing and flipBackBuffer does not present.
    deviceLost = true;
    // Clearing inScene along with EndScene keeps the later EndScene in flipBackBuffer from closing
    // a scene that is no longer open.
    if (inScene) {
        device->EndScene();
        inScene = false;
    }
    releaseDeviceClients(false);
}

// Opens its own scenes, so it must be called with none open. Clear is limited to the current
// viewport, so the caller widens that first. Each round blackens the current buffer and presents
// it; two rounds cover both buffers of a flipping chain of two.
void KWindowD3D9::blankBackBuffers() {
    for (int i = 0; i < 2; ++i) {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
}

// The scale goes from window pixels to game units: an 800-wide game shown 1600 wide gives 0.5. The
// result tells flipBackBuffer whether the mapping changed, so that it moves the system pointer
// only then.
bool KWindowD3D9::updatePointerMapping() {
    return setPointerMapping(float(offsetX), float(offsetY), float(gameWidth) / float(windowWidth),
                             float(gameHeight) / float(windowHeight));
}

// Outside full screen, or without a usable window, the clip is lifted instead of left behind.
// ClipCursor takes screen coordinates, hence the conversion of the corner.
void KWindowD3D9::clipPointerToGameArea() {
    if (!fullScreen || !hwnd || windowWidth <= 0 || windowHeight <= 0) {
        ClipCursor(nullptr);
        return;
    }
    POINT topLeft{offsetX, offsetY};
    ClientToScreen(hwnd, &topLeft);
    const RECT area{topLeft.x, topLeft.y, topLeft.x + windowWidth - 1, topLeft.y + windowHeight - 1};
    ClipCursor(&area);
}

void KWindowD3D9::restoreDeviceObjects() {
    // Call this after a successful Reset with no scene open, since blankBackBuffers begins its
    // own. Reset puts device state back to its defaults, so render states, viewport and transforms
    // are all set again before the clients get their turn.
    deviceLost = false;
    applyDefaultRenderStates();
    // The viewport covers the whole back buffer while it is blanked, so the borders around the
    // game area turn black too; the next viewport call narrows it to the game area again.
    setViewport(0, 0, int(presentParametersWidth()), int(presentParametersHeight()));
    blankBackBuffers();
    setViewport(offsetX, offsetY, windowWidth, windowHeight);
    setWorldView(0, 0, 0, 1, false);
    const KDeviceClient& shaders = client(KDeviceClientKind::PixelShaders);
    const KDeviceClient& batches = client(KDeviceClientKind::Batches);
    const KDeviceClient& pictures = client(KDeviceClientKind::Pictures);
    // Clients may leave a callback empty, so each one is tested. Pictures come back first, then
    // batches, then shaders, and the clients are attached once all three are done.
    if (pictures.restore)
        pictures.restore();
    if (batches.restore)
        batches.restore();
    if (shaders.restore)
        shaders.restore();
    attachDeviceClients();
}

// Waits until the device can be reset, then resets it, and on success only clears deviceLost:
// restoring states and clients is not done here. On the early returns deviceLost is left as it
// was. Each loop logs its first failure only, because it may go round hundreds of times a second.
void KWindowD3D9::resetForModeSwitch(const char* waitMessage, const char* resetMessage) {
    bool logged = false;
    for (;;) {
        const HRESULT hr = device->TestCooperativeLevel();
        // Both a working device and one that reports D3DERR_DEVICENOTRESET can take a Reset. A
        // device that is still lost cannot, so the loop goes on.
        if (SUCCEEDED(hr) || hr == D3DERR_DEVICENOTRESET)
            break;
        if (!logged) {
            logMessage(waitMessage, unsigned(hr));
            logged = true;
        }
        // Events are handled while waiting so that the window keeps responding and a request to
        // quit can end the loop.
        processEvents();
        if (quitRequested)
            return;  // the game is ending: stop waiting, leave the device lost
        Sleep(3);
    }
    logged = false;
    for (;;) {
        const HRESULT hr = device->Reset(&presentParametersRecord());
        if (SUCCEEDED(hr))
            break;
        if (!logged) {
            logMessage(resetMessage, unsigned(hr));
            logged = true;
        }
        // Only a device that is still lost can become ready by waiting; any other failure would
        // repeat for ever, so the switch gives up and the next presentation tries again.
        if (hr != D3DERR_DEVICELOST && hr != D3DERR_DEVICENOTRESET)
            return;
        processEvents();
        if (quitRequested)
            return;
        Sleep(3);
    }
    deviceLost = false;
}

// ---- Presentation ----------------------------------------------------------------------------

void KWindowD3D9::flipBackBuffer(bool waitWhileInactive) {
    // Ends one frame and begins the next. The cursor, borders and brightness shade go into the
    // open scene, which is then closed and presented; after events, the wait for focus and the
    // pacing, a new scene is opened. The game therefore draws between two calls, inside a scene
    // that this method opened. On the early returns after the present no scene is open and inScene
    // is false.
    if (!device)
        return;
    // A projection rectangle left on would confine the cursor and the shades to its own part of
    // the screen.
    if (projectionActive)
        setProjectionRect(false, 0, 0, 0, 0);
    if (softwareCursor && !cursorOverFrame && hasFocus())
        drawSoftwareCursor();
    setWorldView(0, 0, 0, 1, false);

    if (scaledFullScreen && !deviceLost) {
        const float gw = float(gameWidth), gh = float(gameHeight);
        // Two opaque strips cover the last half unit at the right and bottom edges and a little
        // beyond. For an 800 by 600 game the first runs from x = 799.5 to 802.
        drawShade(gw - 0.5f, -1.0f, gw + 2.0f, gh + 1.0f, 1.0f);
        drawShade(-1.0f, gh - 0.5f, gw + 1.0f, gh + 2.0f, 1.0f);
        if (offsetX > 0 || offsetY > 0) {
            const UINT backWidth = presentParametersWidth(), backHeight = presentParametersHeight();
            // The borders lie outside the game's viewport, so the scene is closed, the viewport
            // widened to the whole back buffer and a scene begun for the bars alone.
            if (inScene)
                device->EndScene();
            setViewport(0, 0, int(backWidth), int(backHeight));
            device->BeginScene();
            // With this projection and view, one unit is one back-buffer pixel and the origin is
            // the top-left corner, so the bars below can be given in pixels.
            const D3DXMATRIX projection = ortho(float(backWidth), float(backHeight));
            const D3DXMATRIX view = translation(-float(backWidth / 2), float(backHeight / 2), 0.0f);
            const D3DXMATRIX world = identity();
            device->SetTransform(D3DTS_PROJECTION, &projection);
            device->SetTransform(D3DTS_VIEW, &view);
            device->SetTransform(D3DTS_WORLD, &world);
            const float ox = float(offsetX), oy = float(offsetY);
            const float ww = float(windowWidth), wh = float(windowHeight);
            // The bars stand either at the sides or above and below. With a back buffer 1920 wide
            // and a game area 1440 wide, offsetX is 240: the left bar ends at 240 and the right
            // one runs from 240 + 1440 = 1680 to 1921, one pixel past the edge.
            if (offsetX > 0) {
                drawShade(-1.0f, -1.0f, ox, wh + 1.0f, 1.0f);
                drawShade(ox + ww, -1.0f, 2.0f * ox + ww + 1.0f, wh + 1.0f, 1.0f);
            } else {
                drawShade(-1.0f, -1.0f, ww + 1.0f, oy, 1.0f);
                drawShade(-1.0f, oy + wh, ww + 1.0f, 2.0f * oy + wh + 1.0f, 1.0f);
            }
            device->EndScene();
            setViewport(offsetX, offsetY, windowWidth, windowHeight);
            // The game-area scene is opened again because the brightness shade still has to be
            // drawn; it is closed below with the rest of the frame.
            device->BeginScene();
            inScene = true;
            setWorldView(0, 0, 0, 1, false);
        }
    }
    // Brightness 1 needs no shade. At 0.75 the game is covered with black at opacity 0.25, and the
    // margin of one unit makes sure that the edges are covered.
    if (brightness < 1.0f && !deviceLost)
        drawShade(-1.0f, -1.0f, float(gameWidth) + 1.0f, float(gameHeight) + 1.0f, 1.0f - brightness);

    if (inScene) {
        device->EndScene();
        inScene = false;
    }
    // The clients end their frame after the scene is closed and before the device is tested, so
    // they are called even when the device turns out to be lost.
    for (KDeviceClientKind kind : {KDeviceClientKind::Pictures, KDeviceClientKind::Batches}) {
        const KDeviceClient& c = client(kind);
        if (c.endFrame)
            c.endFrame();
    }

    // A device that is lost but not yet ready for a reset only sets the flag, and the next flip
    // asks again. Once it reports D3DERR_DEVICENOTRESET, the order is release, Reset, restore.
    // restoreDeviceObjects clears deviceLost, so a successful recovery still presents in this same
    // call.
    HRESULT hr = device->TestCooperativeLevel();
    if (FAILED(hr)) {
        deviceLost = true;
        if (hr == D3DERR_DEVICENOTRESET) {
            logMessage("D3D9: device lost, resetting");
            releaseDeviceObjects();
            hr = device->Reset(&presentParametersRecord());
            if (FAILED(hr))
                logMessage("D3D9: Reset returned 0x%X for flipBackBuffer, ERROR", unsigned(hr));
            else
                restoreDeviceObjects();
        }
    }
    if (!deviceLost)
        device->Present(nullptr, nullptr, nullptr, nullptr);

    // Runs whether or not anything was presented, so input and window messages are handled while
    // the device is lost.
    processEvents();

    if (waitWhileInactive) {
        // The flag excuses a single flip from waiting and is used up by it.
        if (skipNextWait) {
            skipNextWait = false;
        } else {
            // The game stands still here while its window lacks the focus. Each round tells the
            // event handler about the deactivation and then sleeps in GetMessageW until a message
            // arrives. IsWindow ends the loop if the window is destroyed meanwhile.
            while (hwnd && IsWindow(hwnd) && !hasFocus()) {
                if (eventHandler) {
                    KInputEvent event{};
                    event.kind = K_EVENT_DEACTIVATED;
                    event.keyCode = 100;
                    event.button = K_BUTTON_NONE;
                    eventHandler(&event);
                }
                // Tested before GetMessageW, which could otherwise block after the game has
                // already asked to end.
                if (quitRequested)
                    return;
                MSG message{};
                if (GetMessageW(&message, hwnd, 0, 0) > 0)
                    dispatchMessage(message);
                // Forgets the last flip, so the time spent in the background neither enters the
                // mean frame time nor counts as elapsed time in framePacing.
                resetFrameTiming();
            }
        }
    }

    // The system gave the window another size (a window manager that refused or granted late):
    // the game is laid out for the client area it has now.
    if (clientAreaChanged && !deviceLost) {
        // Cleared before the call, so that a change noted while followClientArea runs is kept for
        // the next flip.
        clientAreaChanged = false;
        followClientArea(false);
    }

    // The device is asked again because events, the wait and the new layout all came after the
    // last test. Without a working device the method leaves no scene open.
    if (deviceLost || FAILED(device->TestCooperativeLevel()))
        return;

    // The clip rectangle is shared by the whole desktop and other programs can change it, so in
    // full screen it is set again on each flip.
    if (fullScreen) {
        // The pointer keeps its game position when the mapping changes.
        const int pointerX = getPointerGameX(), pointerY = getPointerGameY();
        const bool mappingChanged = updatePointerMapping();
        clipPointerToGameArea();
        if (mappingChanged)
            setSystemPointerToGame(pointerX, pointerY);
    }

    // The wait comes after the present and before the new scene, so the game starts its next frame
    // on time.
    framePacing();

    setViewport(offsetX, offsetY, windowWidth, windowHeight);
    if (SUCCEEDED(device->BeginScene())) {
        inScene = true;
        // Done only once a scene has begun. If BeginScene fails, the flag stays set and the switch
        // is tried again on a later flip.
        if (returnToFullScreen) {
            toggleFullScreen(true);
            returnToFullScreen = false;
        }
    }
}

// Waits until the frame has lasted its share of maxFrameRate, then records its length. A
// lastFlipTime of -1 means there is no earlier flip to measure from: nothing is waited for and the
// frame counts as 0 ms. A maxFrameRate of 0 or less turns the wait off but not the measuring.
void KWindowD3D9::framePacing() {
    int now = getMilliseconds();
    if (touchEmulation && eventHandler && lastFlipTime != -1)
        advanceTouchRelease(now - lastFlipTime, eventHandler);
    if (maxFrameRate > 0 && lastFlipTime != -1) {
        // Sleeping works in whole milliseconds, so the fraction is carried over. At 60 frames a
        // second the period is 16.67 ms: the first target is 16 and leaves a carry of 0.67, the
        // second is int(17.33) = 17 and leaves 0.33. The average thus stays at 16.67.
        const float period = 1000.0f / float(maxFrameRate);
        const int target = int(pacingCarry + period);
        int elapsed;
        for (;;) {
            // Counts at least 1 ms, even when two flips fall in the same millisecond or the clock
            // steps back.
            elapsed = std::max(now - lastFlipTime, 1);
            if (elapsed >= target)
                break;
            Sleep(1);
            now = getMilliseconds();
        }
        // The carry keeps the fractional period and repays short overshoots; after a long
        // stall the debt is limited to one frame, so the following frames stay paced.
        pacingCarry = std::max(pacingCarry + period - float(elapsed), -period);
    }
    // Measured after the wait, so it includes the pause. The limit of 2000 ms keeps one long stall
    // from dominating the mean.
    int frameTime = lastFlipTime == -1 ? 0 : now - lastFlipTime;
    frameTime = std::clamp(frameTime, 0, 2000);
    lastFlipTime = now;
    // The newest time enters at the end and the oldest falls out at the front. Slots not yet used
    // hold 0, so summing all eight and dividing by frameCount gives the mean of the recorded
    // frames.
    for (int i = 0; i < 7; ++i)
        frameTimes[i] = frameTimes[i + 1];
    frameTimes[7] = double(frameTime);
    frameCount = std::min(frameCount + 1, 8);
    double sum = 0.0;
    for (double value : frameTimes)
        sum += value;
    meanFrameTime = sum / double(frameCount);
}

// Clears the history and the last flip time. pacingCarry is not touched, so the pacing goes on
// with the fraction it had.
void KWindowD3D9::resetFrameTiming() {
    meanFrameTime = 0.0;
    lastFlipTime = -1;
    frameCount = 0;
    for (double& value : frameTimes)
        value = 0.0;
}

// With no measured mean yet, it answers with the frame time of 60 frames a second, so callers
// never get 0.
double KWindowD3D9::getFrameTime() {
    return meanFrameTime > 0.0 ? meanFrameTime : 16.666666666666668;
}

// Covers a rectangle with black through the transforms now set on the device, so the caller
// chooses the units; a scene must be open. The test is written as a negation so that an opacity
// that is no number is turned away as well. Blend states, texture and vertex format stay changed
// afterwards, and DrawPrimitiveUP leaves stream 0 unset.
void KWindowD3D9::drawShade(float x1, float y1, float x2, float y2, float opacity) {
    if (!device || !(opacity > 0.0f))
        return;
    // A shade past fully opaque (a brightness below 0) is black, not a wrapped alpha.
    opacity = std::min(opacity, 1.0f);
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    // The fraction is cut off: opacity 0.25 gives 63.75 and so alpha 63.
    const D3DCOLOR black = D3DCOLOR_ARGB(unsigned(int(opacity * 255.0f)) & 0xFF, 0, 0, 0);
    // The corners go top left, top right, bottom left, bottom right, the order in which a strip of
    // two triangles fills the rectangle. y is negated because view space points up.
    const Vertex strip[4] = {
        {x1, -y1, 0.0f, black}, {x2, -y1, 0.0f, black}, {x1, -y2, 0.0f, black}, {x2, -y2, 0.0f, black}};
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex));
}

void KWindowD3D9::drawSoftwareCursor() {
    KGraphic* picture = getPointerPicture();
    if (!picture)
        return;
    // The pointer's position is in plain game coordinates, so a shift, turn or zoom left by the
    // game is dropped before drawing.
    setWorldView(0, 0, 0, 1, false);
    // The arrow's tip is its top-left pixel, one pixel up and left of the pointer.
    picture->blitAlphaRectF(0.0f, 0.0f, picture->getWidth(), picture->getHeight(), float(getPointerGameX() - 1),
                            float(getPointerGameY() - 1));
}

void KWindowD3D9::setViewport(int x, int y, int width, int height) {
    if (!device)
        return;
    // The fields are unsigned, so a negative x such as -5 would become a huge number; it is raised
    // to 0. Width and height are kept at 1 or more, so an empty rectangle still gives a viewport.
    const D3DVIEWPORT9 viewport{DWORD(std::max(x, 0)),
                                DWORD(std::max(y, 0)),
                                DWORD(std::max(width, 1)),
                                DWORD(std::max(height, 1)),
                                0.0f,
                                1.0f};
    device->SetViewport(&viewport);
}

// ---- View ------------------------------------------------------------------------------------

void KWindowD3D9::setView(const D3DXMATRIX& viewMatrix) {
    // Changes the device's view only. baseView and transformStack are kept by the callers.
    if (device)
        device->SetTransform(D3DTS_VIEW, &viewMatrix);
}

void KWindowD3D9::applyProjectionAndView(const D3DXMATRIX& projection, const D3DXMATRIX& viewMatrix) {
    if (!device)
        return;
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_VIEW, &viewMatrix);
}

// Closes an open scene around the change and begins it again afterwards. inScene keeps its value,
// since to the callers the scene never stopped.
void KWindowD3D9::setViewportOutsideScene(int x, int y, int width, int height) {
    const bool wasInScene = inScene;
    if (inScene && device)
        device->EndScene();
    setViewport(x, y, width, height);
    if (wasInScene && device)
        device->BeginScene();
}

// In renderTargetMode the picture starts at the target's own corner; otherwise the border offsets
// of the back buffer apply.
void KWindowD3D9::restoreGameViewport() {
    if (renderTargetMode)
        setViewportOutsideScene(0, 0, windowWidth, windowHeight);
    else
        setViewportOutsideScene(offsetX, offsetY, windowWidth, windowHeight);
}

// Moves the game's top-left corner onto the surface's. With a game of 800 by 600 on a surface of
// 1024 by 768 the shift is (-112, 84): the corner at (-400, 300) lands on (-512, 384), the corner
// of the centred projection. With equal sizes the shift is zero.
D3DXMATRIX KWindowD3D9::surfaceCentring() const {
    return translation(float(gameWidth / 2 - surfaceWidth / 2), float(surfaceHeight / 2 - gameHeight / 2), 0.0f);
}

// Sets the base that the other transforms build on. The middle of the game is moved to the origin
// first, so rotation and zoom act around the screen's centre, and x and y are added last,
// unaffected by either. Here y is not negated, unlike in pushTransform. Any pushed transforms are
// dropped, and the matrices are updated even without a device.
void KWindowD3D9::setWorldView(float x, float y, float angle, float zoom, bool clear) {
    // An active projection rectangle also narrowed the viewport, so that is put back before the
    // full-surface projection is set.
    if (projectionActive) {
        restoreGameViewport();
        projectionActive = false;
    }
    const D3DXMATRIX projection = ortho(float(surfaceWidth), float(surfaceHeight));
    baseView = translation(-float(gameWidth / 2), float(gameHeight / 2), 0.0f) * rotationZ(angle) *
               scaling(zoom, zoom, 1.0f) * translation(x, y, 0.0f);
    transformStack[0] = baseView * surfaceCentring();
    transformDepth = 0;
    if (!device)
        return;
    applyProjectionAndView(projection, transformStack[0]);
    const D3DXMATRIX world = identity();
    device->SetTransform(D3DTS_WORLD, &world);
    if (clear)
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, clearColour, 1.0f, 0);
}

void KWindowD3D9::resetWorldView() {
    setWorldView(0, 0, 0, 1, false);
}

// Puts the caller's matrix in front of the centring, so it acts on game positions before they are
// moved to the middle. Only baseView and the device's view change; transformStack keeps its
// entries.
void KWindowD3D9::setWorldTransform(const float* matrix) {
    if (!matrix)
        return;
    baseView = fromFloats(matrix) * translation(-float(gameWidth / 2), float(gameHeight / 2), 0.0f);
    D3DXMATRIX view = baseView;
    if (projectionActive) {
        const float x1 = projectionRect[0], y1 = projectionRect[1], x2 = projectionRect[2], y2 = projectionRect[3];
        // Brings the middle of the projection rectangle to the centre. Together with
        // surfaceCentring it equals the shift in setProjectionRect: for x from 100 to 300 on a
        // game and surface 800 wide it is 250 - 50 = 200, the same as -100 + 400 - 100 there.
        view = baseView * translation((float(surfaceWidth) - x2) * 0.5f - x1 * 0.5f,
                                      y1 * 0.5f - (float(surfaceHeight) - y2) * 0.5f, 0.0f);
    }
    view = view * surfaceCentring();
    setView(view);
}

// Limits drawing to a rectangle of the surface without moving or scaling what is drawn: the
// viewport cuts, and a projection of the same size with a shifted view keeps game coordinates
// valid. Both turning it on and turning it off start from baseView, so pushed transforms are not
// part of the view it sets. While the device is lost nothing changes, projectionActive included.
void KWindowD3D9::setProjectionRect(bool enable, float x1, float y1, float x2, float y2) {
    if (deviceLost)
        return;
    if (!enable) {
        if (projectionActive) {
            restoreGameViewport();
            const D3DXMATRIX projection = ortho(float(surfaceWidth), float(surfaceHeight));
            applyProjectionAndView(projection, baseView * surfaceCentring());
        }
        projectionActive = false;
        return;
    }
    const float sw = float(surfaceWidth), sh = float(surfaceHeight);
    // The rectangle comes from the corners of elements that scripts move: a side that is no
    // number is taken at the surface's edge, so the viewport is made of whole numbers.
    auto inside = [](float value, float size, float ifNoNumber) {
        return std::isnan(value) ? ifNoNumber : std::clamp(value, 0.0f, size);
    };
    x1 = inside(x1, sw, 0.0f);
    x2 = inside(x2, sw, sw);
    y1 = inside(y1, sh, 0.0f);
    y2 = inside(y2, sh, sh);
    int vx, vy, vw, vh;
    if (renderTargetMode) {
        vx = int(x1);
        vy = int(y1);
        vw = int(x2) - int(x1);
        vh = int(y2) - int(y1);
    } else {
        // Each edge is converted on its own and the size is their difference, so rectangles that
        // share an edge also share it in window pixels, without a gap. On a surface 800 wide shown
        // 1600 wide with offset 160, x = 100 becomes 200 + 160 = 360. The tests on the surface
        // size avoid a division by zero.
        const int left = surfaceWidth > 0 ? int(x1) * windowWidth / surfaceWidth + offsetX : offsetX;
        const int top = surfaceHeight > 0 ? offsetY + int(y1) * windowHeight / surfaceHeight : offsetY;
        const int right = surfaceWidth > 0 ? int(x2) * windowWidth / surfaceWidth + offsetX : offsetX;
        const int bottom = surfaceHeight > 0 ? offsetY + int(y2) * windowHeight / surfaceHeight : offsetY;
        vx = left;
        vy = top;
        vw = right - left;
        vh = bottom - top;
    }
    setViewportOutsideScene(vx, vy, vw, vh);
    projectionRect[0] = x1;
    projectionRect[1] = y1;
    projectionRect[2] = x2;
    projectionRect[3] = y2;
    const D3DXMATRIX projection = ortho(x2 - x1, y2 - y1);
    // The first shift moves the rectangle's corner to the game's corner, the second centres it in
    // the smaller projection. For x from 100 to 300 in an 800-wide game they add up to 200, so x =
    // 100 goes from -300 to -100, the left edge of a projection 200 wide.
    const D3DXMATRIX view =
        baseView * translation(-x1, y1, 0.0f) *
        translation(float(gameWidth / 2) - (x2 - x1) * 0.5f, (y2 - y1) * 0.5f - float(gameHeight / 2), 0.0f);
    applyProjectionAndView(projection, view);
    projectionActive = true;
}

// Hands a matrix straight to the device. baseView and transformStack do not learn of it, so the
// next setWorldView, push or pop replaces a view set here. An unknown kind is ignored.
void KWindowD3D9::setTransform(int kind, const float* matrix) {
    if (!matrix || !device)
        return;
    const D3DXMATRIX m = fromFloats(matrix);
    switch (kind) {
    case K_TRANSFORM_PROJECTION: {
        // Moves everything half a unit left and up before projecting. Direct3D 9 places pixel
        // centres on whole coordinates, so where a unit is a pixel this lines texels up with
        // pixels.
        const D3DXMATRIX projection = translation(-0.5f, 0.5f, 0.0f) * m;
        device->SetTransform(D3DTS_PROJECTION, &projection);
        break;
    }
    case K_TRANSFORM_VIEW: device->SetTransform(D3DTS_VIEW, &m); break;
    case K_TRANSFORM_WORLD: device->SetTransform(D3DTS_WORLD, &m); break;
    default: break;
    }
}

// The new transform is applied first and the ones below it after, so nested pushes act inside
// their parent's space. A push on a full stack is ignored and transformDepth stays the same; a pop
// meant for it would remove an earlier level, so nesting has to stay within TRANSFORM_STACK_SIZE -
// 1.
void KWindowD3D9::pushView(const D3DXMATRIX& local) {
    if (transformDepth >= TRANSFORM_STACK_SIZE - 1)
        return;
    transformStack[transformDepth + 1] = local * transformStack[transformDepth];
    ++transformDepth;
    setView(transformStack[transformDepth]);
}

// The letters of the order are read left to right, first applied first. With scale 2 and shift 10,
// a point at x = 5 ends at 5 * 2 + 10 = 20 for SRT, but at (5 + 10) * 2 = 30 for TSR. An unknown
// order pushes nothing.
void KWindowD3D9::pushTransform(float x, float y, float scaleX, float scaleY, float angle, int order) {
    const D3DXMATRIX t = translation(x, -y, 0.0f);
    const D3DXMATRIX s = scaling(scaleX, scaleY, 1.0f);
    const D3DXMATRIX r = rotationZ(angle);
    D3DXMATRIX local;
    switch (order) {
    case K_TRANSFORM_ORDER_SRT: local = s * r * t; break;
    case K_TRANSFORM_ORDER_STR: local = s * t * r; break;
    case K_TRANSFORM_ORDER_RST: local = r * s * t; break;
    case K_TRANSFORM_ORDER_RTS: local = r * t * s; break;
    case K_TRANSFORM_ORDER_TSR: local = t * s * r; break;
    case K_TRANSFORM_ORDER_TRS: local = t * r * s; break;
    default: return;
    }
    pushView(local);
}

// The axis is taken in view space with y up; its y is not negated, unlike the offsets in
// pushTranslation. D3DX normalises the axis, so its length does not matter.
void KWindowD3D9::pushRotation(float angle, float axisX, float axisY, float axisZ) {
    const D3DXVECTOR3 axis(axisX, axisY, axisZ);
    D3DXMATRIX local;
    D3DXMatrixRotationAxis(&local, &axis, angle * FRAME_DEGREES_TO_RADIANS);
    pushView(local);
}

void KWindowD3D9::pushTranslation(float x, float y, float z) {
    pushView(translation(x, -y, z));
}

void KWindowD3D9::pushScale(float x, float y, float z) {
    pushView(scaling(x, y, z));
}

// Entry 0 is the base from setWorldView and is never taken off, so a surplus pop does nothing.
void KWindowD3D9::popTransform() {
    if (transformDepth <= 0)
        return;
    --transformDepth;
    setView(transformStack[transformDepth]);
}

// ---- Depth and lighting ----------------------------------------------------------------------

void KWindowD3D9::beginDepthRendering(bool clear, bool depthWrite, int cullMode) {
    // The states set here last until endDepthRendering puts back the flat drawing setup. A cull
    // mode that is neither of the two named ones draws both sides.
    if (!device)
        return;
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, depthWrite ? TRUE : FALSE);
    device->SetRenderState(D3DRS_CULLMODE, cullMode == K_CULL_CLOCKWISE           ? D3DCULL_CW
                                           : cullMode == K_CULL_COUNTER_CLOCKWISE ? D3DCULL_CCW
                                                                                  : D3DCULL_NONE);
    // Depth 1 is the farthest value, so whatever is drawn next passes against it. The colours
    // already drawn stay.
    if (clear)
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void KWindowD3D9::enableLighting(float r, float g, float b, float a) {
    if (!device)
        return;
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Components are expected from 0 to 1: 0.5 gives 127. Only the low byte is kept, so 1.01 would
    // give 257 and wrap to 1.
    auto component = [](float value) { return unsigned(int(value * 255.0f)) & 0xFFu; };
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_ARGB(component(a), component(r), component(g), component(b)));
    // Ambient light is multiplied by the material's ambient colour; white lets the given colour
    // through unchanged.
    const D3DMATERIAL9 material = materialOf(1, 1, 1, 1);
    device->SetMaterial(&material);
}

// Accepts the slots 0 to 7. A null light switches off that slot alone and leaves lighting itself
// on; a light given here also turns lighting on.
void KWindowD3D9::setLight(int index, const KLight* light) {
    if (!device || index < 0 || index > 7)
        return;
    if (!light) {
        device->LightEnable(DWORD(index), FALSE);
        return;
    }
    D3DLIGHT9 d{};
    d.Type = light->type == 1 ? D3DLIGHT_DIRECTIONAL : D3DLIGHT_POINT;
    d.Diffuse = colourValue(light->r, light->g, light->b, light->a);
    d.Specular = colourValue(1, 1, 1, 1);
    d.Ambient = colourValue(0, 0, 0, 0);
    d.Position = D3DVECTOR{light->x, light->y, light->z};
    // Direct3D wants the direction in which the light travels, while the vector in KLight points
    // the opposite way, so it is negated.
    d.Direction = D3DVECTOR{-light->dirX, -light->dirY, -light->dirZ};
    // The square root of the largest float is the greatest range Direct3D 9 allows, so only the
    // attenuation factors make a point light fade.
    d.Range = std::sqrt(3.402823466e+38f);
    d.Falloff = 1.0f;
    d.Attenuation0 = light->attenuation0;
    d.Attenuation1 = light->attenuation1;
    d.Attenuation2 = light->attenuation2;
    d.Theta = 0.0f;
    d.Phi = 0.0f;
    device->SetLight(DWORD(index), &d);
    device->LightEnable(DWORD(index), TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// Replaces the whole material, ambient and specular becoming white. The colour holds until the
// next call here, or until enableLighting or endDepthRendering sets white again.
void KWindowD3D9::setMaterialColor(float r, float g, float b, float a) {
    if (!device)
        return;
    const D3DMATERIAL9 material = materialOf(r, g, b, a);
    device->SetMaterial(&material);
}

void KWindowD3D9::endDepthRendering() {
    if (!device)
        return;
    // Undoes beginDepthRendering and enableLighting together. Single lights stay enabled in their
    // slots but have no effect while lighting is off.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    const D3DMATERIAL9 material = materialOf(1, 1, 1, 1);
    device->SetMaterial(&material);
}

// ---- Pixel shaders ---------------------------------------------------------------------------

void KWindowD3D9::setPixelShader(KPixelShader* shader) {
    // The choice is recorded before the device is looked at, so it is kept even when nothing can
    // be bound now.
    pixelShader = shader;
    if (!device)
        return;
    if (!shader) {
        device->SetPixelShader(nullptr);
        return;
    }
    const KDeviceClient& shaders = client(KDeviceClientKind::PixelShaders);
    // The device object belongs to the shader client and is asked for at each call. If there is
    // none, the shader bound so far stays on the device.
    IDirect3DPixelShader9* object = shaders.shaderDeviceObject ? shaders.shaderDeviceObject(shader) : nullptr;
    if (!object)
        return;
    device->SetPixelShader(object);
}

// The index is a register number; one call fills one register of four floats.
void KWindowD3D9::setPixelShaderConstant(int index, float x, float y, float z, float w) {
    if (!device || index < 0)
        return;
    const float values[4] = {x, y, z, w};
    device->SetPixelShaderConstantF(UINT(index), values, 1);
}

// ---- Back-buffer capture ---------------------------------------------------------------------

bool KWindowD3D9::captureGameArea(std::uint32_t** pixels, int* width, int* height, bool wholeBackBuffer) {
    // On success the caller owns the array and must free it with delete[]. It holds rows from top
    // to bottom without padding, red in the low byte and alpha opaque. The back buffer is copied
    // into system memory and read there, so each failure on the way releases what was obtained
    // before it.
    if (!pixels || !device)
        return false;
    *pixels = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    HRESULT hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (FAILED(hr)) {
        logMessage("D3D9: GetBackBuffer returned 0x%X for getBackBufferAsImage, ERROR", unsigned(hr));
        return false;
    }
    D3DSURFACE_DESC desc{};
    hr = backBuffer->GetDesc(&desc);
    if (FAILED(hr)) {
        logMessage("D3D9: GetDesc returned 0x%X for getBackBufferAsImage, ERROR", unsigned(hr));
        backBuffer->Release();
        return false;
    }
    IDirect3DTexture9* copy = nullptr;
    // GetRenderTargetData copies only into a system-memory surface of the same size and format, so
    // both are taken from the back buffer's description.
    hr = device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    if (FAILED(hr)) {
        logMessage("D3D9: CreateTexture returned 0x%X for getBackBufferAsImage, ERROR", unsigned(hr));
        backBuffer->Release();
        return false;
    }
    IDirect3DSurface9* copySurface = nullptr;
    copy->GetSurfaceLevel(0, &copySurface);
    hr = device->GetRenderTargetData(backBuffer, copySurface);
    // The copy needs the back buffer no longer, so it is released before the result is tested,
    // which covers both outcomes.
    backBuffer->Release();
    if (FAILED(hr)) {
        // A failed copy reports the same text as a failed CreateTexture, on purpose.
        logMessage("D3D9: CreateTexture returned 0x%X for getBackBufferAsImage, ERROR", unsigned(hr));
        copySurface->Release();
        copy->Release();
        return false;
    }
    D3DLOCKED_RECT locked{};
    hr = copySurface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) {
        logMessage("D3D9: LockRect returned 0x%X for getBackBufferAsImage, ERROR", unsigned(hr));
        copySurface->Release();
        copy->Release();
        return false;
    }
    bool ok = true;
    // The range relies on the order of the D3DFORMAT values: R8G8B8, A8R8G8B8, X8R8G8B8, R5G6B5,
    // X1R5G5B5 and A1R5G5B5 are neighbours. A failure here does not return at once, because the
    // surface is still locked; the clean-up below handles both cases.
    if (desc.Format < D3DFMT_R8G8B8 || desc.Format > D3DFMT_A1R5G5B5) {
        logMessage("D3D9: unsupported backbuffer format 0x%X in getBackBufferAsImage, ERROR", unsigned(desc.Format));
        ok = false;
    }
    const int areaX = wholeBackBuffer ? 0 : offsetX, areaY = wholeBackBuffer ? 0 : offsetY;
    const int areaWidth = wholeBackBuffer ? int(desc.Width) : windowWidth;
    const int areaHeight = wholeBackBuffer ? int(desc.Height) : windowHeight;
    // The area must lie inside the back buffer.
    if (ok && (areaX < 0 || areaY < 0 || areaWidth <= 0 || areaHeight <= 0 || UINT(areaX + areaWidth) > desc.Width ||
               UINT(areaY + areaHeight) > desc.Height))
        ok = false;
    std::uint32_t* out = nullptr;
    if (ok) {
        out = new std::uint32_t[std::size_t(areaWidth) * std::size_t(areaHeight)];
        const auto* base = static_cast<const std::uint8_t*>(locked.pBits);
        const bool wholeWords = desc.Format != D3DFMT_R8G8B8 && desc.Format != D3DFMT_R5G6B5 &&
                                desc.Format != D3DFMT_X1R5G5B5 && desc.Format != D3DFMT_A1R5G5B5;
        for (int y = 0; y < areaHeight; ++y) {
            // Rows are found by Pitch, which may be larger than the width times the bytes per
            // pixel.
            const std::uint8_t* row = base + std::size_t(areaY + y) * std::size_t(locked.Pitch);
            std::uint32_t* target = out + std::size_t(y) * std::size_t(areaWidth);
            if (wholeWords) {
                // Four bytes a pixel, blue first: red and blue change places, alpha is made
                // opaque. One pass over the row, as tests read every frame this way.
                const std::uint8_t* first = row + std::size_t(areaX) * 4;
                for (int x = 0; x < areaWidth; ++x) {
                    std::uint32_t v;
                    std::memcpy(&v, first + std::size_t(x) * 4, 4);
                    // For example 0xFF102030, with red 0x10 and blue 0x30, becomes 0xFF302010.
                    target[x] = ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16) | 0xFF000000u;
                }
                continue;
            }
            for (int x = 0; x < areaWidth; ++x) {
                const int column = areaX + x;
                std::uint32_t r = 0, g = 0, b = 0;
                switch (desc.Format) {
                case D3DFMT_R8G8B8: {
                    // Three bytes a pixel, blue first; never read as whole words.
                    const std::uint8_t* p = row + std::size_t(column) * 3;
                    b = p[0];
                    g = p[1];
                    r = p[2];
                    break;
                }
                case D3DFMT_R5G6B5: {
                    std::uint16_t v;
                    std::memcpy(&v, row + std::size_t(column) * 2, 2);
                    // Five bits are moved up to the top of a byte, so the brightest red, 31,
                    // becomes 248; green has six bits and reaches 63 * 4 = 252.
                    r = ((v >> 11) & 0x1F) << 3;
                    g = ((v >> 5) & 0x3F) << 2;
                    b = (v & 0x1F) << 3;
                    break;
                }
                case D3DFMT_X1R5G5B5:
                case D3DFMT_A1R5G5B5: {
                    std::uint16_t v;
                    std::memcpy(&v, row + std::size_t(column) * 2, 2);
                    r = ((v >> 10) & 0x1F) << 3;
                    g = ((v >> 5) & 0x1F) << 3;
                    b = (v & 0x1F) << 3;
                    break;
                }
                default: {
                    std::uint32_t v;
                    std::memcpy(&v, row + std::size_t(column) * 4, 4);
                    r = (v >> 16) & 0xFF;
                    g = (v >> 8) & 0xFF;
                    b = v & 0xFF;
                    break;
                }
                }
                target[x] = r | (g << 8) | (b << 16) | 0xFF000000u;
            }
        }
    }
    copySurface->UnlockRect();
    copySurface->Release();
    copy->Release();
    // The array is allocated only when ok is true and nothing clears ok afterwards, so there is
    // nothing to free here.
    if (!ok)
        return false;
    *pixels = out;
    if (width)
        *width = areaWidth;
    if (height)
        *height = areaHeight;
    return true;
}

// Turns the captured area into a plain image without alpha. If the capture fails, the image keeps
// what it had.
bool KWindowD3D9::getBackBufferAsImage(int width, int height, KImage* image) {
    if (!image)
        return false;
    std::uint32_t* pixels = nullptr;
    int areaWidth = 0, areaHeight = 0;
    if (!captureGameArea(&pixels, &areaWidth, &areaHeight))
        return false;
    image->releasePixels();  // whatever the image held before is replaced
    image->kind = K_IMAGE_KIND_PLAIN;
    image->width = std::uint32_t(areaWidth);
    image->height = std::uint32_t(areaHeight);
    image->trueColour = true;
    image->hasAlpha = false;
    // The array is handed over, not copied, so from here on the image is responsible for it.
    image->pixels = pixels;
    // A width or height of 0 or less keeps the captured size.
    if (width > 0 && height > 0 && (width != areaWidth || height != areaHeight))
        image->resize(std::uint32_t(width), std::uint32_t(height));
    // Tested after the resize, so an image left without pixels is reported as a failure.
    return image->pixels != nullptr;
}

bool KWindowD3D9::saveBackBuffer(const char* path, int format, int width, int height) {
    // If either side is 0, both are replaced by the game's size. A game of 800 by 600 shown at
    // 1600 by 1200 is then saved as 800 by 600.
    if (width == 0 || height == 0) {
        width = gameWidth;
        height = gameHeight;
    }
    KImage image;
    if (!getBackBufferAsImage(width, height, &image))
        return false;
    if (format < K_IMAGE_FORMAT_BMP || format > K_IMAGE_FORMAT_PVR) {
        image.releasePixels();
        logMessage("D3D9: failed to encode image in format %d for saveBackBuffer", format);
        return false;
    }
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // The capture's words carry red in the low byte.
    const bool encoded = image.encode(&data, &size, format, KPixelLayout::ABGR);
    // Released before the result is looked at, since neither outcome needs the pixels any more.
    image.releasePixels();
    if (!encoded) {
        logMessage("D3D9: failed to encode image in format %d for saveBackBuffer", format);
        return false;
    }
    // A file that cannot be written is a failure, reported as one.
    const bool written = path && writeFileSafely(path, data, size);
    // The encoded bytes are freed whether or not the file was written. A null path skips the
    // writing and gives false.
    delete[] data;
    return written;
}
