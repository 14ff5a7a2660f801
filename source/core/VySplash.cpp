/*
 * Shows a fixed list of pictures one after another, each fading in from black, holding and fading
 * out again. The constructor loads the first picture that can be read; after that each step
 * advances the clock, draws, and moves to the next picture once the time is up. The place in the
 * list is shared by the process, while the clock and the loaded picture belong to the object.
 */
#include "source/core/VySplash.h"

#include "platform/graphics/KGraphicsFactory.h"
#include "platform/system/KSystem.h"
#include "platform/window/KInput.h"
#include "platform/window/KWindow.h"
#include "source/core/VyGame.h"
#include "source/core/VyScreenGlobals.h"

namespace {

const char* const sdPictures[SPLASH_PICTURE_COUNT] = {
    "splash/splash.png",
    "data/splash/qvd.png",
    "data/splash/vendrith.png",
    "data/splash/TaldorLogoStatic.png",
};
// Must keep the order of the list above, because the same index selects from either one.
const char* const hdPictures[SPLASH_PICTURE_COUNT] = {
    "splash/splash.png",
    "data/splash/qvd_hd.png",
    "data/splash/vendrith.png",
    "data/splash/TaldorLogoStatic.png",
};

// One splash exists per run; its place in the list is process-wide.
int pictureIndex = 0;

// The primary button (the mouse button, or Enter when the mouse is disabled), pressed now or
// since the last frame. The splash takes the press: no engine runs yet to clear it, and a press
// during a fade-in must not skip the hold later on.
bool readPrimaryButton() {
    // The button is read before the latch is cleared, so a press and release between two frames
    // still counts.
    bool down = isMouseButtonDown();
    leftPressLatched = false;
    return down;
}

bool (*primaryButtonSource)() = readPrimaryButton;

}  // namespace

int VySplash::getPictureIndex() {
    return pictureIndex;
}

const char* VySplash::getPictureFile(bool hd, int index) {
    if (index < 0 || index >= SPLASH_PICTURE_COUNT)
        return nullptr;
    return hd ? hdPictures[index] : sdPictures[index];
}

double VySplash::advanceTime(double time, double frameTime, bool primaryDown) {
    // A zero or negative frame time still adds 0.01, so the clock cannot stand still.
    time += frameTime > 0.0 ? frameTime : 0.01;
    // A press counts only during the hold and jumps to its end, where visibility is still 1, so
    // the picture fades out instead of vanishing.
    if (primaryDown && time > SPLASH_FADE_IN_END_MS && time < SPLASH_HOLD_END_MS)
        time = SPLASH_HOLD_END_MS;
    return time;
}

float VySplash::visibility(double time) {
    if (time < SPLASH_FADE_IN_END_MS)
        return static_cast<float>(time / 1000.0);
    if (time <= SPLASH_HOLD_END_MS)
        return 1.0f;
    // Counts down to the picture's end: 250 ms before it gives 0.25. A frame that lands past the
    // end would go negative and is held at 0.
    double a = (SPLASH_PICTURE_END_MS - time) / 1000.0;
    return a > 0.0 ? static_cast<float>(a) : 0.0f;
}

void VySplash::setPrimaryButtonSource(bool (*source)()) {
    primaryButtonSource = source ? source : readPrimaryButton;
}

VySplash::VySplash(VyGame* game) : m_game(game) {
    // The splash of a run starts at the top of its list.
    pictureIndex = 0;
    m_hd = game && game->getGameInfo().hdResolution && game->getOptionInt(OPTION_HD_GRAPHICS) > 0;
    loadNextPicture();
}

VySplash::~VySplash() {
    deletePicture();
}

// Scales by the smaller ratio so the whole picture fits, then centres it. A 512 x 512 picture on a
// 1024 x 768 screen has ratios 2 and 1.5, so it covers x 128 to 896 and y 0 to 768. Without a
// picture the rectangle shrinks to the screen's centre point.
void VySplash::fitRect(float* x1, float* y1, float* x2, float* y2) const {
    float width = pictureWidth();
    float height = pictureHeight();
    float s = 0.0f;
    if (width > 0.0f && height > 0.0f) {
        float sx = screenWidth / width;
        float sy = screenHeight / height;
        s = sx < sy ? sx : sy;
    }
    *x1 = (screenWidth - width * s) / 2.0f;
    *y1 = (screenHeight - height * s) / 2.0f;
    *x2 = *x1 + width * s;
    *y2 = *y1 + height * s;
}

void VySplash::step() {
    KWindow* window = m_game ? m_game->getWindow() : nullptr;
    if (window) {
        // From the second picture on, the logos stand on the dark blue backdrop.
        if (pictureIndex == 1)
            window->setClearColor(0.0f, 53.0f / 255.0f, 101.0f / 255.0f, 1.0f);
        window->setWorldView(0.0f, 0.0f, 0.0f, 1.0f, true);
    }
    m_time = advanceTime(m_time, m_game ? m_game->getLastFrameTime() : 0.0, primaryButtonSource());

    if (m_picture) {
        drawPicture(visibility(m_time));
        // The frame just drawn had visibility 0 and was fully black, which hides the change of
        // picture.
        if (m_time >= SPLASH_PICTURE_END_MS && pictureIndex < SPLASH_PICTURE_COUNT) {
            deletePicture();
            pictureIndex++;
            loadNextPicture();
            // When no picture is left the time stays past the end, and later steps draw nothing.
            if (m_picture)
                m_time = 0.0;
        }
    }
}

// Skips entries that cannot be created or loaded. It overwrites m_picture without deleting it, so
// the old picture must be gone first. If nothing loads, the index ends at SPLASH_PICTURE_COUNT.
void VySplash::loadNextPicture() {
    while (pictureIndex < SPLASH_PICTURE_COUNT) {
        KGraphic* picture = createGraphic();
        if (picture) {
            char path[MAX_PATH];
            makeDataPath(getPictureFile(m_hd, pictureIndex), path);
            if (picture->loadPicture(path, K_PICTURE_LOAD_UPLOAD)) {
                picture->setTextureQuality(true);
                picture->setTextureWrap(K_TEXTURE_WRAP_CLAMP);
                m_picture = picture;
                return;
            }
            delete picture;
        }
        pictureIndex++;
    }
}

void VySplash::deletePicture() {
    delete m_picture;
    m_picture = nullptr;
}

float VySplash::pictureWidth() const {
    return m_picture ? m_picture->getWidth() : 0.0f;
}

float VySplash::pictureHeight() const {
    return m_picture ? m_picture->getHeight() : 0.0f;
}

void VySplash::drawPicture(float visibility) {
    float x1, y1, x2, y2;
    fitRect(&x1, &y1, &x2, &y2);
    m_picture->setBlitColor(1.0f, 1.0f, 1.0f, 1.0f);
    m_picture->stretchAlphaRect(0.0f, 0.0f, pictureWidth(), pictureHeight(), x1, y1, x2, y2);
    // Fades by laying black over the whole screen: visibility 0.25 gives black at 0.75 alpha.
    if (visibility < 1.0f)
        m_picture->fillRect(0.0f, 0.0f, screenWidth, screenHeight, 0.0f, 0.0f, 0.0f, 1.0f - visibility);
}
