#include <gtest/gtest.h>

#include <cstring>

#include "compat/videokit/TheoraVideoManager.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyTheoraZandriDataSource.h"
#include "source/core/services/VyVideo.h"
#include "tests/core/services/resources/ResourceManagerFixture.h"
#include "tests/support/VideoClipEncoder.h"

namespace {

// A picture that keeps what the video hands it.
class FramePicture : public fixtures::RecordingGraphic {
public:
    bool makePictureFromArray(const std::uint32_t* pixels, int width, int height, bool trueColour,
                              bool hasAlpha) override {
        ++made;
        madeWidth = width;
        madeHeight = height;
        madeTrueColour = trueColour;
        madeAlpha = hasAlpha;
        first = pixels[0];
        return true;
    }
    int made = 0;
    int madeWidth = 0;
    int madeHeight = 0;
    bool madeTrueColour = false;
    bool madeAlpha = false;
    std::uint32_t first = 0;
};

std::vector<std::string> messages;
void recordMessage(const char* text, void*) {
    messages.emplace_back(text);
}

class VideoResourceTest : public ResourceManagerTest {
protected:
    void SetUp() override {
        ResourceManagerTest::SetUp();
        setVideoPictureFactory([]() -> KGraphic* { return new FramePicture; });
        messages.clear();
        engine = std::make_unique<VyEngine>();
        engine->setMessageCallback(recordMessage, nullptr);
        engine->makeVideoManager();
    }
    void TearDown() override {
        manager.reset();  // the videos go before the video manager, as in the engine's teardown
        engine.reset();
        setVideoPictureFactory(nullptr);
        ResourceManagerTest::TearDown();
    }

    // A clip file in the test folder; its path.
    std::string writeClip(const std::string& name, TestVideoCodec codec, const std::vector<std::uint32_t>& colours,
                          bool alpha) {
        TestVideoSettings settings;
        settings.codec = codec;
        settings.width = alpha ? 64 : 32;
        settings.height = 16;
        std::string error;
        const std::vector<std::uint8_t> bytes = encodeFlatColourVideo(settings, colours, alpha, error);
        EXPECT_FALSE(bytes.empty()) << error;
        const std::string path = folder + "/" + name;
        fixtures::writeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    VyVideo* loadVideo(const std::string& path) {
        VyVideo* video = manager->getVideo(path.c_str());
        manager->retain(video);
        return video;
    }

    static FramePicture* picture(VyVideo* video) { return static_cast<FramePicture*>(video->picture); }

    std::unique_ptr<VyEngine> engine;
};

TEST_F(VideoResourceTest, DataSourceReadsThroughArchivesAndLooseFiles) {
    mount({{"clips/ten.bin", "0123456789", true, "", false, 0}});
    const std::string loose = folder + "/ten.bin";
    fixtures::writeFile(loose, "0123456789");
    for (const std::string& path : {std::string("clips/ten.bin"), loose}) {
        VyTheoraZandriDataSource source(path.c_str());
        ASSERT_TRUE(source.open()) << path;
        EXPECT_EQ(source.size(), 10u);
        EXPECT_EQ(source.describe(), path);
        char buffer[16] = {};
        source.seek(6);
        EXPECT_EQ(source.tell(), 6u);
        // Past the end: what remained before the read.
        EXPECT_EQ(source.read(buffer, 8), 4) << path;
        EXPECT_EQ(std::string(buffer, 4), "6789");
        EXPECT_EQ(source.read(buffer, 8), 0) << path;
        source.seek(0);
        EXPECT_EQ(source.read(buffer, 3), 3);
        EXPECT_EQ(std::string(buffer, 3), "012");
    }
    VyTheoraZandriDataSource missing("clips/none.bin");
    EXPECT_FALSE(missing.open());
}

struct ClipCase {
    const char* name;
    TestVideoCodec codec;
    const char* file;
    bool alpha;
};

class VideoClipResourceTest : public VideoResourceTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(VideoClipResourceTest, LoadsPlaysAndUploadsEveryFrame) {
    const ClipCase& c = GetParam();
    const std::vector<std::uint32_t> colours = {0x80C02020, 0xFF20C040, 0x402040C0};
    VyVideo* video = loadVideo(writeClip(c.file, c.codec, colours, c.alpha));
    ASSERT_NE(video->clip, nullptr) << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(video->alphaCompanion, c.alpha ? 1 : 0);
    EXPECT_EQ(video->pixelCount, 32 * 16);
    EXPECT_TRUE(video->clip->getTimer()->isPaused());
    EXPECT_FALSE(video->isPlaying());

    video->play();
    EXPECT_TRUE(video->isPlaying());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        ASSERT_TRUE(video->clip->waitForFrame());
        video->uploadFrame();
        EXPECT_FLOAT_EQ(video->frameNumber, static_cast<float>(i + 1));
        EXPECT_EQ(video->newFrame, 1);
        FramePicture* shown = picture(video);
        EXPECT_EQ(shown->made, static_cast<int>(i + 1));
        EXPECT_EQ(shown->madeWidth, 32);
        EXPECT_EQ(shown->madeHeight, 16);
        EXPECT_TRUE(shown->madeTrueColour);
        EXPECT_EQ(shown->madeAlpha, c.alpha);
        const std::uint32_t want = colours[i];
        for (int at : {0, 16 * 8 + 16, 32 * 16 - 1}) {
            const std::uint32_t got = video->pixels[at];
            if (c.alpha)
                EXPECT_NEAR(static_cast<int>(got >> 24), static_cast<int>(want >> 24), 10) << "frame " << i;
            else
                EXPECT_EQ(got >> 24, 0xFFu) << "frame " << i;
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 10)
                    << "frame " << i << " shift " << shift;
        }
        video->newFrame = 0;
        video->uploadFrame();  // the next frame is not due yet
        EXPECT_EQ(video->newFrame, 0);
        engine->videoManager->update(0.04f);
    }
    EXPECT_FALSE(video->clip->waitForFrame());
    EXPECT_FALSE(video->isPlaying());

    manager->release(video);
    EXPECT_EQ(video->clip, nullptr);
    EXPECT_EQ(video->picture, nullptr);
    EXPECT_EQ(video->pixels, nullptr);
    EXPECT_EQ(video->pixelCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Clips, VideoClipResourceTest,
                         ::testing::Values(ClipCase{"Theora", TestVideoCodec::Theora, "lamp.ogv", false},
                                           ClipCase{"TheoraAlpha", TestVideoCodec::Theora, "lamp_a.ogv", true},
                                           ClipCase{"H264", TestVideoCodec::H264, "lamp.mp4", false},
                                           ClipCase{"H264Alpha", TestVideoCodec::H264, "lamp_a.mp4", true}),
                         [](const ::testing::TestParamInfo<ClipCase>& info) { return info.param.name; });

TEST_F(VideoResourceTest, PlayPauseAndRewind) {
    const std::vector<std::uint32_t> colours = {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF};
    VyVideo* video = loadVideo(writeClip("clip.ogv", TestVideoCodec::Theora, colours, false));
    ASSERT_NE(video->clip, nullptr);
    TheoraTimer* timer = video->clip->getTimer();
    video->play();
    engine->videoManager->update(0.05f);
    video->play();  // a second play does not restart
    EXPECT_FLOAT_EQ(timer->getTime(), 0.05f);

    video->pause();
    EXPECT_TRUE(timer->isPaused());
    EXPECT_EQ(video->started, 0);
    EXPECT_EQ(video->paused, 1);
    engine->videoManager->update(0.05f);
    EXPECT_FLOAT_EQ(timer->getTime(), 0.05f);
    video->play();  // resumes where it stopped
    EXPECT_FALSE(timer->isPaused());
    EXPECT_FLOAT_EQ(timer->getTime(), 0.05f);

    video->pause();
    video->rewindPending = 1;
    video->play();
    EXPECT_EQ(video->rewindPending, 0);
    EXPECT_FLOAT_EQ(timer->getTime(), 0.0f);
    ASSERT_TRUE(video->clip->waitForFrame());
    video->uploadFrame();
    EXPECT_FLOAT_EQ(video->frameNumber, 1.0f);
}

TEST_F(VideoResourceTest, FocusLossResumesOnlyTheClipsThatWerePlaying) {
    const std::vector<std::uint32_t> colours(10, 0xFF808080);
    VyVideo* playing = loadVideo(writeClip("a.ogv", TestVideoCodec::Theora, colours, false));
    VyVideo* paused = loadVideo(writeClip("b.ogv", TestVideoCodec::Theora, colours, false));
    VyVideo* idle = loadVideo(writeClip("c.ogv", TestVideoCodec::Theora, colours, false));
    ASSERT_TRUE(playing->clip && paused->clip && idle->clip);
    playing->play();
    paused->play();
    paused->pause();

    manager->pauseVideos();
    EXPECT_TRUE(playing->clip->getTimer()->isPaused());
    EXPECT_EQ(playing->pausedByGame, 1);
    EXPECT_EQ(playing->started, 1);
    EXPECT_EQ(paused->pausedByGame, 0);
    EXPECT_EQ(idle->pausedByGame, 0);

    manager->resumeVideos();
    EXPECT_FALSE(playing->clip->getTimer()->isPaused());
    EXPECT_EQ(playing->pausedByGame, 0);
    EXPECT_EQ(playing->started, 1);
    EXPECT_TRUE(paused->clip->getTimer()->isPaused());
    EXPECT_EQ(paused->started, 0);
    EXPECT_TRUE(idle->clip->getTimer()->isPaused());
    EXPECT_EQ(idle->started, 0);
}

TEST_F(VideoResourceTest, FilesThatAreNoClipsLeaveTheVideoWithout) {
    fixtures::writeFile(folder + "/junk.ogv", "OggS but not really a clip");
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {folder + "/missing.ogv", "Can't open video."},
        {folder + "/junk.ogv", "Can't create video although its open."},
    };
    for (const auto& c : cases) {
        messages.clear();
        // Loaded directly: a first retain loads nothing when the file is not found at all.
        VyVideo* video = manager->getVideo(c.path.c_str());
        video->load(manager.get());
        EXPECT_EQ(video->clip, nullptr);
        EXPECT_EQ(video->dataSource, nullptr);
        ASSERT_EQ(messages.size(), 1u) << c.path;
        EXPECT_EQ(messages[0], c.message);
        video->play();
        EXPECT_EQ(video->started, 1);
        EXPECT_FALSE(video->isPlaying());
        video->uploadFrame();
        EXPECT_FLOAT_EQ(video->frameNumber, -1.0f);
        video->unload();
    }
}

TEST_F(VideoResourceTest, GetterHandsBackTheSameVideo) {
    const std::string path = folder + "/same.ogv";
    VyVideo* video = manager->getVideo(path.c_str());
    EXPECT_EQ(manager->getVideo(path.c_str()), video);
    EXPECT_EQ(video->kind, RESOURCE_KIND_VIDEO);
    EXPECT_EQ(video->referenceCount, 0);
    EXPECT_FLOAT_EQ(video->segmentStart, -1.0f);
    EXPECT_FLOAT_EQ(video->frameNumber, -1.0f);
}

}  // namespace
