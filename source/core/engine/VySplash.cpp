#include "source/core/engine/VySplash.h"

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/graphics/KGraphicsFactory.h"
#include "platform/graphics/KPictureLoading.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KInput.h"
#include "platform/window/KWindow.h"
#include "source/core/engine/VyGame.h"
#include "source/core/base/VyScreenGlobals.h"

namespace {

const char* const sdPictures[SPLASH_PICTURE_COUNT] = {
    "splash/splash.png",
    "data/splash/qvd.png",
    "data/splash/vendrith.png",
    "data/splash/TaldorLogoStatic.png",
};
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
    time += frameTime > 0.0 ? frameTime : 0.01;
    if (primaryDown && time > SPLASH_FADE_IN_END_MS && time < SPLASH_HOLD_END_MS)
        time = SPLASH_HOLD_END_MS;
    return time;
}

float VySplash::visibility(double time) {
    if (time < SPLASH_FADE_IN_END_MS)
        return static_cast<float>(time / 1000.0);
    if (time <= SPLASH_HOLD_END_MS)
        return 1.0f;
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
    // A decode the first picture did not take (no picture could be made) is not kept.
    dropPrefetchedPicture();
}

VySplash::~VySplash() {
    deletePicture();
}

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
        if (m_time >= SPLASH_PICTURE_END_MS && pictureIndex < SPLASH_PICTURE_COUNT) {
            deletePicture();
            pictureIndex++;
            loadNextPicture();
            if (m_picture)
                m_time = 0.0;
        }
    }
}

namespace {

// The first splash picture, read and decoded on a thread of its own while the window is made.
struct PrefetchedPicture {
    std::string path;
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    KImage image;
    KDecodedPicture decoded;
    bool decodedOk = false;
    ~PrefetchedPicture() {
        delete[] data;
        image.releasePixels();
    }
};
std::unique_ptr<PrefetchedPicture> prefetched;
std::thread prefetchThread;

// Waits for the decode and takes it; none when nothing was prefetched.
std::unique_ptr<PrefetchedPicture> takePrefetchedPicture() {
    if (prefetchThread.joinable())
        prefetchThread.join();
    return std::move(prefetched);
}

// Makes the picture from the prefetched decode when it is of this very file as the packs now
// give it (a pack mounted since may hold another file of that name); false otherwise.
bool usePrefetchedPicture(KGraphic* picture, const char* path) {
    std::unique_ptr<PrefetchedPicture> job = takePrefetchedPicture();
    if (!job || !job->decodedOk || job->path != path || job->image.kind != K_IMAGE_KIND_PLAIN || !job->image.trueColour)
        return false;
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    if (!loadResourceFile(path, &data, &size))
        return false;
    const bool same = size == job->size && std::memcmp(data, job->data, size) == 0;
    delete[] data;
    return same && picture->makePictureFromArray(job->image.pixels, int(job->image.width), int(job->image.height),
                                                 job->decoded.trueColour, job->decoded.hasAlpha);
}

}  // namespace

void VySplash::prefetchFirstPicture() {
    dropPrefetchedPicture();
    auto job = std::make_unique<PrefetchedPicture>();
    char path[MAX_PATH];
    makeDataPath(getPictureFile(false, 0), path);
    job->path = path;
    PrefetchedPicture* work = job.get();
    prefetched = std::move(job);
    prefetchThread = std::thread([work] {
        if (!loadResourceFile(work->path.c_str(), &work->data, &work->size))
            return;
        work->decodedOk = decodePictureData(work->image, KImage::formatFromExtension(work->path.c_str()), work->data,
                                            work->size, work->decoded) &&
                          work->image.pixels;
    });
}

void VySplash::dropPrefetchedPicture() {
    takePrefetchedPicture();
}

void VySplash::loadNextPicture() {
    while (pictureIndex < SPLASH_PICTURE_COUNT) {
        KGraphic* picture = createGraphic();
        if (picture) {
            char path[MAX_PATH];
            makeDataPath(getPictureFile(m_hd, pictureIndex), path);
            if ((pictureIndex == 0 && usePrefetchedPicture(picture, path)) ||
                picture->loadPicture(path, K_PICTURE_LOAD_UPLOAD)) {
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
    if (visibility < 1.0f)
        m_picture->fillRect(0.0f, 0.0f, screenWidth, screenHeight, 0.0f, 0.0f, 0.0f, 1.0f - visibility);
}
