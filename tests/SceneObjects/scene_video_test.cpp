// Videos of scene elements: a scene file's ".ogv" elements get their clip (beside the scene,
// else among the game's movies), and a scene pauses and resumes the clips of its elements when
// it stops and starts being the active scene.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/EWiggler.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyVideo.h"
#include "compat/videokit/TheoraVideoManager.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/RecordingGraphic.h"
#include "tests/support/VideoClipEncoder.h"

namespace {

class SceneVideoTest : public SceneTest {
protected:
    void SetUp() override {
        harness.engine()->resourceManager = &manager;
        harness.engine()->makeVideoManager();
    }
    void TearDown() override {
        // The videos go before the video manager.
        for (VyVideo* video : retained)
            manager.release(video);
        harness.engine()->resourceManager = nullptr;
    }

    // A loaded, playing video.
    VyVideo* play(VyVideo* video) {
        manager.retain(video);
        retained.push_back(video);
        video->play();
        return video;
    }

    VyResourceManager manager;
    std::vector<VyVideo*> retained;
};

TEST_F(SceneVideoTest, OgvElementsGetTheirClipAndPauseAndResumeWithTheScene) {
    TestVideoSettings settings;
    settings.frames = 3;
    std::string error;
    const std::vector<std::uint8_t> bytes = encodeFlatColourVideo(settings, {0xFF204060}, false, error);
    if (bytes.empty())
        GTEST_SKIP() << "no clip could be made: " << error;
    const std::string clip(bytes.begin(), bytes.end());
    harness.mountFiles({
        {"data/test_scene/test_scene.scene",
         "O surf:beach.ogv\nO tide:sea.ogv\nO foam:empty.ogv\n"
         "O rock:rock.png\nO bare:.ogv\nO wave:wave.OGV\n"},
        {"data/test_scene/beach.ogv", clip},
        {"data/test_scene/empty.ogv", ""},
        {"data/movies/sea.ogv", clip},
    });
    VyScene* scene = harness.scene();
    scene->loadContent();

    // The clip beside the scene when it has data, else the one of that name among the movies.
    struct Row {
        const char* element;
        const char* videoPath;  // null: no video
    };
    for (const Row& row :
         {Row{"surf", "data/test_scene/beach.ogv"}, Row{"tide", "data/movies/sea.ogv"},
          Row{"foam", "data/movies/empty.ogv"}, Row{"rock", nullptr}, Row{"bare", nullptr}, Row{"wave", nullptr}}) {
        SCOPED_TRACE(row.element);
        ESceneElement* element = scene->findElementByText(row.element);
        ASSERT_NE(element, nullptr);
        if (!row.videoPath) {
            EXPECT_EQ(element->video, nullptr);
            continue;
        }
        ASSERT_NE(element->video, nullptr);
        EXPECT_STREQ(element->video->path, row.videoPath);
    }

    ESceneElement* surf = scene->findElementByText("surf");
    ESceneElement* tide = scene->findElementByText("tide");
    VyVideo* beach = play(surf->video);
    ASSERT_NE(beach->clip, nullptr);
    ASSERT_TRUE(beach->isPlaying());
    // The tide's clip is loaded but not playing: the scene leaves it alone.
    manager.retain(tide->video);
    retained.push_back(tide->video);
    ASSERT_FALSE(tide->video->isPlaying());

    scene->pauseVideos();
    EXPECT_FALSE(beach->isPlaying());
    EXPECT_TRUE(surf->videoPausedByScene);
    EXPECT_FALSE(tide->videoPausedByScene);
    scene->resumeVideos();
    EXPECT_TRUE(beach->isPlaying());
    EXPECT_FALSE(surf->videoPausedByScene);
    EXPECT_FALSE(tide->video->isPlaying());
    // An element that is not active keeps its clip paused (and its mark) until it is.
    scene->pauseVideos();
    surf->activeValue.setNumber(0.4f);
    scene->resumeVideos();
    EXPECT_FALSE(beach->isPlaying());
    EXPECT_TRUE(surf->videoPausedByScene);
    surf->activeValue.setNumber(0.6f);
    scene->resumeVideos();
    EXPECT_TRUE(beach->isPlaying());

    // The content: a blocking scene that becomes the active one pauses the previous active
    // scene's clips; a non-blocking one does not; the scene resumes them when it is active again.
    VyContent* content = harness.content();
    VyScene* note = registerScene("note");
    note->setUpAfterLoad();
    content->activeScene = scene;
    content->mainScene = note;
    content->updateActiveScene();
    EXPECT_EQ(content->activeScene, note);
    EXPECT_FALSE(beach->isPlaying());
    content->mainScene = scene;
    content->updateActiveScene();
    EXPECT_TRUE(beach->isPlaying());
    note->nonBlocking->setNumber(1.0f);
    content->mainScene = note;
    content->updateActiveScene();
    EXPECT_TRUE(beach->isPlaying());
    content->mainScene = nullptr;
    content->activeScene = nullptr;
}

// The frame picture of the video tests: takes every frame and records the quads drawn.
class VideoFramePicture : public fixtures::RecordingGraphic {
public:
    bool makePictureFromArray(const std::uint32_t* pixels, int width, int height, bool, bool) override {
        loaded = true;
        pictureWidth = float(width);
        pictureHeight = float(height);
        first = pixels[0];
        return true;
    }
    void setBlitColor(float, float, float, float a) override { alpha = a; }
    void blitArbitraryQuad(float sx1, float sy1, float, float, float sx3, float sy3, float, float, float dx1, float dy1,
                           float, float, float dx3, float dy3, float, float) override {
        blits.push_back({sx1, sy1, sx3, sy3, dx1, dy1, dx3, dy3});
        drawnAlpha = alpha;
    }
    void drawPolygonWithMask(KGraphic* mask, const float* source, const float*, const float* destination,
                             int count) override {
        masked.push_back({mask, {source, source + count * 2}, {destination, destination + count * 2}});
        drawnAlpha = alpha;
    }
    struct MaskedDraw {
        KGraphic* mask;
        std::vector<float> source, destination;
    };
    std::uint32_t first = 0;
    float alpha = 1.0f;
    float drawnAlpha = 0.0f;
    std::vector<std::array<float, 8>> blits;
    std::vector<MaskedDraw> masked;
};

// A mask element's picture: one frame, the whole of its graphic.
class MaskPicture : public VyRenderable {
public:
    fixtures::RecordingGraphic graphic;
    VyTexture* currentTexture() override { return nullptr; }
    KGraphic* currentGraphic() override { return &graphic; }
    void frameRect(int, float* x0, float* y0, float* x1, float* y1) override {
        *x0 = 0;
        *y0 = 0;
        *x1 = 32;
        *y1 = 32;
    }
    bool frameAt(int, int*) override { return false; }
    void acquireTextures() override {}
    void releaseTextures() override {}
    void draw(ESceneElement*, float, const float*, const float*) override {}
    void collectTextures(EArray<const char*>*) override {}
};

// The video commands and the element's video step, on the manual clock: the clip moves only
// when the test advances it, one logic tick (0.01 s) at a time.
class ElementVideoTest : public SceneVideoTest {
protected:
    void SetUp() override {
        SceneVideoTest::SetUp();
        setVideoPictureFactory([]() -> KGraphic* { return new VideoFramePicture; });
        TestVideoSettings settings;
        settings.frames = 8;
        std::vector<std::uint32_t> colours;
        for (int i = 0; i < settings.frames; i++)
            colours.push_back(0xFF000000u | std::uint32_t(i * 30) << 16);
        std::string error;
        const std::vector<std::uint8_t> bytes = encodeFlatColourVideo(settings, colours, false, error);
        if (bytes.empty())
            GTEST_SKIP() << "no clip could be made: " << error;
        harness.mountFiles({
            {"data/test_scene/test_scene.scene", "O lamp:flicker.ogv\n"},
            {"data/test_scene/flicker.ogv", std::string(bytes.begin(), bytes.end())},
        });
        harness.scene()->loadContent();
        harness.load(
            "fun &play {\n video_play $lamp\n}\n"
            "fun &range {\n video_play $lamp 2 5\n}\n"
            "fun &hold {\n video_pause $lamp\n}\n"
            "fun &seek {\n video_seek $lamp 3.6\n}\n"
            "fun &seek_nowhere {\n video_seek $lamp\n}\n"
            "fun &loop {\n video $lamp 1 1 2\n}\n"
            "fun &video_finished %who {\n add #finished 1\n set #who %who\n set #angle_heard $lamp.angle\n}\n"
            "fun &ask %what {\n if_video %what {\n  set #answer 1\n } else {\n  set #answer 2\n }\n}\n");
        lamp = harness.scene()->findElementByText("lamp");
        ASSERT_NE(lamp, nullptr);
        lamp->acquireResources();
        video = lamp->video;
        ASSERT_NE(video, nullptr);
        ASSERT_NE(video->clip, nullptr);
    }
    void TearDown() override {
        if (lamp)
            lamp->releaseResources();
        setVideoPictureFactory(nullptr);
        SceneVideoTest::TearDown();
    }
    void call(const char* name) { harness.context()->findOrCreateFunction(harness.intern(name))->call(true, nullptr); }
    // One logic tick of the clip and the element, then the element drawn (which takes the
    // frame that is due).
    void tick() {
        harness.engine()->videoManager->update(0.01f);
        lamp->tick();
        video->clip->waitForPrecachedFrames();
        lamp->drawVideo(1.0f);
    }
    float clipTime() { return video->clip->getTimer()->getTime(); }

    ESceneElement* lamp = nullptr;
    VyVideo* video = nullptr;
};

TEST_F(ElementVideoTest, TheElementRetainsItsVideoWithItsResources) {
    EXPECT_EQ(video->referenceCount, 1);
    lamp->releaseResources();
    EXPECT_EQ(video->referenceCount, 0);
    EXPECT_EQ(video->clip, nullptr);
    // Without its clip the video cannot take a speed: a speed other than 1 is reported.
    harness.load("fun &fast {\n video $lamp 0 0 2\n}\nfun &plain {\n video $lamp 0 0 1\n}\n", "speeds");
    harness.clearMessages();
    call("plain");
    EXPECT_EQ(harness.messageText(), "");
    EXPECT_EQ(lamp->runValue.payload.number, 1.0f);
    call("fast");
    EXPECT_EQ(harness.messageText(),
              "Error: lamp: Video not loaded. Video speed cannot be set until video is loaded.\n");
    lamp->acquireResources();
    EXPECT_NE(video->clip, nullptr);
}

TEST_F(ElementVideoTest, AMaskedVideoIsDrawnThroughItsMaskOnly) {
    // The clip's 32 x 16 frame over (68..132, 84..116); the mask covers its left half.
    setPlacement(lamp, 100, 100, 64, 32);
    ESceneElement* veil = harness.addElement("veil");
    MaskPicture veilPicture;
    veil->picture = &veilPicture;
    setPlacement(veil, 84, 100, 32, 32);
    lamp->maskElement = veil;
    lamp->alphaValue.setNumber(0.5f);
    call("play");
    for (int i = 0; i < 5; i++)
        tick();
    auto* picture = static_cast<VideoFramePicture*>(video->picture);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->blits.empty());
    ASSERT_FALSE(picture->masked.empty());
    const VideoFramePicture::MaskedDraw& drawn = picture->masked.back();
    EXPECT_EQ(drawn.mask, &veilPicture.graphic);
    EXPECT_FLOAT_EQ(picture->drawnAlpha, 0.5f);
    ASSERT_GE(drawn.destination.size(), 6u);
    for (std::size_t i = 0; i < drawn.destination.size() / 2; ++i) {
        // Only the part under the mask, with the frame's texels of that part (two screen
        // units a texel).
        const float x = drawn.destination[i * 2];
        EXPECT_GE(x, 68.0f - 1e-3f);
        EXPECT_LE(x, 100.0f + 1e-3f);
        EXPECT_NEAR(drawn.source[i * 2], (x - 68.0f) / 2.0f, 1e-3f);
    }
}

TEST_F(ElementVideoTest, TheEndIsHeardAfterTheSwayOfTheSameTick) {
    // A swing that turns the element a little every tick.
    lamp->wiggler = new EWiggler(lamp);
    lamp->wiggler->parameters.enabled = 1;
    lamp->wiggler->parameters.swingPeriod = 2;
    lamp->wiggler->parameters.swingAmplitude = 10;
    lamp->wiggler->setUp();
    call("play");
    int ticks = 0;
    const EValue* finished = harness.variable("#finished");
    while (finished->type != vtNumber && ticks < 100) {
        tick();
        ticks++;
    }
    ASSERT_EQ(finished->type, vtNumber);
    // The handler saw the angle this tick's sway wrote, not the one before it.
    const EValue* heard = harness.variable("#angle_heard");
    ASSERT_EQ(heard->type, vtNumber);
    ASSERT_EQ(lamp->angleValue.type, vtNumber);
    EXPECT_EQ(heard->payload.number, lamp->angleValue.payload.number);
}

TEST_F(ElementVideoTest, IfVideoTellsElementsWithAVideo) {
    VyScriptFunction* ask = harness.context()->findOrCreateFunction(harness.intern("ask"));
    EValue value;
    value.setPointer(vtElement, lamp);
    ask->callWithValue(&value);
    EXPECT_EQ(harness.variable("#answer")->payload.number, 1.0f);
    ESceneElement* rock = harness.addElement("rock");
    value.setPointer(vtElement, rock);
    ask->callWithValue(&value);
    EXPECT_EQ(harness.variable("#answer")->payload.number, 2.0f);
    value.setNumber(3.0f);
    ask->callWithValue(&value);
    EXPECT_EQ(harness.variable("#answer")->payload.number, 2.0f);
}

TEST_F(ElementVideoTest, PlayPauseAndSeekDriveTheClip) {
    // Loaded, nothing plays until a script asks.
    tick();
    EXPECT_FALSE(video->isPlaying());
    call("play");
    EXPECT_TRUE(video->isPlaying());
    EXPECT_FLOAT_EQ(lamp->runValue.payload.number, 1.0f);
    for (int i = 0; i < 10; i++)
        tick();
    EXPECT_NEAR(clipTime(), 0.1f, 1e-4f);
    auto* picture = static_cast<VideoFramePicture*>(video->picture);
    ASSERT_FALSE(picture->blits.empty());
    // The whole 32 x 16 frame onto the element's quad.
    EXPECT_EQ(picture->blits.back()[2], 32.0f);
    EXPECT_EQ(picture->blits.back()[3], 16.0f);
    EXPECT_FLOAT_EQ(video->frameNumber, 3.0f);  // frame 2 is due at 0.08 s

    call("hold");
    EXPECT_TRUE(video->paused);
    EXPECT_FALSE(video->started);
    tick();
    EXPECT_NEAR(clipTime(), 0.1f, 1e-4f);

    // A frame number is rounded; without one the script hears why nothing happened.
    call("seek");
    EXPECT_NEAR(clipTime(), 4.0f / 25.0f, 1e-4f);
    harness.clearMessages();
    call("seek_nowhere");
    EXPECT_EQ(harness.messageText(), "Error: Missing or invalid frame number\n");
}

TEST_F(ElementVideoTest, ARangePlaysAfterAPendingRewindAndHoldsAtItsEnd) {
    call("play");
    for (int i = 0; i < 30; i++)
        tick();
    call("hold");
    video->rewindPending = 1;
    call("range");
    // The rewind comes first, the range's first frame at the next tick.
    EXPECT_FALSE(video->rewindPending);
    EXPECT_NEAR(clipTime(), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(video->frameNumber, -1.0f);
    tick();
    EXPECT_NEAR(clipTime(), 2.0f / 25.0f, 1e-4f);
    EXPECT_FLOAT_EQ(video->activeSegmentEnd, 5.0f);
    for (int i = 0; i < 30; i++)
        tick();
    // Frame 4 (the fifth) is the range's last: the clip holds there.
    EXPECT_FLOAT_EQ(video->frameNumber, 5.0f);
    EXPECT_FALSE(video->isPlaying());
}

TEST_F(ElementVideoTest, TheEndIsReportedOnceAndALoopStartsAgain) {
    call("play");
    for (int i = 0; i < 60; i++)
        tick();
    EXPECT_TRUE(video->clip->isDone());
    const EValue* finished = harness.variable("#finished");
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(finished->payload.number, 1.0f);
    EXPECT_EQ(harness.variable("#who")->payload.pointer, lamp);

    // "video" with restart and loop: from the start, at twice the speed, round and round.
    call("loop");
    EXPECT_FLOAT_EQ(video->clip->getTimer()->getSpeed(), 2.0f);
    for (int i = 0; i < 5; i++)
        tick();
    EXPECT_NEAR(clipTime(), 0.1f, 1e-3f);
    EXPECT_TRUE(video->isPlaying());
    for (int i = 0; i < 40; i++)
        tick();
    EXPECT_TRUE(video->clip->getAutoRestart());
    EXPECT_EQ(harness.variable("#finished")->payload.number, 1.0f);
    EXPECT_LT(clipTime(), 0.32f);

    // Hidden, the clip stops.
    lamp->visible = false;
    tick();
    EXPECT_FALSE(video->isPlaying());
}

}  // namespace
