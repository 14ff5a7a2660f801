// The game window over Direct3D 9: creation, modes, aspect fit, display queries, flags.
#include "platform/window/KWindowD3D9.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compat/win32/Win32Cursor.h"
#include "platform/graphics/d3d9/KD3D9DeviceClients.h"
#include "platform/window/KDeviceClients.h"
#include "platform/window/KInput.h"

namespace {

// Creates, resizes and switches a window and the Direct3D 9 device that draws into it.
// createGameWindow first clears away an earlier window, works out the back buffer, makes window
// and device, then attaches the device clients and the input; failures leave through failCreation
// and the same cleanup. Later changes compute the game area (windowWidth, windowHeight, offsets,
// scale) in layoutForClientArea or fitToDesktop and then reset the device from the shared
// presentParameters. Around a reset, device objects are released first and restored after, and a
// new scene is begun last.
KWindowD3D9* currentWindow = nullptr;

// One record reused by every reset, and the desktop's display format taken at creation.
D3DPRESENT_PARAMETERS presentParameters;
// This value stands until creation reads the adapter's mode, and a failed read keeps whatever was
// there. Windowed back buffers take this format, and depth formats are tested against it.
D3DFORMAT desktopFormat = D3DFMT_X8R8G8B8;

// Without a sizing border or a maximize box the user cannot drag the window to another size. The
// frame is measured from this same style wherever an outer size is computed, so a change here has
// to reach window and measurement alike.
constexpr DWORD WINDOWED_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD FULL_SCREEN_STYLE = WS_POPUP;
// Both keys of the accelerator table, Alt+Enter and F10, send this one command number.
constexpr WORD TOGGLE_COMMAND = 1024;
const char16_t DEFAULT_CLASS_NAME[] = u"__zandri_default_wclass_";

// Indexed by KDeviceClientKind. A client may leave a function null, so callers test each pointer
// before they call through it.
KDeviceClient deviceClients[DEVICE_CLIENT_KINDS];

// Registering, looking up and unregistering the window class all go through this choice; with
// different names the old class would stay registered.
const char16_t* windowClassName() {
    return gameWindowClassNameSet ? gameWindowClassName : DEFAULT_CLASS_NAME;
}

// The display system's reason for a failure, where it gives one.
void logDisplayError() {
    if (*compat::win32::lastDisplayError())
        logMessage("D3D9: %s, ERROR", compat::win32::lastDisplayError());
}

// The desktop's current display mode; false (and a zeroed record) when it cannot be read.
bool currentDisplayMode(DEVMODEW& mode) {
    mode = DEVMODEW{};
    // EnumDisplaySettingsW needs the record's size filled in before the call.
    mode.dmSize = sizeof(mode);
    return EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) != FALSE;
}

}  // namespace

// A second registration of the same kind replaces the first. An attached client is not told, so
// clients are registered before a device exists.
void registerDeviceClient(KDeviceClientKind kind, const KDeviceClient& client) {
    deviceClients[int(kind)] = client;
}

const KDeviceClient& getDeviceClient(KDeviceClientKind kind) {
    return deviceClients[int(kind)];
}

// Pictures are attached before batches, and releaseDeviceClients lets them go in the opposite
// order. The pixel shader client has no attach step here and is only released.
void KWindowD3D9::attachDeviceClients() {
    for (KDeviceClientKind kind : {KDeviceClientKind::Pictures, KDeviceClientKind::Batches}) {
        const KDeviceClient& client = deviceClients[int(kind)];
        if (client.attach)
            client.attach(this, device);
    }
}

// Has to run while the device is still alive, since the clients hold objects made by it. cleanup
// passes true for everything because the device itself goes next.
void KWindowD3D9::releaseDeviceClients(bool everything) {
    for (KDeviceClientKind kind :
         {KDeviceClientKind::PixelShaders, KDeviceClientKind::Batches, KDeviceClientKind::Pictures}) {
        const KDeviceClient& client = deviceClients[int(kind)];
        if (client.release)
            client.release(everything);
    }
}

KWindow::~KWindow() = default;

// Nothing is resized here: the values wait for the next windowed creation or the next switch out
// of full screen.
void KWindow::setWindowedSize(int width, int height) {
    windowedWidth = width;
    windowedHeight = height;
}

// ---- Life --------------------------------------------------------------------------------

KWindowD3D9::KWindowD3D9() {
    // The drawing modules become the clients of the device before the window makes one: this is
    // the one place that registers them.
    registerD3D9DeviceClients();
    // No desktop-composition library exists here: task-bar previews are not offered.
    D3DXMatrixIdentity(&baseView);
    for (auto& entry : transformStack)
        D3DXMatrixIdentity(&entry);
}

// The current window pointer is cleared only if it still names this object, so destroying an older
// window does not hide a newer one.
KWindowD3D9::~KWindowD3D9() {
    cleanup();
    if (currentWindow == this)
        currentWindow = nullptr;
}

// The record is a single static one, so two window objects would overwrite each other's
// parameters.
D3DPRESENT_PARAMETERS& KWindowD3D9::presentParametersRecord() {
    return presentParameters;
}

KWindowD3D9* KWindowD3D9::getCurrentWindow() {
    return currentWindow;
}

// Takes things down in the reverse of their dependence: pointer picture, device clients, device,
// Direct3D interface, accelerators, window. Each handle is tested and then nulled, so the call is
// harmless on a window that was never made or only half made, and a second call finds nothing to
// do.
void KWindowD3D9::cleanup() {
    ClipCursor(nullptr);
    // The input state is shared by the process and is released only when it belongs to this
    // window. Its pointer picture lives on the device, so it goes before the device does.
    if (getInputWindow() == this)
        releaseInput();
    if (device) {
        releaseDeviceClients(true);
        device->Release();
        device = nullptr;
    }
    if (d3d) {
        d3d->Release();
        d3d = nullptr;
    }
    d3dLibrary = false;
    inScene = false;
    if (accelerators) {
        DestroyAcceleratorTable(accelerators);
        accelerators = nullptr;
    }
    if (hwnd) {
        // DestroyWindow sends messages to the window procedure before it returns; the member is
        // already null by then, so code reached from there sees no window.
        HWND window = hwnd;
        hwnd = nullptr;
        DestroyWindow(window);
        logMessage("D3D9: cleaned up");
    }
}

// Returns false so that a failing step can leave with a single return. The class can be
// unregistered only after cleanup, because Windows refuses while a window of that class exists.
bool KWindowD3D9::failCreation(bool unregisterClass) {
    cleanup();
    if (unregisterClass)
        UnregisterClassW(windowClassName(), GetModuleHandleW(nullptr));
    return false;
}

// ---- Simple operations ---------------------------------------------------------------------

void KWindowD3D9::setAspectCorrection(bool enabled) {
    if (enabled == aspectCorrection)
        return;
    // In windowed mode the flag is only remembered. In full screen the client area has not changed
    // size, so the new layout has to be forced with true.
    aspectCorrection = enabled;
    // Full screen takes the new setting at once.
    if (fullScreen && device && hwnd)
        followClientArea(true);
}

void KWindowD3D9::setMinimumRequirements(int minTexture, int minVram, int flags) {
    minTextureSize = minTexture;
    minVramBytes = minVram;
    requirementFlags = flags;
}

// 0 stands for a desktop mode that could not be read.
int KWindowD3D9::getDesktopWidth() {
    DEVMODEW mode;
    return currentDisplayMode(mode) ? int(mode.dmPelsWidth) : 0;
}

int KWindowD3D9::getDesktopHeight() {
    DEVMODEW mode;
    return currentDisplayMode(mode) ? int(mode.dmPelsHeight) : 0;
}

// Full screen answers with the rate noted at creation or at the last switch. Windowed, the desktop
// is asked each time, with the noted rate as the fallback.
int KWindowD3D9::getRefreshRate() {
    if (fullScreen)
        return refreshRate;
    DEVMODEW mode;
    return currentDisplayMode(mode) ? int(mode.dmDisplayFrequency) : refreshRate;
}

// The client size is grown by caption and borders before it is compared. A 1920x1080 client area
// therefore does not fit a 1920x1080 desktop, though the same size works in full screen.
bool KWindowD3D9::windowFitsOnDesktop(int clientWidth, int clientHeight) {
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, WINDOWED_STYLE, FALSE, 0);
    return frame.right - frame.left <= GetSystemMetrics(SM_CXSCREEN) &&
           frame.bottom - frame.top <= GetSystemMetrics(SM_CYSCREEN);
}

bool KWindowD3D9::isDisplayModeAvailable(int width, int height) {
    if (getDesktopWidth() < width && getDesktopHeight() < height)
        return false;
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    // Modes are numbered from 0 and the call fails past the last one, which ends the loop. Only
    // width and height are compared, so one match at any depth or refresh rate is enough.
    for (DWORD index = 0; EnumDisplaySettingsW(nullptr, index, &mode); ++index)
        if (int(mode.dmPelsWidth) == width && int(mode.dmPelsHeight) == height)
            return true;
    return false;
}

void KWindowD3D9::setTitle(const char* text) {
    if (!hwnd || !text)
        return;
    // Copies at most 255 characters, which leaves room for the terminator in the 256-unit title
    // buffer. Each byte becomes one UTF-16 unit of the same value; the cast to unsigned char keeps
    // bytes above 127 from being sign-extended.
    int i = 0;
    for (; i < 255 && text[i]; ++i)
        title[i] = char16_t(static_cast<unsigned char>(text[i]));
    title[i] = 0;
    SetWindowTextW(hwnd, title);
}

void KWindowD3D9::setBrightness(float value) {
    brightness = value;
}

void KWindowD3D9::reservedOperation14(int) {}
void KWindowD3D9::reservedOperation15(int) {}
void KWindowD3D9::reservedOperation36(int) {}

bool KWindowD3D9::reservedOperation22() {
    return true;
}

bool KWindowD3D9::isQuitRequested() {
    return quitRequested;
}

void KWindowD3D9::setQuitRequested(bool requested) {
    quitRequested = requested;
}

// Sets the flag for code that polls isQuitRequested and also posts WM_QUIT for the message loop.
void KWindowD3D9::terminate() {
    setQuitRequested(true);
    PostQuitMessage(0);
}

// A minimized window counts as having no focus, even if the system still names it as the
// foreground window.
bool KWindowD3D9::hasFocus() {
    return hwnd && GetForegroundWindow() == hwnd && !IsIconic(hwnd);
}

HWND KWindowD3D9::getWindowHandle() {
    return hwnd;
}

bool KWindowD3D9::isWidescreenCorrected() {
    return pillarBoxed;
}

void KWindowD3D9::minimize() {
    if (hwnd)
        ShowWindow(hwnd, SW_MINIMIZE);
}

void KWindowD3D9::restore() {
    if (hwnd)
        ShowWindow(hwnd, SW_RESTORE);
}

int KWindowD3D9::getGameWidth() {
    return gameWidth;
}
int KWindowD3D9::getGameHeight() {
    return gameHeight;
}
int KWindowD3D9::getWindowWidth() {
    return windowWidth;
}
int KWindowD3D9::getWindowHeight() {
    return windowHeight;
}
int KWindowD3D9::getDepth() {
    return depth;
}

// Rounded up, so 1 byte reports as 1 KB and 1025 bytes as 2 KB. The sum is made in 64 bits because
// adding 1023 near the top of the int range would overflow.
int KWindowD3D9::getVramKB() {
    return int((static_cast<long long>(vramBytes) + 1023) / 1024);
}

int KWindowD3D9::getAvailableTextureMemKB() {
    if (!device)
        return 0;
    // Asked from the device at each call, unlike getVramKB, which repeats the figure taken at
    // creation.
    return int((static_cast<long long>(device->GetAvailableTextureMem()) + 1023) / 1024);
}

void KWindowD3D9::getAdapterName(char* buffer, int size) {
    if (!buffer || size <= 0)
        return;
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand.
    // A buffer of size 1 receives an empty string.
    std::strncpy(buffer, adapterDescription, std::size_t(size - 1));
    buffer[size - 1] = 0;
}

// Either pointer may be null when only one side is wanted.
bool KWindowD3D9::getMaxTextureSize(int* width, int* height) {
    if (width)
        *width = maxTextureWidth;
    if (height)
        *height = maxTextureHeight;
    return true;
}

bool KWindowD3D9::supportsNonSquareTextures() {
    return nonSquareTextures;
}

void KWindowD3D9::setClearColor(float r, float g, float b, float a) {
    // Packs the components as 0xAARRGGBB, truncating each one: 1.0 gives 255 and 0.5 gives 127.
    // Components are expected between 0 and 1, since the mask keeps only the low 8 bits.
    auto component = [](float value) { return std::uint32_t(int(value * 255.0f)) & 0xFFu; };
    clearColour = (component(a) << 24) | (component(r) << 16) | (component(g) << 8) | component(b);
}

void KWindowD3D9::setMessageHook(KWindowMessageHook hook) {
    messageHook = hook;
}

void KWindowD3D9::setEventHandler(KWindowEventHandler handler) {
    eventHandler = handler;
}

void KWindowD3D9::setSoftwareCursor(bool enabled) {
    softwareCursor = enabled;
}

// Leaves full screen but remembers to come back. The flag is set after the switch, so the events
// that switchMode processes on the way do not yet find it.
void KWindowD3D9::suspendFullScreen() {
    if (!fullScreen)
        return;
    toggleFullScreen(false);
    returnToFullScreen = true;
}

void KWindowD3D9::setSurfaceSize(int width, int height, int textureWidth, int textureHeight) {
    surfaceWidth = width;
    surfaceHeight = height;
    surfaceTextureWidth = textureWidth;
    surfaceTextureHeight = textureHeight;
}

// Reads the shared present parameters, which chooseDepthFormat changes, so the answer is that of
// the last format choice.
bool KWindowD3D9::hasDepthBuffer() const {
    return presentParameters.EnableAutoDepthStencil != FALSE;
}

// Reports what a pixel occupies in the game's terms: 32 for the 8-bit-per-channel formats and 16
// for all others. X1R5G5B5 thus counts as 16, not 15.
int KWindowD3D9::depthOfFormat(D3DFORMAT format) const {
    return format == D3DFMT_R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 ? 32 : 16;
}

// ---- Formats and present parameters ----------------------------------------------------------

D3DFORMAT KWindowD3D9::chooseBackBufferFormat() {
    // Display and back buffer are tested with the same format, for full screen on the hardware
    // device. Without a Direct3D interface nothing is accepted and the last fallback is returned.
    auto accepted = [this](D3DFORMAT format) {
        return d3d && SUCCEEDED(d3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format, format, FALSE));
    };
    // The choice follows requestedDepth, not depth, because depth is overwritten with the format
    // actually obtained. A game that once fell back to 16 bits still asks for 32 at the next
    // switch.
    if (requestedDepth == 24 || requestedDepth == 32) {
        // A 3-byte back buffer is never chosen: pixels are read back as 16- or 32-bit words.
        if (accepted(D3DFMT_X8R8G8B8))
            return D3DFMT_X8R8G8B8;
        if (accepted(D3DFMT_R5G6B5))
            return D3DFMT_R5G6B5;
        return D3DFMT_X1R5G5B5;
    }
    if (accepted(D3DFMT_R5G6B5))
        return D3DFMT_R5G6B5;
    // The last resort is returned without a test; if the device cannot use it, device creation or
    // the reset is what fails.
    return D3DFMT_X1R5G5B5;
}

// Returns the bits of the first usable depth format, or 0. The candidates are tried in the listed
// order, so a 16-bit buffer wins over a 24-bit one wherever both work.
int KWindowD3D9::chooseDepthFormat() {
    static const struct {
        D3DFORMAT format;
        int bits;
    } candidates[] = {{D3DFMT_D16, 16}, {D3DFMT_D15S1, 15}, {D3DFMT_D24X8, 24},
                      {D3DFMT_D32, 32}, {D3DFMT_D24S8, 24}, {D3DFMT_D24X4S4, 24}};
    // Switched off first, so a search that finds nothing leaves the device without a depth buffer
    // instead of with an untested format.
    presentParameters.EnableAutoDepthStencil = FALSE;
    if (!d3d)
        return 0;
    for (const auto& candidate : candidates) {
        if (FAILED(d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, desktopFormat, D3DUSAGE_DEPTHSTENCIL,
                                          D3DRTYPE_SURFACE, candidate.format)))
            continue;
        // A format the adapter offers may still not pair with the chosen colour format.
        // BackBufferFormat must therefore have its final value before this search runs.
        if (FAILED(d3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, desktopFormat,
                                               presentParameters.BackBufferFormat, candidate.format)))
            continue;
        presentParameters.EnableAutoDepthStencil = TRUE;
        presentParameters.AutoDepthStencilFormat = candidate.format;
        return candidate.bits;
    }
    return 0;
}

// Rebuilds the whole record from fullScreen, maxFrameRate and hwnd, so these must be current
// before the call. The back buffer format and depth format set here are starting values: callers
// replace the former in full screen and the latter when depthSearch is on.
void KWindowD3D9::fillPresentParameters(int backBufferWidth, int backBufferHeight, D3DFORMAT format) {
    D3DPRESENT_PARAMETERS& p = presentParameters;
    p = D3DPRESENT_PARAMETERS{};
    p.BackBufferWidth = UINT(backBufferWidth);
    p.BackBufferHeight = UINT(backBufferHeight);
    p.BackBufferFormat = format;
    p.BackBufferCount = 1;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    p.Windowed = fullScreen ? FALSE : TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    // A back buffer can be locked and read by the CPU only if it was created with this flag.
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    p.FullScreen_RefreshRateInHz = D3DPRESENT_RATE_DEFAULT;
    // The copy effect is legal only with a single back buffer, which the count above ensures. A
    // negative frame rate means no limit: it selects the discard effect and presentation without
    // waiting.
    p.SwapEffect = fullScreen && maxFrameRate >= 0 ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD;
    p.PresentationInterval = maxFrameRate < 0 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
    p.hDeviceWindow = hwnd;
}

// ---- Creation ------------------------------------------------------------------------------

bool KWindowD3D9::createGameWindow(int width, int height, int requestedBits, bool windowed, const char* text, int) {
    const char16_t* className = windowClassName();
    // Makes the call repeatable: an earlier window, its device and its input set-up are gone
    // before anything new is stored in the members.
    cleanup();
    logMessage("D3D9: creating %dx%d game window (%s mode)", width, height, windowed ? "windowed" : "fullscreen");

    // The Direct3D 9 runtime is part of the program; there is no library to load.
    d3dLibrary = true;
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) {
        logMessage("D3D9: failed to initialize Direct3D9 interface, ERROR");
        logDisplayError();
        return failCreation(false);
    }

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    // RegisterClassExW fails on a name that is already taken, so a class left from an earlier
    // creation is removed first.
    if (GetClassInfoExW(instance, className, &existing))
        UnregisterClassW(className, instance);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &KWindowD3D9::windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, IDI_GAME_ICON);
    windowClass.hIconSm = LoadIconW(instance, IDI_GAME_ICON);
    windowClass.lpszClassName = className;
    if (!RegisterClassExW(&windowClass)) {
        logMessage("D3D9: RegisterClassEx ERROR");
        return failCreation(false);
    }

    gameWidth = width;
    gameHeight = height;
    windowWidth = width;
    windowHeight = height;
    offsetX = offsetY = 0;
    fullScreen = !windowed;
    pillarBoxed = scaledFullScreen = returnToFullScreen = skipNextWait = false;
    scale = 1.0f;
    // requestedDepth keeps what the caller asked for; depth is replaced below by the depth of the
    // back buffer the device really got.
    requestedDepth = depth = requestedBits;

    DEVMODEW desktop;
    currentDisplayMode(desktop);
    int backBufferWidth = fullScreen ? int(desktop.dmPelsWidth) : windowedWidth;
    int backBufferHeight = fullScreen ? int(desktop.dmPelsHeight) : windowedHeight;
    if (!fullScreen && (backBufferWidth <= 0 || backBufferHeight <= 0)) {
        // No windowed size was given: the window shows the game at its own size.
        backBufferWidth = width;
        backBufferHeight = height;
    }
    windowWidth = backBufferWidth;
    windowHeight = backBufferHeight;
    // Full screen with the aspect correction: the game keeps its shape on the desktop.
    if (fullScreen && aspectCorrection) {
        // fitToDesktop reads the game's size through these two variables and writes the back
        // buffer's size back into them. For an 800x600 game on a 1920x1080 desktop they go in as
        // 800x600 and come out as 1920x1080.
        backBufferWidth = gameWidth;
        backBufferHeight = gameHeight;
        fitToDesktop(int(desktop.dmPelsWidth), int(desktop.dmPelsHeight), &backBufferWidth, &backBufferHeight);
    }
    // -1 asks for the desktop's own depth. It is resolved before the mode switch and the format
    // choice, which both need a real number.
    if (depth == -1)
        requestedDepth = depth = int(desktop.dmBitsPerPel);
    refreshRate = int(desktop.dmDisplayFrequency);

    if (fullScreen) {
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        mode.dmPelsWidth = DWORD(backBufferWidth);
        mode.dmPelsHeight = DWORD(backBufferHeight);
        mode.dmBitsPerPel = DWORD(depth);
        // Not being able to switch is no reason to stop: only success is logged, and creation goes
        // on with the mode the display has.
        if (ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL)
            // "DirectX:", not "D3D9:": this one line of the mode switch is quoted with that prefix.
            logMessage("DirectX: switched to fullscreen mode, %dx%dx%d", backBufferWidth, backBufferHeight, depth);
    }

    const DWORD style = fullScreen ? FULL_SCREEN_STYLE : WINDOWED_STYLE;
    RECT frame{0, 0, backBufferWidth, backBufferHeight};
    // The sizes so far are client sizes. The frame is added here so that the client area matches
    // the back buffer; a popup window has no frame, and its outer size stays the same.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int outerWidth = frame.right - frame.left;
    const int outerHeight = frame.bottom - frame.top;
    const ACCEL keys[2] = {{FVIRTKEY | FALT, WORD(VK_RETURN), TOGGLE_COMMAND},
                           {FVIRTKEY, WORD(VK_F10), TOGGLE_COMMAND}};
    accelerators = CreateAcceleratorTableW(keys, 2);

    // The limit of 256 units includes the terminator, the same capacity setTitle works within.
    utf8ToUtf16(title, text ? text : "", 256);
    hwnd = CreateWindowExW(0, className, title, style, (int(desktop.dmPelsWidth) - outerWidth) / 2,
                           (int(desktop.dmPelsHeight) - outerHeight) / 2, outerWidth, outerHeight, nullptr, nullptr,
                           instance, nullptr);
    if (!hwnd) {
        logMessage("D3D9: CreateWindowEx ERROR");
        logDisplayError();
        return failCreation(true);
    }
    // Messages sent during CreateWindowExW arrive before this line, so the window procedure has to
    // cope with user data that is still 0.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (fullScreen)
        SetThreadExecutionState(ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    else
        SetThreadExecutionState(ES_CONTINUOUS);

    // The format is read after a possible mode change, so it describes the display as it is now.
    D3DDISPLAYMODE displayMode{};
    if (SUCCEEDED(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &displayMode)))
        desktopFormat = displayMode.Format;
    fillPresentParameters(backBufferWidth, backBufferHeight, desktopFormat);
    if (fullScreen)
        presentParameters.BackBufferFormat = chooseBackBufferFormat();

    adapterDescription[0] = 0;
    D3DADAPTER_IDENTIFIER9 identifier{};
    if (SUCCEEDED(d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier))) {
        // The description as far as it fits (the driver's renderer string is ASCII).
        const size_t length = strnlen(identifier.Description, sizeof(adapterDescription) - 1);
        std::memcpy(adapterDescription, identifier.Description, length);
        adapterDescription[length] = 0;
    }

    int depthBits = 0;
    // With the search on, finding no depth format ends creation. Without it, the D24S8 request
    // from fillPresentParameters goes to the device untested.
    if (depthSearch) {
        depthBits = chooseDepthFormat();
        if (depthBits == 0) {
            logMessage("D3D9: couldn't find suitable depth buffer format for backbuffer format 0x%X, ERROR",
                       unsigned(presentParameters.BackBufferFormat));
            return failCreation(false);
        }
    }

    D3DCAPS9 caps{};
    HRESULT hr = d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    if (FAILED(hr)) {
        logMessage("D3D9: GetDeviceCaps returned 0x%X, ERROR", unsigned(hr));
        return failCreation(false);
    }
    DWORD behaviour =
        caps.VertexProcessingCaps != 0 ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // This adapter, recognised by its description, is put on software vertex processing whatever
    // its capabilities say. The test depends on adapterDescription having been filled above.
    if (std::strstr(adapterDescription, "Mobile Intel(R) 965"))
        behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    behaviour |= D3DCREATE_MULTITHREADED;
    hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, behaviour, &presentParameters, &device);
    // One more attempt is made in software when the driver refuses hardware vertex processing. If
    // software was already chosen, a second attempt would be the same call, so none is made.
    if (FAILED(hr) && (behaviour & D3DCREATE_HARDWARE_VERTEXPROCESSING)) {
        behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
        hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, behaviour, &presentParameters, &device);
    }
    if (FAILED(hr)) {
        logMessage("D3D9: CreateDevice returned 0x%08X, ERROR", unsigned(hr));
        // cleanup releases any device pointer that is not null, so it must be null after a failed
        // creation.
        device = nullptr;
        return failCreation(false);
    }

    logMessage("D3D9: device created successfully");
    depth = depthOfFormat(presentParameters.BackBufferFormat);
    if (fullScreen)
        logMessage("D3D9: switched to fullscreen mode, %dx%dx%d", int(presentParameters.BackBufferWidth),
                   int(presentParameters.BackBufferHeight), depth);
    if (presentParameters.EnableAutoDepthStencil)
        logMessage("D3D9: created %d bits depth buffer", depthBits);
    if (behaviour & D3DCREATE_HARDWARE_VERTEXPROCESSING)
        logMessage("D3D9: display adapter uses hardware vertex processing");
    if (behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        logMessage("D3D9: display adapter uses software vertex processing");

    // Asked again from the device itself, because the earlier answer came from the adapter before
    // a device existed.
    hr = device->GetDeviceCaps(&caps);
    if (FAILED(hr)) {
        logMessage("D3D9: GetDeviceCaps returned 0x%X, ERROR", unsigned(hr));
        return failCreation(false);
    }
    nonSquareTextures = !(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
    maxTextureWidth = int(caps.MaxTextureWidth);
    maxTextureHeight = int(caps.MaxTextureHeight);
    logMessage("D3D9: non-square textures are %s", nonSquareTextures ? "supported" : "NOT supported");
    logMessage("D3D9: display adapter supports %dx%d textures", maxTextureWidth, maxTextureHeight);
    const UINT available = device->GetAvailableTextureMem();
    vramBytes = int(available);
    // Rounded up to whole megabytes. The sum is 64 bits wide because adding 1048575 to a count
    // near 4 GB would wrap in 32 bits.
    logMessage("D3D9: %u bytes (%u MB) of VRAM available", available,
               unsigned((static_cast<unsigned long long>(available) + 1048575ull) / 1048576ull));

    static const struct {
        D3DFORMAT format;
        const char* name;
    } formats[4] = {
        {D3DFMT_X8R8G8B8, "X8R8G8B8"}, {D3DFMT_A8R8G8B8, "A8R8G8B8"}, {D3DFMT_DXT1, "DXT1"}, {D3DFMT_DXT5, "DXT5"}};
    for (int i = 0; i < 4; ++i) {
        // Each format is tested twice against the chosen back buffer format: as a plain texture
        // and as a render target. An adapter may offer the first without the second.
        textureFormats[i] =
            SUCCEEDED(d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, presentParameters.BackBufferFormat, 0,
                                             D3DRTYPE_TEXTURE, formats[i].format));
        logMessage("D3D9: %s textures are %s", formats[i].name, textureFormats[i] ? "supported" : "NOT supported");
        renderTargetFormats[i] =
            SUCCEEDED(d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, presentParameters.BackBufferFormat,
                                             D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, formats[i].format));
        logMessage("D3D9: %s render targets are %s", formats[i].name,
                   renderTargetFormats[i] ? "supported" : "NOT supported");
    }

    if (fullScreen)
        SetWindowPos(hwnd, HWND_TOP, 0, 0, int(presentParameters.BackBufferWidth),
                     int(presentParameters.BackBufferHeight), SWP_NOZORDER);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    applyDefaultRenderStates();
    setSurfaceSize(gameWidth, gameHeight, gameWidth, gameHeight);
    renderTargetMode = false;

    // The viewport covers the whole back buffer while it is blanked, because a Direct3D clear does
    // not reach beyond the viewport. It is then narrowed to the game area, for example 1440x1080
    // at (240, 0) on a 1920x1080 desktop; in the other order the bars beside the game would keep
    // old contents.
    setViewport(0, 0, int(presentParameters.BackBufferWidth), int(presentParameters.BackBufferHeight));
    blankBackBuffers();
    const D3DVIEWPORT9 viewport{DWORD(offsetX), DWORD(offsetY), DWORD(windowWidth), DWORD(windowHeight), 0.0f, 1.0f};
    hr = device->SetViewport(&viewport);
    if (FAILED(hr)) {
        logMessage("D3D9: SetViewport returned 0x%X, ERROR", unsigned(hr));
        return failCreation(false);
    }
    setWorldView(0, 0, 0, 1, false);

    clipPointerToGameArea();

    // The picture client must know the device before setUpInput, which makes the pointer picture.
    // The mapping comes last because setUpInput prepares the input state it is written into.
    attachDeviceClients();
    setUpInput(this);
    updatePointerMapping();
    currentWindow = this;

    // Checked this late because the limits are known only from a live device. A reported size of 0
    // skips the test instead of failing it.
    if (maxTextureWidth > 0 && maxTextureHeight > 0 &&
        (maxTextureWidth < minTextureSize || maxTextureHeight < minTextureSize)) {
        logMessage("D3D9: minimum requirement of %dx%d textures not met, ERROR", minTextureSize, minTextureSize);
        return failCreation(false);
    }
    if (vramBytes != 0 && vramBytes < minVramBytes) {
        // The required amount is rounded up for the message: 100000000 bytes are reported as 96
        // MB.
        logMessage("D3D9: minimum requirement of %d MB of VRAM not met, ERROR", (minVramBytes + 1048575) / 1048576);
        return failCreation(false);
    }
    if (requirementFlags & 1) {
        const KDeviceClient& pictures = deviceClients[int(KDeviceClientKind::Pictures)];
        // A picture client without a test function counts as having no render targets, so the
        // requirement then fails.
        const bool renderTargets = pictures.testRenderTarget && pictures.testRenderTarget();
        logMessage("D3D9: render targets are %s", renderTargets ? "supported" : "NOT supported");
        if (!renderTargets) {
            logMessage("D3D9: minimum requirement of render targets support not met, ERROR");
            return failCreation(true);
        }
    }

    logMessage("D3D9: game window successfully created, actual size is %dx%d", windowWidth, windowHeight);
    resetFrameTiming();
    processEvents();
    // The first scene is opened here, so drawing can begin as soon as creation returns.
    if (SUCCEEDED(device->BeginScene()))
        inScene = true;
    if (fullScreen)
        setAeroPreviewImage(true);
    return true;
}

// Puts the device in a state for flat drawing: no depth test, no lighting and no culling, so a
// quad shows whichever way its corners run. Without a device the call does nothing.
void KWindowD3D9::applyDefaultRenderStates() {
    if (!device)
        return;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Texture alpha is multiplied by the current alpha, which at stage 0 is that of the vertex
    // colour; this lets vertices fade a picture. Stage 1 is switched off but is already set to
    // read the second set of texture coordinates.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetPixelShader(nullptr);
}

// ---- Aspect fit ----------------------------------------------------------------------------

void KWindowD3D9::fitToDesktop(int desktopWidth, int desktopHeight, int* backBufferWidth, int* backBufferHeight) {
    // Works out the game area for a full screen of the given size. The two pointers carry the
    // game's size in and the back buffer's size out, so each branch has to compute its scale
    // before it overwrites them. In windowed mode only the members are reset and the back buffer
    // size is left alone.
    windowWidth = gameWidth;
    windowHeight = gameHeight;
    offsetX = offsetY = 0;
    pillarBoxed = scaledFullScreen = false;
    scale = 1.0f;
    if (!fullScreen)
        return;
    // Without the correction the game is stretched over the whole desktop and its shape is given
    // up. Creation and layoutForClientArea call this method only with the correction on, so this
    // branch serves resizeGameWindow.
    if (!aspectCorrection) {
        logMessage("D3D9: actual game window: %d x %d", gameWidth, gameHeight);
        scaledFullScreen = true;
        windowWidth = desktopWidth;
        windowHeight = desktopHeight;
        scale = float(*backBufferHeight) / float(desktopHeight);
        *backBufferWidth = desktopWidth;
        *backBufferHeight = desktopHeight;
        logMessage("D3D9: stretch game window: %d x %d", desktopWidth, desktopHeight);
        return;
    }
    const float desktopRatio = float(desktopWidth) / float(desktopHeight);
    const float gameRatio = float(*backBufferWidth) / float(*backBufferHeight);
    // Rounds down, so the scaled area never exceeds the desktop by a fraction of a pixel.
    auto scaledArea = [&](float s) {
        scale = s;
        windowWidth = int(std::floor(float(*backBufferWidth) * s));
        windowHeight = int(std::floor(float(*backBufferHeight) * s));
    };
    // The desktop is wider than the game, or equal in shape: the height is filled and bars stand
    // left and right. An 800x600 game on 1920x1080 has scale 1080 / 600 = 1.8, an area of
    // 1440x1080 and offsetX (1920 - 1440) / 2 = 240. Desktops of ratio 2 and above go to the last
    // branch.
    if (desktopRatio >= gameRatio && desktopRatio < 2.0f) {
        logMessage("D3D9: desktop dimensions are %dx%d: widescreen", desktopWidth, desktopHeight);
        pillarBoxed = scaledFullScreen = true;
        offsetY = 0;
        scaledArea(float(desktopHeight) / float(*backBufferHeight));
        offsetX = (desktopWidth - windowWidth) / 2;
        *backBufferWidth = desktopWidth;
        *backBufferHeight = desktopHeight;
        logMessage("D3D9: enabling 4:3 aspect correction, actual game window resized to %dx%d", windowWidth,
                   windowHeight);
    } else if (desktopRatio < gameRatio - 0.01f && desktopRatio > 1.0f) {
        // The desktop is narrower than the game by more than 0.01 in ratio, yet still landscape:
        // the width is filled and bars lie above and below. An 800x600 game on 1280x1024 has scale
        // 1.6, an area of 1280x960 and offsetY 32.
        logMessage("D3D9: desktop dimensions are %dx%d: narrow", desktopWidth, desktopHeight);
        scaledFullScreen = true;
        offsetX = 0;
        scaledArea(float(desktopWidth) / float(*backBufferWidth));
        offsetY = (desktopHeight - windowHeight) / 2;
        *backBufferWidth = desktopWidth;
        *backBufferHeight = desktopHeight;
        logMessage("D3D9: enabling 4:3 aspect correction, actual game window resized to %dx%d", windowWidth,
                   windowHeight);
    } else if (desktopWidth < desktopHeight) {
        // A portrait desktop too narrow for the game: the width is filled again. An 800x600 game
        // on 1080x1920 has scale 1.35, an area of 1080x810 and offsetY (1920 - 810) / 2 = 555.
        scaledFullScreen = true;
        offsetX = 0;
        scaledArea(float(desktopWidth) / float(*backBufferWidth));
        offsetY = (desktopHeight - windowHeight) / 2;
        *backBufferWidth = desktopWidth;
        *backBufferHeight = desktopHeight;
    } else {
        logMessage("D3D9: desktop dimensions are %dx%d: 4:3 screen", desktopWidth, desktopHeight);
        // The display keeps its own mode (it is never switched to the game's size), so this game
        // too is fitted whole into the desktop, its shape kept: a game wider than the desktop
        // fills its width, any other its height. The filled side is the desktop's exactly.
        scaledFullScreen = true;
        // What arrives here is a nearly equal shape, a square desktop or a very wide one. On
        // 2560x1080 an 800x600 game takes the second case: scale 1.8, an area of 1440x1080 and
        // offsetX 560. The filled side is assigned directly, so float rounding cannot leave it a
        // pixel short.
        if (desktopRatio < gameRatio) {
            scale = float(desktopWidth) / float(*backBufferWidth);
            windowWidth = desktopWidth;
            windowHeight = std::min(desktopHeight, int(std::floor(float(*backBufferHeight) * scale)));
            offsetY = (desktopHeight - windowHeight) / 2;
        } else {
            pillarBoxed = true;
            scale = float(desktopHeight) / float(*backBufferHeight);
            windowHeight = desktopHeight;
            windowWidth = std::min(desktopWidth, int(std::floor(float(*backBufferWidth) * scale)));
            offsetX = (desktopWidth - windowWidth) / 2;
        }
        *backBufferWidth = desktopWidth;
        *backBufferHeight = desktopHeight;
        logMessage("D3D9: enabling 4:3 aspect correction, actual game window resized to %dx%d", windowWidth,
                   windowHeight);
    }
}

// ---- Mode switches -------------------------------------------------------------------------

bool KWindowD3D9::toggleFullScreen(bool toFullScreen, int) {
    // Asking for the present mode succeeds without touching the device, even before a window
    // exists.
    if (toFullScreen == fullScreen)
        return true;
    if (!device || !hwnd)
        return false;
    // The client area asked for: the desktop, or the windowed size (the game's without one).
    int clientWidth = windowedWidth, clientHeight = windowedHeight;
    if (toFullScreen) {
        clientWidth = getDesktopWidth();
        clientHeight = getDesktopHeight();
    } else if (clientWidth <= 0 || clientHeight <= 0) {
        clientWidth = gameWidth;
        clientHeight = gameHeight;
    }
    // Set before the layout, because layoutForClientArea and fitToDesktop choose their branch by
    // this member.
    fullScreen = toFullScreen;
    int backBufferWidth = 0, backBufferHeight = 0;
    layoutForClientArea(clientWidth, clientHeight, &backBufferWidth, &backBufferHeight);
    switchMode(toFullScreen, backBufferWidth, backBufferHeight, windowWidth, windowHeight, false);
    return true;
}

// Sets the game area members for a client area and returns the back buffer size to go with it. It
// only computes; the caller still has to reset the device.
void KWindowD3D9::layoutForClientArea(int clientWidth, int clientHeight, int* backBufferWidth, int* backBufferHeight) {
    offsetX = offsetY = 0;
    pillarBoxed = scaledFullScreen = false;
    scale = 1.0f;
    if (fullScreen && aspectCorrection) {
        *backBufferWidth = gameWidth;
        *backBufferHeight = gameHeight;
        fitToDesktop(clientWidth, clientHeight, backBufferWidth, backBufferHeight);
        return;
    }
    windowWidth = clientWidth;
    windowHeight = clientHeight;
    if (fullScreen && windowedHeight > windowedWidth && clientHeight > 0) {
        // A portrait game keeps its proportions, scaled up by the desktop's spare height.
        const float f = 1.0f + float(clientHeight - windowedHeight) / float(clientHeight);
        // For a windowed size of 600x800 on a 1080 pixel high screen, f = 1 + 280 / 1080, about
        // 1.259, which gives 755x1007. The height comes out as h x (2 - h / clientHeight), which
        // is never more than the client height.
        windowWidth = int(float(windowedWidth) * f);
        windowHeight = int(float(windowedHeight) * f);
    }
    *backBufferWidth = clientWidth;
    *backBufferHeight = clientHeight;
}

// Adapts the back buffer to the client area the window has now. False means nothing was done; true
// means a reset was tried, even if it failed. A minimized or empty client area is ignored, because
// a back buffer of 0 pixels cannot be laid out.
bool KWindowD3D9::followClientArea(bool always) {
    RECT client{};
    if (!device || !hwnd || !GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0)
        return false;
    const UINT oldWidth = presentParameters.BackBufferWidth, oldHeight = presentParameters.BackBufferHeight;
    // A back buffer of the client area's size was laid out for it.
    if (!always && UINT(client.right) == oldWidth && UINT(client.bottom) == oldHeight)
        return false;
    const int oldArea[4] = {windowWidth, windowHeight, offsetX, offsetY};
    int backBufferWidth = 0, backBufferHeight = 0;
    layoutForClientArea(int(client.right), int(client.bottom), &backBufferWidth, &backBufferHeight);
    const int newArea[4] = {windowWidth, windowHeight, offsetX, offsetY};
    if (!always && UINT(backBufferWidth) == oldWidth && UINT(backBufferHeight) == oldHeight &&
        std::equal(oldArea, oldArea + 4, newArea))
        return false;
    logMessage("D3D9: the window's client area is %dx%d, the game is shown at %dx%d in a %dx%d back buffer",
               int(client.right), int(client.bottom), windowWidth, windowHeight, backBufferWidth, backBufferHeight);
    // Noted before the reset, which ends any open scene. Only a caller that was inside a scene
    // gets a new one.
    const bool sceneWasOpen = inScene;
    presentParameters.BackBufferWidth = UINT(backBufferWidth);
    presentParameters.BackBufferHeight = UINT(backBufferHeight);
    // Reset fails while objects in the default memory pool still exist, so they are released first
    // and made again only after it succeeds.
    releaseDeviceObjects();
    const HRESULT hr = device->Reset(&presentParameters);
    if (FAILED(hr)) {
        // The device stays lost; the next presentation resets it with these parameters.
        logMessage("D3D9: Reset returned 0x%X for the window's new size, ERROR", unsigned(hr));
        return true;
    }
    restoreDeviceObjects();
    if (!(fullScreen && scaledFullScreen))
        updatePointerMapping();
    clipPointerToGameArea();
    if (sceneWasOpen && SUCCEEDED(device->BeginScene()))
        inScene = true;
    return true;
}

// Changes the game's own resolution. In windowed mode the client area takes exactly this size and
// the stored windowed size plays no part.
bool KWindowD3D9::resizeGameWindow(int width, int height) {
    if (!device || !hwnd)
        return false;
    // A game area of no pixels has no scale to map the pointer or fit the desktop with.
    if (width < 1 || height < 1) {
        logMessage("D3D9: game area of %dx%d refused, ERROR", width, height);
        return false;
    }
    gameWidth = width;
    gameHeight = height;
    int backBufferWidth = width, backBufferHeight = height;
    if (fullScreen) {
        // Called after gameWidth and gameHeight are replaced, since the fit starts from them; the
        // local pair holds the same new size on the way in.
        fitToDesktop(getDesktopWidth(), getDesktopHeight(), &backBufferWidth, &backBufferHeight);
        refreshRate = getRefreshRate();
    } else {
        windowWidth = width;
        windowHeight = height;
    }
    switchMode(fullScreen, backBufferWidth, backBufferHeight, windowWidth, windowHeight, true);
    return true;
}

// The shared path of toggleFullScreen and resizeGameWindow: window style, present parameters,
// device reset, window placement, pointer, then a fresh scene. The caller has already computed the
// layout. If the device stays lost, the window still changes and only the drawing side waits.
void KWindowD3D9::switchMode(bool toFullScreen, int backBufferWidth, int backBufferHeight, int areaWidth,
                             int areaHeight, bool fromResize) {
    // Read before the window moves and while the old mapping still holds, so that the pointer can
    // be put back at the same game position at the end.
    const int pointerX = getPointerGameX(), pointerY = getPointerGameY();
    fullScreen = toFullScreen;
    windowWidth = areaWidth;
    windowHeight = areaHeight;
    SetWindowLongW(hwnd, GWL_STYLE, LONG(fullScreen ? FULL_SCREEN_STYLE : (WINDOWED_STYLE | WS_VISIBLE)));
    // The old confinement rectangle belongs to the old game area; left in place, it could keep the
    // pointer out of the new one.
    ClipCursor(nullptr);
    if (fullScreen) {
        SetThreadExecutionState(ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
        DEVMODEW mode;
        if (currentDisplayMode(mode))
            refreshRate = int(mode.dmDisplayFrequency);
    } else {
        SetThreadExecutionState(ES_CONTINUOUS);
    }

    fillPresentParameters(backBufferWidth, backBufferHeight, desktopFormat);
    if (!fullScreen && maxFrameRate >= 0)
        presentParameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    if (fullScreen)
        presentParameters.BackBufferFormat = chooseBackBufferFormat();
    // Runs after the back buffer format is final, which the match test depends on. Unlike at
    // creation, finding nothing is no failure here: the device goes on without a depth buffer.
    if (depthSearch)
        chooseDepthFormat();
    depth = depthOfFormat(presentParameters.BackBufferFormat);
    logMessage("D3D9: toggling display mode to %s, depth %d", fullScreen ? "fullscreen" : "windowed", depth);

    releaseDeviceObjects();
    resetForModeSwitch(fromResize ? "D3D9: waiting for device in toggleFullScreen, TestCooperativeLevel returned 0x%X"
                                  : "D3D8: waiting for device in toggleFullScreen, TestCooperativeLevel returned 0x%X",
                       "D3D9: waiting for device in toggleFullScreen, Reset returned 0x%X");

    if (fullScreen) {
        if (!deviceLost)
            logMessage("D3D9: toggled to fullscreen mode, %dx%d", backBufferWidth, backBufferHeight);
        SetWindowLongW(hwnd, GWL_STYLE, LONG(FULL_SCREEN_STYLE));
        // SWP_FRAMECHANGED makes the system apply the new style; without it the old caption and
        // borders could stay in effect.
        SetWindowPos(hwnd, HWND_TOP, 0, 0, backBufferWidth, backBufferHeight, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    } else {
        // Windowed, the game fills the client area from its corner at its own scale, so the bars
        // and the scale of a full screen must not carry over.
        offsetX = offsetY = 0;
        scaledFullScreen = false;
        scale = 1.0f;
        SetWindowLongW(hwnd, GWL_STYLE, LONG(WINDOWED_STYLE | WS_VISIBLE));
        RECT frame{0, 0, backBufferWidth, backBufferHeight};
        // Outer size from client size, so that the client area matches the back buffer; the window
        // is then centred on the desktop.
        AdjustWindowRectEx(&frame, WINDOWED_STYLE, FALSE, 0);
        const int outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
        SetWindowPos(hwnd, HWND_NOTOPMOST, (getDesktopWidth() - outerWidth) / 2, (getDesktopHeight() - outerHeight) / 2,
                     outerWidth, outerHeight, SWP_FRAMECHANGED);
        SetForegroundWindow(hwnd);
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
        SetFocus(hwnd);
        if (!fromResize) {
            HICON icon = LoadIconW(GetModuleHandleW(nullptr), IDI_GAME_ICON);
            SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
            SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        }
    }
    // The system may give the window another size than asked (without a window manager an X
    // display leaves a window that asks for full screen at its size): the game is laid out for
    // the client area the window really has, and the device reset once more to match.
    RECT client{};
    const int askedWidth = fullScreen ? getDesktopWidth() : backBufferWidth;
    const int askedHeight = fullScreen ? getDesktopHeight() : backBufferHeight;
    // Compares the client area received with the one asked for. It is skipped while the device is
    // lost, because the next presentation handles that reset.
    if (!deviceLost && GetClientRect(hwnd, &client) && client.right > 0 && client.bottom > 0 &&
        (client.right != askedWidth || client.bottom != askedHeight)) {
        logMessage("D3D9: the window was given %dx%d instead of %dx%d", int(client.right), int(client.bottom),
                   askedWidth, askedHeight);
        int width = 0, height = 0;
        layoutForClientArea(int(client.right), int(client.bottom), &width, &height);
        // The layout members have been updated either way; the second reset is needed only when
        // the back buffer's size changes with them.
        if (width != backBufferWidth || height != backBufferHeight) {
            presentParameters.BackBufferWidth = UINT(width);
            presentParameters.BackBufferHeight = UINT(height);
            resetForModeSwitch("D3D9: waiting for device in toggleFullScreen, TestCooperativeLevel returned 0x%X",
                               "D3D9: waiting for device in toggleFullScreen, Reset returned 0x%X");
        }
    }
    // The pointer follows the new game area, also when the device waits to be reset. A scaled
    // full screen keeps its mapping until the next presentation works it out.
    if (!(fullScreen && scaledFullScreen))
        updatePointerMapping();
    clipPointerToGameArea();
    setSystemPointerToGame(pointerX, pointerY);
    // When the reset could not be made the window still takes its new mode; the device stays
    // lost and the next presentation resets it.
    if (deviceLost)
        return;
    restoreDeviceObjects();
    // ShowCursor keeps a counter and hides the cursor only below 0, so the loop calls until it
    // gets there. This is needed because the cursor was being shown for the window frame, and the
    // switch has moved that frame away.
    if (cursorOverFrame) {
        if (systemCursorHidden)
            while (ShowCursor(FALSE) >= 0) {
            }
        cursorOverFrame = false;
    }
    resetFrameTiming();
    processEvents();
    // A reset leaves no scene open, so drawing after the switch needs this new one. inScene
    // records whether it really began.
    if (SUCCEEDED(device->BeginScene()))
        inScene = true;
    setAeroPreviewImage(fullScreen);
}

// The device is touched only when the rate crosses between negative and not negative. Going from
// 60 to 30 just stores the number; going from 60 to -1 changes the presentation interval and needs
// a reset.
void KWindowD3D9::setMaxFrameRate(int framesPerSecond) {
    const bool wasNegative = maxFrameRate < 0;
    maxFrameRate = framesPerSecond;
    if (wasNegative == (framesPerSecond < 0) || !device)
        return;
    // The same rules as in fillPresentParameters, applied to the two fields that depend on the
    // rate; both places have to change together. The sizes and formats in the record stay as they
    // were.
    presentParameters.SwapEffect = fullScreen && maxFrameRate >= 0 ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD;
    presentParameters.PresentationInterval = maxFrameRate < 0 ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
    releaseDeviceObjects();
    const HRESULT hr = device->Reset(&presentParameters);
    if (FAILED(hr))
        logMessage("D3D9: Reset returned 0x%X for setMaxFrameRate, ERROR", unsigned(hr));
    restoreDeviceObjects();
    if (SUCCEEDED(device->BeginScene()))
        inScene = true;
}
