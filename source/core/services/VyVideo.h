// A video clip shown by a scene element: a resource whose clip is decoded by the video kit on its
// own thread, read through a data source over the resource files, and copied frame by frame into
// a picture. Paths ending in "_a.ogv" or "_a.mp4" carry their alpha beside their colour.
#pragma once

#include <cstdint>
#include <string>

#include "source/core/services/VyResource.h"

class KGraphic;
class TheoraVideoClip;
class TheoraVideoManager;
class VyTheoraZandriDataSource;

class VyVideo : public VyResource {
public:
    VyVideo() = default;
    ~VyVideo() override;

    // Deletes the picture, frees the pixel buffer and destroys the clip through the video manager.
    void dispose() override;
    int sourceKind() override;
    void load(VyResourceManager* manager) override;
    void unload() override;

    // Runs the clip's timer (seeking to 0 first when a rewind is pending); nothing when started.
    void play();
    // Pauses the clip's timer when started; marks the video paused.
    void pause();
    // Started, with a clip whose timer runs and which has not reached its end.
    bool isPlaying();
    // Takes the next due frame of the clip into the pixel buffer and the picture, then hands
    // the frame back. Nothing when no frame is due.
    void uploadFrame();

    // The fields a new video starts with (the manager's getter).
    void clearFields();

    VyTheoraZandriDataSource* dataSource = nullptr;  // handed to the clip, which deletes it
    TheoraVideoClip* clip = nullptr;
    float segmentStart = -1.0f;
    float segmentEnd = -1.0f;
    int pixelCount = 0;
    std::uint32_t* pixels = nullptr;  // the last frame as 0xAARRGGBB
    std::uint8_t newFrame = 0;
    KGraphic* picture = nullptr;
    std::uint8_t alphaCompanion = 0;
    std::uint8_t started = 0;
    std::uint8_t rewindPending = 0;
    std::uint8_t pausedByGame = 0;
    std::uint8_t paused = 0;
    float activeSegmentEnd = -1.0f;
    float frameNumber = -1.0f;
};

// A new video manager as the engine uses it: one decode thread, one frame decoded ahead, its
// log lines going to the log.
TheoraVideoManager* createVideoManager();

// Test hook: videos make their pictures with this function instead of createGraphic (none:
// back to createGraphic).
void setVideoPictureFactory(KGraphic* (*factory)());
