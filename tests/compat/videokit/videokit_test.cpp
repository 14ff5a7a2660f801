#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "compat/videokit/TheoraVideoManager.h"
#include "compat/videokit/VideoDecoder.h"
#include "tests/support/VideoClipEncoder.h"

namespace {

// Codec tolerance per channel for flat colours after encoding and decoding.
constexpr int TOLERANCE = 10;

std::vector<std::string> loggedLines;
std::mutex loggedMutex;
void recordLog(const std::string& line) {
    std::lock_guard lock(loggedMutex);
    loggedLines.push_back(line);
}

struct CodecCase {
    TestVideoCodec codec;
    const char* name;
};

class VideoKitTest : public ::testing::TestWithParam<CodecCase> {
protected:
    void SetUp() override {
        TheoraVideoManager::setLogFunction(recordLog);
        std::lock_guard lock(loggedMutex);
        loggedLines.clear();
    }
    void TearDown() override { TheoraVideoManager::setLogFunction(nullptr); }

    std::vector<std::uint8_t> flatClip(const std::vector<std::uint32_t>& colours, bool alpha, int width = 32,
                                       int height = 16) {
        TestVideoSettings settings;
        settings.codec = GetParam().codec;
        settings.width = width;
        settings.height = height;
        std::string error;
        std::vector<std::uint8_t> bytes = encodeFlatColourVideo(settings, colours, alpha, error);
        EXPECT_FALSE(bytes.empty()) << error;
        return bytes;
    }

    static std::string logText() {
        std::lock_guard lock(loggedMutex);
        std::string all;
        for (const std::string& line : loggedLines)
            all += line + "\n";
        return all;
    }
};

// A clip over a copy of the bytes; the clip owns its source, a refusal deletes it here.
TheoraVideoClip* makeClip(TheoraVideoManager& manager, const std::vector<std::uint8_t>& bytes, const char* name,
                          TheoraOutputMode mode = TH_RGB, std::size_t size = SIZE_MAX) {
    auto* source = new TheoraMemoryDataSource(bytes.data(), std::min(size, bytes.size()), name);
    TheoraVideoClip* clip = manager.createVideoClip(source, mode);
    if (!clip)
        delete source;
    return clip;
}

void expectPixelNear(const unsigned char* pixel, std::uint32_t colour, bool alpha, int frame) {
    const int expected[4] = {static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                             static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 24)};
    for (int c = 0; c < (alpha ? 4 : 3); ++c)
        EXPECT_NEAR(pixel[c], expected[c], TOLERANCE) << "frame " << frame << " channel " << c;
}

// Takes the frames one by one as the timer reaches each: numbers, times and pixels.
void playThrough(TheoraVideoClip* clip, const std::vector<std::uint32_t>& colours, bool alpha) {
    const int width = alpha ? clip->getWidth() / 2 : clip->getWidth();
    const int bytesPerPixel = alpha ? 4 : 3;
    clip->getTimer()->play();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        ASSERT_TRUE(clip->waitForFrame()) << "frame " << i;
        TheoraVideoFrame* frame = clip->getNextFrame();
        ASSERT_NE(frame, nullptr) << "frame " << i;
        EXPECT_EQ(frame->getFrameNumber(), static_cast<int>(i));
        const unsigned char* bytes = frame->getBuffer();
        // The first, a middle and the last pixel.
        for (int at : {0, (clip->getHeight() / 2) * width + width / 2, width * clip->getHeight() - 1})
            expectPixelNear(bytes + at * bytesPerPixel, colours[i], alpha, static_cast<int>(i));
        EXPECT_FALSE(clip->isDone());
        clip->popFrame();
        clip->getTimer()->update(1.0f / clip->getFPS());
    }
    EXPECT_FALSE(clip->waitForFrame());
    EXPECT_TRUE(clip->isDone());
    EXPECT_EQ(clip->getNumDisplayedFrames(), static_cast<int>(colours.size()));
    EXPECT_EQ(clip->getNumDroppedFrames(), 0);
}

TEST_P(VideoKitTest, DecodesFlatColourFramesInOrderToTheEnd) {
    const std::vector<std::uint32_t> colours = {0xFFC02020, 0xFF20C040, 0xFF2040C0, 0xFF808080};
    const std::vector<std::uint8_t> bytes = flatClip(colours, false);
    ASSERT_FALSE(bytes.empty());
    TheoraVideoManager manager;
    TheoraVideoClip* clip = makeClip(manager, bytes, "flat");
    ASSERT_NE(clip, nullptr) << logText();
    EXPECT_EQ(clip->getWidth(), 32);
    EXPECT_EQ(clip->getHeight(), 16);
    EXPECT_FALSE(clip->hasAlphaBesideColour());
    EXPECT_TRUE(clip->getTimer()->isPaused());
    playThrough(clip, colours, false);
    manager.destroyVideoClip(clip);
}

TEST_P(VideoKitTest, AlphaBesideColourBecomesTheFourthByte) {
    const std::vector<std::uint32_t> colours = {0x80C02020, 0xFF20C040, 0x002040C0};
    const std::vector<std::uint8_t> bytes = flatClip(colours, true, 64, 16);
    ASSERT_FALSE(bytes.empty());
    TheoraVideoManager manager;
    TheoraVideoClip* clip = makeClip(manager, bytes, "alpha", TH_RGBA);
    ASSERT_NE(clip, nullptr) << logText();
    EXPECT_EQ(clip->getWidth(), 64);
    EXPECT_TRUE(clip->hasAlphaBesideColour());
    playThrough(clip, colours, true);
    manager.destroyVideoClip(clip);
}

TEST_P(VideoKitTest, FramesWaitForTheTimerAndSeekRewinds) {
    const std::vector<std::uint32_t> colours = {0xFF000000, 0xFFFFFFFF, 0xFF000000};
    const std::vector<std::uint8_t> bytes = flatClip(colours, false);
    TheoraVideoManager manager;
    TheoraVideoClip* clip = makeClip(manager, bytes, "clip");
    ASSERT_NE(clip, nullptr) << logText();
    TheoraTimer* timer = clip->getTimer();
    // Paused: update does not move it.
    timer->update(1.0f);
    EXPECT_FLOAT_EQ(timer->getTime(), 0.0f);
    ASSERT_TRUE(clip->waitForFrame());
    ASSERT_NE(clip->getNextFrame(), nullptr);
    clip->popFrame();
    ASSERT_TRUE(clip->waitForFrame());
    EXPECT_EQ(clip->getNextFrame(), nullptr) << "frame 1 is not due at time 0";
    timer->play();
    EXPECT_FALSE(timer->isPaused());
    manager.update(0.02f);  // half a frame at 25 per second
    EXPECT_EQ(clip->getNextFrame(), nullptr);
    manager.update(0.02f);
    TheoraVideoFrame* frame = clip->getNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getFrameNumber(), 1);
    EXPECT_GT(frame->getBuffer()[0], 200);
    clip->popFrame();

    timer->seek(0.0f);
    EXPECT_FLOAT_EQ(timer->getTime(), 0.0f);
    ASSERT_TRUE(clip->waitForFrame());
    frame = clip->getNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getFrameNumber(), 0);
    EXPECT_LT(frame->getBuffer()[0], 50);
    clip->popFrame();

    // A seek into the middle starts at the frame showing then.
    timer->seek(0.05f);
    ASSERT_TRUE(clip->waitForFrame());
    frame = clip->getNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getFrameNumber(), 1);
    manager.destroyVideoClip(clip);
}

// A looping clip whose last frame was shown while its timer is paused stays where it is: it
// starts again only once its timer runs. (Under load the decoder can reach the stream's end
// only after the pause, and the picture used to jump back to the start while held.)
TEST_P(VideoKitTest, APausedLoopingClipStartsAgainOnlyWhenItsTimerRuns) {
    const std::vector<std::uint32_t> colours = {0xFF000000, 0xFFFFFFFF, 0xFF000000};
    const std::vector<std::uint8_t> bytes = flatClip(colours, false);
    TheoraVideoManager manager;
    TheoraVideoClip* clip = makeClip(manager, bytes, "loop");
    ASSERT_NE(clip, nullptr) << logText();
    clip->setAutoRestart(true);
    TheoraTimer* timer = clip->getTimer();
    timer->play();
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(clip->waitForFrame()) << "frame " << i;
        ASSERT_NE(clip->getNextFrame(), nullptr) << "frame " << i;
        clip->popFrame();
        if (i < 2)
            timer->update(1.0f / clip->getFPS());
    }
    timer->pause();
    EXPECT_FALSE(clip->waitForFrame());
    ASSERT_TRUE(clip->isDone());
    const float held = timer->getTime();
    ASSERT_GT(held, 0.0f);
    manager.update(0.04f);
    EXPECT_FLOAT_EQ(timer->getTime(), held);
    EXPECT_TRUE(clip->isDone());
    timer->play();
    manager.update(0.04f);
    EXPECT_FLOAT_EQ(timer->getTime(), 0.0f);
    ASSERT_TRUE(clip->waitForFrame());
    TheoraVideoFrame* frame = clip->getNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getFrameNumber(), 0);
    manager.destroyVideoClip(clip);
}

TEST_P(VideoKitTest, ATimerAheadOfTheDecoderDropsFrames) {
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < 12; ++i)
        colours.push_back(i % 2 ? 0xFFFFFFFF : 0xFF000000);
    const std::vector<std::uint8_t> bytes = flatClip(colours, false);
    TheoraVideoManager manager;
    manager.setDefaultNumPrecachedFrames(2);
    TheoraVideoClip* clip = makeClip(manager, bytes, "clip");
    ASSERT_NE(clip, nullptr) << logText();
    clip->waitForPrecachedFrames();  // 0 to 2, and the decode thread rests
    TheoraVideoFrame* frame = clip->getNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getFrameNumber(), 0);
    // The program stalls while frame 0 shows, and comes back when the last frame is due.
    clip->getTimer()->play();
    clip->getTimer()->update(11.0f / 25.0f);
    clip->popFrame();
    // 3 to 10 are late (10 as well: 11 is due) and dropped unconverted; 11 is queued behind 1
    // and 2, which it supersedes.
    clip->waitForPrecachedFrames();
    EXPECT_EQ(clip->getNumDroppedFrames(), 8);
    ASSERT_TRUE(clip->waitForFrame());
    frame = clip->getNextFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getFrameNumber(), 11);
    clip->popFrame();
    EXPECT_FALSE(clip->waitForFrame());
    EXPECT_TRUE(clip->isDone());
    EXPECT_EQ(clip->getNumDisplayedFrames(), 2);
    EXPECT_EQ(clip->getNumDroppedFrames(), 10);
    manager.destroyVideoClip(clip);
}

// Reads after the headers happen on the kit's decode thread.
class ThreadRecordingSource : public TheoraMemoryDataSource {
public:
    using TheoraMemoryDataSource::TheoraMemoryDataSource;
    int read(void* buffer, int count) override {
        {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        return TheoraMemoryDataSource::read(buffer, count);
    }
    std::mutex mutex;
    std::set<std::thread::id> threads;
};

TEST_P(VideoKitTest, DecodesThroughTheSourceOnTheKitsThread) {
    // Noise, so the clip is larger than what the headers' reading takes in at once.
    TestVideoSettings settings;
    settings.codec = GetParam().codec;
    settings.width = 128;
    settings.height = 128;
    settings.frames = 30;
    std::string error;
    const std::vector<std::uint8_t> bytes = encodeTestVideo(
        settings,
        [](int index, std::uint8_t* y, int yStride, std::uint8_t* cb, std::uint8_t* cr, int cStride) {
            std::srand(static_cast<unsigned>(index));
            for (int row = 0; row < 128; ++row)
                for (int x = 0; x < 128; ++x)
                    y[row * yStride + x] = static_cast<std::uint8_t>(16 + std::rand() % 200);
            for (int row = 0; row < 64; ++row)
                for (int x = 0; x < 64; ++x)
                    cb[row * cStride + x] = cr[row * cStride + x] = 128;
        },
        error);
    ASSERT_GT(bytes.size(), 200000u) << error;
    TheoraVideoManager manager;
    auto* source = new ThreadRecordingSource(bytes.data(), bytes.size());
    TheoraVideoClip* clip = manager.createVideoClip(source);
    ASSERT_NE(clip, nullptr);
    {
        std::lock_guard lock(source->mutex);
        source->threads.clear();
    }
    clip->getTimer()->play();
    while (clip->waitForFrame()) {
        clip->popFrame();
        clip->getTimer()->update(0.04f);
    }
    {
        std::lock_guard lock(source->mutex);
        EXPECT_FALSE(source->threads.empty());
        EXPECT_EQ(source->threads.count(std::this_thread::get_id()), 0u);
    }
    manager.destroyVideoClip(clip);
}

TEST_P(VideoKitTest, RefusesOrEndsEarlyOnBadData) {
    const std::vector<std::uint32_t> colours(20, 0xFF208040);
    const std::vector<std::uint8_t> bytes = flatClip(colours, false);
    ASSERT_GT(bytes.size(), 200u);
    TheoraVideoManager manager;

    // Cut in half: no clip, or a clip that ends before its last frame with a log line.
    if (TheoraVideoClip* clip = makeClip(manager, bytes, "cut", TH_RGB, bytes.size() / 2)) {
        clip->getTimer()->play();
        int frames = 0;
        while (clip->waitForFrame()) {
            clip->popFrame();
            clip->getTimer()->update(0.04f);
            ++frames;
        }
        EXPECT_LT(frames, 20);
        manager.destroyVideoClip(clip);
    }
    EXPECT_NE(logText().find("cut"), std::string::npos) << logText();

    // Its head with the rest overwritten by noise.
    std::vector<std::uint8_t> noisy = bytes;
    std::srand(7);
    for (std::size_t i = 120; i < noisy.size(); ++i)
        noisy[i] = static_cast<std::uint8_t>(std::rand());
    if (TheoraVideoClip* clip = makeClip(manager, noisy, "noise")) {
        clip->getTimer()->play();
        for (int i = 0; i < 100 && clip->waitForFrame(); ++i) {
            clip->popFrame();
            clip->getTimer()->update(0.04f);
        }
        manager.destroyVideoClip(clip);
    }

    // A clip one pixel wide: a picture as RGB, but no colour half beside its alpha (H.264
    // frames have even sides, so only Theora makes one).
    if (GetParam().codec == TestVideoCodec::Theora) {
        TestVideoSettings narrow;
        narrow.width = 1;
        narrow.height = 2;
        std::string error;
        const std::vector<std::uint8_t> tiny = encodeFlatColourVideo(narrow, {0xFF000000}, false, error);
        ASSERT_FALSE(tiny.empty()) << error;
        TheoraVideoClip* rgb = makeClip(manager, tiny, "tiny", TH_RGB);
        EXPECT_NE(rgb, nullptr) << logText();
        manager.destroyVideoClip(rgb);
        EXPECT_EQ(makeClip(manager, tiny, "tiny", TH_RGBA), nullptr);
    }
}

TEST_P(VideoKitTest, ClipsAliveAtTheManagersEndAreDestroyed) {
    const std::vector<std::uint32_t> colours(10, 0xFF000000);
    const std::vector<std::uint8_t> bytes = flatClip(colours, false);
    TheoraVideoManager manager(2);
    ASSERT_NE(makeClip(manager, bytes, "a"), nullptr);
    TheoraVideoClip* destroyedAtOnce = makeClip(manager, bytes, "b");
    ASSERT_NE(destroyedAtOnce, nullptr);
    manager.destroyVideoClip(destroyedAtOnce);
    manager.destroyVideoClip(destroyedAtOnce);  // no longer the manager's: nothing
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoKitTest,
                         ::testing::Values(CodecCase{TestVideoCodec::Theora, "Theora"},
                                           CodecCase{TestVideoCodec::H264, "H264"}),
                         [](const ::testing::TestParamInfo<CodecCase>& info) { return info.param.name; });

TEST(VideoKit, RefusesDataThatIsNoClip) {
    TheoraVideoManager::setLogFunction(recordLog);
    {
        std::lock_guard lock(loggedMutex);
        loggedLines.clear();
    }
    TheoraVideoManager manager;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "hello, this is not a video"},
        {"ogg-head", std::string("OggS\0\x02", 6) + std::string(40, '\0')},
        {"mp4-head", std::string("\0\0\0\x18"
                                 "ftypisom\0\0\0\0isomavc1",
                                 24)},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(makeClip(manager, bytes, c.name), nullptr) << c.name;
        std::lock_guard lock(loggedMutex);
        ASSERT_FALSE(loggedLines.empty()) << c.name;
        EXPECT_NE(loggedLines.back().find(c.name), std::string::npos) << loggedLines.back();
    }
    TheoraVideoManager::setLogFunction(nullptr);
}

// A real MP4 clip whose sync-sample table claims 124 million entries in a file of a kilobyte:
// the demuxer asks for one block of 497 MB for it, above the bound on every FFmpeg allocation,
// so the open fails at that allocation, having made and read nothing of the table.
TEST(VideoKit, AnMp4TableLargerThanAClipMayUseFailsAtItsAllocation) {
    TestVideoSettings settings;
    settings.codec = TestVideoCodec::H264;
    std::string error;
    const std::vector<std::uint8_t> clip =
        encodeFlatColourVideo(settings, {0xFF000000, 0xFF101010, 0xFF202020, 0xFF303030}, false, error);
    ASSERT_FALSE(clip.empty()) << error;
    const std::string text(clip.begin(), clip.end());
    const std::size_t table = text.find("stss");
    ASSERT_NE(table, std::string::npos) << "the encoder made every frame a key frame";
    const std::uint32_t claimed = 124388677;
    ASSERT_GT(std::uint64_t{claimed} * 4, compat::videokit::MAX_FFMPEG_ALLOCATION);
    std::vector<std::uint8_t> hostile = clip;
    for (int i = 0; i < 4; ++i)  // the entry count, after the box's version and flags
        hostile[table + 8 + i] = static_cast<std::uint8_t>(claimed >> (24 - 8 * i));

    TheoraVideoManager::setLogFunction(recordLog);
    TheoraVideoManager manager;
    TheoraVideoClip* whole = makeClip(manager, clip, "whole");
    EXPECT_NE(whole, nullptr);
    manager.destroyVideoClip(whole);
    EXPECT_EQ(makeClip(manager, hostile, "hostile"), nullptr);
    {
        std::lock_guard lock(loggedMutex);
        ASSERT_FALSE(loggedLines.empty());
        EXPECT_EQ(loggedLines.back(), "hostile: its headers ask for more memory than a clip may use");
    }
    TheoraVideoManager::setLogFunction(nullptr);
}

TEST(VideoKit, MemorySourceReadsToItsEnd) {
    const char text[] = "0123456789";
    TheoraMemoryDataSource source(text, 10);
    char buffer[16] = {};
    source.seek(6);
    EXPECT_EQ(source.read(buffer, 8), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(source.read(buffer, 8), 0);
    EXPECT_EQ(source.tell(), 10u);
    source.seek(100);
    EXPECT_EQ(source.tell(), 10u);
    EXPECT_EQ(source.size(), 10u);
}

}  // namespace
