/*
 * Plays video files as pictures: a data source feeds file bytes to the video kit, and VyVideo
 * turns the decoded frames into 32-bit pixels for a platform picture. load opens the source,
 * creates the clip and leaves its timer paused; play starts the timer, and uploadFrame then moves
 * one waiting frame at a time into the picture. The resource manager's part creates videos from a
 * pool and pauses or resumes them together, using pausedByGame to remember which ones it stopped
 * itself.
 */
#include "source/core/services/VyVideo.h"

#include <cstring>

#include "compat/videokit/TheoraVideoManager.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyTheoraZandriDataSource.h"

// ---- The data source --------------------------------------------------------------------------

VyTheoraZandriDataSource::VyTheoraZandriDataSource(const char* path) : pathText(path), pathCopy(path ? path : "") {}

VyTheoraZandriDataSource::~VyTheoraZandriDataSource() {
    // Also runs for a source whose open failed, since load deletes it in that case.
    file.close();
}

bool VyTheoraZandriDataSource::open() {
    char absolute[260];
    makeDataPath(pathCopy.c_str(), absolute);
    if (file.open(absolute) != K_RESOURCE_OK)
        return false;
    KResourceFileInfo info;
    // With the size unknown and kept as 0, a failed read reports 0 bytes.
    fileSize = getResourceFileInfo(absolute, &info) ? info.size : 0;
    return true;
}

int VyTheoraZandriDataSource::read(void* buffer, int count) {
    if (count <= 0)
        return 0;
    std::int64_t start = 0;
    // The byte count comes from the positions before and after, because the file's read returns
    // only a status.
    file.tell(&start);
    if (file.read(buffer, static_cast<std::uint32_t>(count)) == K_RESOURCE_OK) {
        std::int64_t end = start;
        file.tell(&end);
        return static_cast<int>(end - start);
    }
    // A failed read counts as running past the end: at position 9000 of a 10000-byte file, a
    // request for 4096 reports 1000.
    const auto size = static_cast<std::int64_t>(fileSize);
    return start < size ? static_cast<int>(size - start) : 0;
}

std::string VyTheoraZandriDataSource::describe() {
    return pathCopy;
}

void VyTheoraZandriDataSource::seek(std::uint64_t position) {
    file.seek(0, static_cast<std::int64_t>(position));
}

std::uint64_t VyTheoraZandriDataSource::size() {
    return fileSize;
}

std::uint64_t VyTheoraZandriDataSource::tell() {
    std::int64_t position = 0;
    file.tell(&position);
    // A negative position would turn into a huge unsigned number, so it is reported as 0.
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

// ---- The video --------------------------------------------------------------------------------

namespace {

void logKitLine(const std::string& line) {
    // The line is passed as an argument, not as the format, so percent signs in it are printed as
    // they are.
    logMessage("video: %s", line.c_str());
}

KGraphic* (*videoPictureFactory)() = nullptr;

}  // namespace

void setVideoPictureFactory(KGraphic* (*factory)()) {
    videoPictureFactory = factory;
}

TheoraVideoManager* createVideoManager() {
    // Set before the manager is made, so whatever it logs during construction already reaches the
    // game's log.
    TheoraVideoManager::setLogFunction(logKitLine);
    auto* manager = new TheoraVideoManager(0);
    manager->setDefaultNumPrecachedFrames(1);
    return manager;
}

VyVideo::~VyVideo() {
    dispose();
}

// Overwrites the pointers without freeing anything, so it is meant for an object that holds
// nothing; dispose is what releases.
void VyVideo::clearFields() {
    dataSource = nullptr;
    clip = nullptr;
    segmentStart = segmentEnd = -1.0f;
    pixelCount = 0;
    pixels = nullptr;
    newFrame = 0;
    picture = nullptr;
    alphaCompanion = started = rewindPending = pausedByGame = paused = 0;
    activeSegmentEnd = -1.0f;
    frameNumber = -1.0f;
}

void VyVideo::dispose() {
    // Each pointer is nulled once freed, so dispose can run again, as it does when the destructor
    // follows an unload.
    delete picture;
    picture = nullptr;
    delete[] pixels;
    pixels = nullptr;
    pixelCount = 0;
    newFrame = 0;
    if (clip) {
        // The clip owns its data source and deletes it with itself.
        if (TheoraVideoManager* manager = getVideoManager())
            manager->destroyVideoClip(clip);
        clip = nullptr;
        dataSource = nullptr;
    }
}

int VyVideo::sourceKind() {
    return RESOURCE_SOURCE_FILE;
}

void VyVideo::load(VyResourceManager*) {
    // A video that already has its clip keeps it; loading afresh needs an unload first.
    if (clip)
        return;
    // A load that failed further down leaves its picture in place, and the next attempt uses it
    // again.
    if (!picture)
        picture = videoPictureFactory ? videoPictureFactory() : createGraphic();
    // Decided by the path alone: a name such as intro_a.ogv asks the kit for four bytes per pixel
    // instead of three, and uploadFrame relies on the same flag to step through them.
    alphaCompanion = path && (std::strstr(path, "_a.ogv") || std::strstr(path, "_a.mp4")) ? 1 : 0;

    auto* source = new VyTheoraZandriDataSource(path);
    if (!source->open()) {
        delete source;
        reportEngineMessage("Can't open video.");
        return;
    }
    TheoraVideoManager* manager = getVideoManager();
    // Without a manager the clip stays null and takes the same failure path as a clip the kit
    // could not create.
    clip = manager ? manager->createVideoClip(source, alphaCompanion ? TH_RGBA : TH_RGB) : nullptr;
    if (!clip) {
        delete source;
        reportEngineMessage("Can't create video although its open.");
        return;
    }
    // From here on the clip owns the source; this pointer only refers to it and must not be
    // deleted separately.
    dataSource = source;
    delete[] pixels;
    newFrame = 0;
    // When colour and alpha lie side by side, the visible picture is half the coded width: 1024
    // coded pixels give 512. uploadFrame has to compute the same width, as the pixel buffer is
    // sized by it.
    const int width = clip->hasAlphaBesideColour() ? clip->getWidth() / 2 : clip->getWidth();
    pixelCount = width * clip->getHeight();
    pixels = new std::uint32_t[static_cast<std::size_t>(pixelCount)]();
    // The clip waits at its start until play is called.
    clip->getTimer()->pause();
    started = 0;
}

void VyVideo::unload() {
    if (started) {
        if (clip)
            clip->getTimer()->pause();
        started = 0;
    }
    dispose();
    started = 0;
}

void VyVideo::play() {
    if (started)
        return;
    if (clip) {
        // The rewind is put off until playback starts, and is done before the timer runs so that
        // the old position is not shown first.
        if (rewindPending) {
            clip->getTimer()->seek(0.0f);
            rewindPending = 0;
        }
        clip->getTimer()->play();
    }
    // Set even without a clip: started records that playback was asked for, while isPlaying also
    // checks the clip and its timer.
    started = 1;
}

void VyVideo::pause() {
    if (started) {
        if (clip)
            clip->getTimer()->pause();
        started = 0;
    }
    // Set even when the video was not started.
    paused = 1;
}

bool VyVideo::isPlaying() {
    return started && clip && !clip->getTimer()->isPaused() && !clip->isDone();
}

void VyVideo::uploadFrame() {
    if (!clip)
        return;
    TheoraVideoFrame* frame = clip->getNextFrame();
    // With no frame ready, the picture keeps showing the last one.
    if (!frame)
        return;
    // Counted from 1, so the kit's frame 0 is stored as 1.
    frameNumber = static_cast<float>(frame->getFrameNumber() + 1);
    const unsigned char* bytes = frame->getBuffer();
    if (bytes && pixels) {
        if (alphaCompanion) {
            // Reorders R, G, B, A bytes into one number with alpha on top: 10 20 30 80 in hex
            // becomes 0x80102030.
            for (int i = 0; i < pixelCount; ++i, bytes += 4)
                pixels[i] = (static_cast<std::uint32_t>(bytes[3]) << 24) |
                            (static_cast<std::uint32_t>(bytes[0]) << 16) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                            bytes[2];
        } else {
            // Three bytes per pixel and no alpha, so the top byte is set to fully opaque: 10 20 30
            // in hex becomes 0xFF102030.
            for (int i = 0; i < pixelCount; ++i, bytes += 3)
                pixels[i] = 0xFF000000u | (static_cast<std::uint32_t>(bytes[0]) << 16) |
                            (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[2];
        }
    }
    newFrame = 1;
    if (frame->getBuffer() && picture) {
        const int width = clip->hasAlphaBesideColour() ? clip->getWidth() / 2 : clip->getWidth();
        picture->makePictureFromArray(pixels, width, clip->getHeight(), true, alphaCompanion != 0);
    }
    // Popped last, because the loops above read straight from the frame's buffer.
    clip->popFrame();
}

// ---- The manager's videos ---------------------------------------------------------------------

namespace {

bool isVideo(std::int32_t kind) {
    return kind == RESOURCE_KIND_VIDEO;
}

bool isNotVideo(std::int32_t kind) {
    return kind != RESOURCE_KIND_VIDEO;
}

VyResource* makeVideo(VyResourceManager* manager, const char* name, void*) {
    VyVideo* video = manager->videoPool().produce();
    video->init(manager, name, RESOURCE_KIND_VIDEO);
    // Objects come from a pool, so the fields are reset before the video is handed out.
    video->clearFields();
    return video;
}

}  // namespace

VyVideo* VyResourceManager::getVideo(const char* path) {
    return static_cast<VyVideo*>(
        getOrCreate(path, RESOURCE_KIND_VIDEO, isVideo, isNotVideo, makeVideo, nullptr, RetainOnCreation::No));
}

void VyResourceManager::pauseVideos() {
    KSysLockAutoRelease guard(&resourceLock);
    for (VyResource* resource = firstResource(); resource; resource = resource->listNext) {
        if (resource->kind != RESOURCE_KIND_VIDEO)
            continue;
        auto* video = static_cast<VyVideo*>(resource);
        // Videos that are not running are skipped, so resumeVideos will not start one that was
        // stopped for another reason.
        if (!video->clip || !video->started || video->clip->getTimer()->isPaused() || video->clip->isDone())
            continue;
        video->pausedByGame = 1;
        video->pause();
        // pause cleared started; setting it again keeps the video counted as started, and a play
        // call during the game's pause returns at once instead of restarting the timer.
        video->started = 1;
    }
}

void VyResourceManager::resumeVideos() {
    KSysLockAutoRelease guard(&resourceLock);
    for (VyResource* resource = firstResource(); resource; resource = resource->listNext) {
        if (resource->kind != RESOURCE_KIND_VIDEO)
            continue;
        auto* video = static_cast<VyVideo*>(resource);
        if (!video->clip || !video->pausedByGame)
            continue;
        video->pausedByGame = 0;
        // play does nothing while started is set, so the flag that pauseVideos left on has to be
        // cleared first.
        video->started = 0;
        video->play();
    }
}
