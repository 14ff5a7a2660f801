// Render targets: sizes, drawing into them and reading them back, nesting, a missing end,
// the out-of-memory flush of file-backed pictures, and a device reset.
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "GraphicsFixture.h"
#include "platform/image/KImage.h"
#include "platform/resources/KResource.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Writes a w x h BMP file of one colour (the codec's own encoder, red in bits 16-23).
void writePicture(const std::string& path, int w, int h, std::uint32_t colour) {
    KImage image;
    image.width = std::uint32_t(w);
    image.height = std::uint32_t(h);
    image.pixels = new std::uint32_t[std::size_t(w) * std::size_t(h)];
    for (int i = 0; i < w * h; ++i)
        image.pixels[i] = colour;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(image.encode(&data, &size, K_IMAGE_FORMAT_BMP, KPixelLayout::ARGB));
    image.releasePixels();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    delete[] data;
}

// count 4 x 4 blue pictures loaded from files of the folder, made by `make`.
void loadBluePictures(ScratchFolder& folder, KGraphicD3D9** files, int count,
                      const std::function<KGraphicD3D9*()>& make) {
    for (int i = 0; i < count; ++i) {
        const std::string path = folder.at("p" + std::to_string(i) + ".bmp");
        writePicture(path, 4, 4, argb(255, 0, 0, 255));
        files[i] = make();
        ASSERT_TRUE(files[i]->loadPicture(path.c_str(), 0)) << path;
    }
}

}  // namespace

TEST_F(GraphicsTest, RenderTargetSizesAndContent) {
    for (bool squareOnly : {false, true}) {
        ASSERT_TRUE(create(squareOnly));
        KGraphicD3D9* target = picture();
        ASSERT_TRUE(target->makeRenderTarget(100, 30, true, true, true));
        EXPECT_EQ(target->getWidth(), 100.0f);
        EXPECT_EQ(target->getHeight(), 30.0f);
        EXPECT_EQ(target->getTextureWidth(), 128.0f);
        EXPECT_EQ(target->getTextureHeight(), squareOnly ? 128.0f : 64.0f);
        // Drawing into a target stays inside its size, not its texture's; a target without
        // alpha reads back opaque.
        KGraphicD3D9* opaque = picture();
        ASSERT_TRUE(opaque->makeRenderTarget(100, 30, true, false, false));
        opaque->beginRenderToTarget();
        opaque->fillRect(0, 0, 200, 200, 1, 0, 0, 0.5f);
        opaque->endRenderToTarget();
        std::uint32_t* pixels = opaque->readPicturePixels();
        ASSERT_NE(pixels, nullptr);
        const int tw = int(opaque->getTextureWidth());
        EXPECT_EQ(pixels[0], argb(255, 127, 0, 0));
        EXPECT_EQ(pixels[29 * tw + 99], argb(255, 127, 0, 0));
        EXPECT_EQ(pixels[100] & 0xFFFFFFu, 0u);
        EXPECT_EQ(pixels[30 * tw] & 0xFFFFFFu, 0u);
        delete[] pixels;
        TearDown();
        SetUp();
    }
}

TEST_F(GraphicsTest, DrawingIntoATargetAndBlittingIt) {
    ASSERT_TRUE(create());
    KGraphicD3D9* target = picture();
    ASSERT_TRUE(target->makeRenderTarget(64, 64, true, true, false));
    KGraphicD3D9* red = pictureOf(std::vector<std::uint32_t>(8 * 8, argb(255, 255, 0, 0)), 8, 8);
    target->beginRenderToTarget();
    red->blitRect(0, 0, 8, 8, 4, 2);  // top-left quarter-ish: 4..11 x 2..9
    target->endRenderToTarget();
    EXPECT_EQ(at(screen(), 5, 3), argb(255, 0, 0, 0));  // nothing on the back buffer

    std::uint32_t* pixels = target->readPicturePixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[2 * 64 + 4], argb(255, 255, 0, 0));
    EXPECT_EQ(pixels[9 * 64 + 11], argb(255, 255, 0, 0));
    EXPECT_EQ(pixels[10 * 64 + 11], argb(0, 0, 0, 0));  // cleared to transparent black at begin
    EXPECT_EQ(pixels[2 * 64 + 3], argb(0, 0, 0, 0));
    delete[] pixels;
    std::uint32_t part[4] = {};
    ASSERT_TRUE(target->readTargetPixels(10, 9, 2, 2, part));
    EXPECT_EQ(part[0], argb(255, 255, 0, 0));
    EXPECT_EQ(part[1], argb(255, 255, 0, 0));
    EXPECT_EQ(part[2], argb(0, 0, 0, 0));
    EXPECT_EQ(part[3], argb(0, 0, 0, 0));
    // Positions outside the surface are not read.
    std::uint32_t outside[2] = {7, 7};
    EXPECT_TRUE(target->readTargetPixels(-5, -5, 2, 1, outside));
    EXPECT_EQ(outside[0], 7u);

    // The target as a picture: the same rows, upright, on the back buffer.
    target->blitAlphaRect(0, 0, 64, 64, 100, 50);
    const auto s = screen();
    EXPECT_EQ(at(s, 104, 52), argb(255, 255, 0, 0));
    EXPECT_EQ(at(s, 111, 59), argb(255, 255, 0, 0));
    EXPECT_EQ(at(s, 111, 60), argb(255, 0, 0, 0));
    EXPECT_EQ(red->readPicturePixels(), nullptr);  // not a render target
}

TEST_F(GraphicsTest, NestedTargetsResumeTheOuterOne) {
    ASSERT_TRUE(create());
    KGraphicD3D9* a = picture();
    KGraphicD3D9* b = picture();
    ASSERT_TRUE(a->makeRenderTarget(64, 64, true, true, false));
    ASSERT_TRUE(b->makeRenderTarget(64, 64, true, true, false));
    a->beginRenderToTarget();
    a->fillRect(0, 0, 10, 10, 1, 0, 0, 1);
    b->beginRenderToTarget();
    b->fillRect(0, 0, 10, 10, 0, 1, 0, 1);
    b->endRenderToTarget();
    a->fillRect(20, 0, 30, 10, 0, 0, 1, 1);  // into A again
    a->endRenderToTarget();
    a->fillRect(40, 40, 50, 50, 1, 1, 1, 1);  // back buffer
    std::uint32_t pa[1], pb[1], pa2[1];
    ASSERT_TRUE(a->readTargetPixels(5, 5, 1, 1, pa));
    ASSERT_TRUE(a->readTargetPixels(25, 5, 1, 1, pa2));
    ASSERT_TRUE(b->readTargetPixels(5, 5, 1, 1, pb));
    EXPECT_EQ(pa[0], argb(255, 255, 0, 0));
    EXPECT_EQ(pa2[0], argb(255, 0, 0, 255));
    EXPECT_EQ(pb[0], argb(255, 0, 255, 0));
    EXPECT_EQ(at(screen(), 45, 45), argb(255, 255, 255, 255));
    EXPECT_EQ(at(screen(), 25, 5), argb(255, 0, 0, 0));
}

TEST_F(GraphicsTest, MissingEndIsRepairedAtPresentation) {
    ASSERT_TRUE(create());
    KGraphicD3D9* a = picture();
    KGraphicD3D9* b = picture();
    ASSERT_TRUE(a->makeRenderTarget(64, 64, true, true, false));
    ASSERT_TRUE(b->makeRenderTarget(64, 64, true, true, false));
    a->beginRenderToTarget();
    b->beginRenderToTarget();
    clearLogBuffer();
    window->flipBackBuffer(false);
    const std::string text = logText();
    std::size_t count = 0;
    for (std::size_t at = text.find("D3D9: missing endRenderToTarget"); at != std::string::npos;
         at = text.find("D3D9: missing endRenderToTarget", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    clearScreen();
    a->fillRect(0, 0, 10, 10, 1, 1, 0, 1);
    EXPECT_EQ(at(screen(), 5, 5), argb(255, 255, 255, 0));  // the back buffer again
}

TEST_F(GraphicsTest, FiveNestedBeginsLoseTheOutermost) {
    ASSERT_TRUE(create());
    KGraphicD3D9* t[5];
    for (auto& target : t) {
        target = picture();
        ASSERT_TRUE(target->makeRenderTarget(64, 64, true, true, false));
    }
    for (auto* target : t)
        target->beginRenderToTarget();
    KD3D9DrawingState& st = d3d9DrawingState();
    EXPECT_EQ(st.renderTargetStack[0], t[4]);
    EXPECT_EQ(st.renderTargetStack[3], t[1]);
    for (int i = 4; i >= 1; --i)
        t[i]->endRenderToTarget();
    // t[0] fell out of the stack: drawing is back on the back buffer.
    EXPECT_EQ(st.renderTargetStack[0], nullptr);
    t[0]->fillRect(0, 0, 10, 10, 0, 1, 1, 1);
    EXPECT_EQ(at(screen(), 5, 5), argb(255, 0, 255, 255));
}

TEST_F(GraphicsTest, OutOfVideoMemoryFlushesFilePicturesUntilTheTargetFits) {
    ASSERT_TRUE(create());
    ScratchFolder folder;
    createFallbackArchive();
    // First in the list: a file decoded and kept in memory, with no texture to give back.
    const std::string decodedPath = folder.at("decoded.bmp");
    writePicture(decodedPath, 4, 4, argb(255, 0, 255, 0));
    KGraphicD3D9* decoded = picture();
    ASSERT_TRUE(decoded->loadPicture(decodedPath.c_str(), K_PICTURE_LOAD_DECODE_ONLY));
    KGraphicD3D9* files[3];
    ASSERT_NO_FATAL_FAILURE(loadBluePictures(folder, files, 3, [this] { return picture(); }));
    KGraphicD3D9* fromArray = pictureOf(std::vector<std::uint32_t>(4, argb(255, 1, 2, 3)), 2, 2);

    struct Case {
        int failures;
        bool made;
        const char* message;
    } cases[] = {
        {1, true, "D3D9: render target created after flushing 1 texture\n"},
        {2, true, "D3D9: render target created after flushing 2 textures\n"},
        {4, false,
         "D3D9: CreateSurface (render target) returned 0x8876017C after flushing managed textures, size "
         "64x64, pixel format 21, ERROR"},
    };
    for (const Case& c : cases) {
        clearLogBuffer();
        compat::d3d9::failRenderTargetCreations(c.failures);
        KGraphicD3D9* target = picture();
        EXPECT_EQ(target->makeRenderTarget(64, 64, true, true, false), c.made) << c.failures;
        EXPECT_NE(logText().find("D3D9: out of VRAM for render target, size 64x64, pixel format 21, flushing"),
                  std::string::npos);
        EXPECT_NE(logText().find(c.message), std::string::npos) << logText();
        compat::d3d9::failRenderTargetCreations(0);
        // The flushed pictures came back from their files; the array picture was never touched.
        for (KGraphicD3D9* file : files) {
            clearScreen();
            file->blitRect(0, 0, 4, 4, 0, 0);
            EXPECT_EQ(at(screen(), 1, 1), argb(255, 0, 0, 255));
        }
        EXPECT_NE(fromArray->getTexture(), nullptr);
        // The decoded picture keeps its pixels for its owner and is not made a texture.
        ASSERT_NE(decoded->getImage()->pixels, nullptr);
        EXPECT_EQ(decoded->getImage()->pixels[15], argb(255, 0, 255, 0));
        EXPECT_EQ(decoded->getTexture(), nullptr);
    }
}

// A flushed or reset picture comes back as it was last made, not as an earlier life of the
// same picture: one loaded from a file and then made from an array keeps its array, one grabbed
// from the screen and then loaded from a file comes back from that file, and a former render
// target made from an array keeps its pixels through a device reset.
TEST_F(GraphicsTest, PicturesComeBackAsTheyWereLastMade) {
    ASSERT_TRUE(create());
    ScratchFolder folder;
    createFallbackArchive();
    const std::string path = folder.at("green.bmp");
    writePicture(path, 4, 4, argb(255, 0, 255, 0));
    KGraphicD3D9* remade = picture();
    ASSERT_TRUE(remade->loadPicture(path.c_str(), 0));
    const std::vector<std::uint32_t> red(16, argb(255, 255, 0, 0));
    ASSERT_TRUE(remade->makePictureFromArray(red.data(), 4, 4, true, true));
    picture()->fillRect(0, 0, kWidth, kHeight, 1, 1, 1, 1);
    KGraphicD3D9* reloaded = picture();
    ASSERT_TRUE(reloaded->grabBackBuffer());
    ASSERT_TRUE(reloaded->loadPicture(path.c_str(), 0));

    compat::d3d9::failRenderTargetCreations(4);
    picture()->makeRenderTarget(64, 64, true, true, false);
    compat::d3d9::failRenderTargetCreations(0);
    clearScreen();
    remade->blitRect(0, 0, 4, 4, 0, 0);
    EXPECT_EQ(at(screen(), 1, 1), argb(255, 255, 0, 0));
    clearScreen();
    reloaded->blitRect(0, 0, 4, 4, 0, 0);
    EXPECT_EQ(at(screen(), 1, 1), argb(255, 0, 255, 0));

    KGraphicD3D9* former = picture();
    ASSERT_TRUE(former->makeRenderTarget(64, 64, true, true, false));
    ASSERT_TRUE(former->makePictureFromArray(red.data(), 4, 4, true, true));
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::NotReset);
    window->flipBackBuffer(false);
    ASSERT_FALSE(window->isDeviceLost());
    EXPECT_FALSE(former->isRenderTargetLost());
    EXPECT_EQ(former->getWidth(), 4.0f);
    clearScreen();
    former->blitRect(0, 0, 4, 4, 0, 0);
    EXPECT_EQ(at(screen(), 1, 1), argb(255, 255, 0, 0));

    // A target given new content while drawing goes into it: drawing returns to the window.
    KGraphicD3D9* current = picture();
    ASSERT_TRUE(current->makeRenderTarget(64, 64, true, true, false));
    current->beginRenderToTarget();
    ASSERT_TRUE(current->makePictureFromArray(red.data(), 4, 4, true, true));
    picture()->fillRect(0, 0, 8, 8, 0, 0, 1, 1);
    EXPECT_EQ(at(screen(), 1, 1), argb(255, 0, 0, 255));
}

TEST_F(GraphicsTest, DeviceResetKeepsFilePicturesAndEmptiesTargets) {
    ASSERT_TRUE(create());
    ScratchFolder folder;
    createFallbackArchive();
    const std::string path = folder.at("keep.bmp");
    writePicture(path, 4, 4, argb(255, 0, 255, 0));
    KGraphicD3D9* file = picture();
    ASSERT_TRUE(file->loadPicture(path.c_str(), 0));
    KGraphicD3D9* target = picture();
    ASSERT_TRUE(target->makeRenderTarget(64, 64, true, true, true));
    EXPECT_FALSE(target->isRenderTargetLost());
    target->beginRenderToTarget();
    target->fillRect(0, 0, 64, 64, 1, 1, 1, 1);
    target->endRenderToTarget();

    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::NotReset);
    window->flipBackBuffer(false);
    ASSERT_FALSE(window->isDeviceLost());
    EXPECT_TRUE(target->isRenderTargetLost());
    EXPECT_FALSE(target->isRenderTargetLost());
    EXPECT_FALSE(file->isRenderTargetLost());
    std::uint32_t pixel[1] = {};
    ASSERT_TRUE(target->readTargetPixels(5, 5, 1, 1, pixel));
    EXPECT_EQ(pixel[0], argb(0, 0, 0, 0));
    clearScreen();
    file->blitRect(0, 0, 4, 4, 10, 10);
    EXPECT_EQ(at(screen(), 11, 11), argb(255, 0, 255, 0));
}

// A target made again (a new size) has lost what was drawn into it, and says so once, as after
// a reset; a picture that never had a surface has lost nothing.
TEST_F(GraphicsTest, TargetMadeAgainReportsItsContentLostOnce) {
    ASSERT_TRUE(create());
    KGraphicD3D9* target = picture();
    ASSERT_TRUE(target->makeRenderTarget(64, 64, true, true, false));
    EXPECT_FALSE(target->isRenderTargetLost());
    target->beginRenderToTarget();
    target->fillRect(0, 0, 64, 64, 1, 1, 1, 1);
    target->endRenderToTarget();
    ASSERT_TRUE(target->makeRenderTarget(128, 64, true, true, false));
    EXPECT_TRUE(target->isRenderTargetLost());
    EXPECT_FALSE(target->isRenderTargetLost());
    target->freePicture();
    ASSERT_TRUE(target->makeRenderTarget(64, 64, true, true, false));
    EXPECT_TRUE(target->isRenderTargetLost());  // freed with its surface: lost
    EXPECT_FALSE(target->isRenderTargetLost());
}

TEST_F(GraphicsTest, DrawingWhileTheDeviceIsLostMarksItAndDrawsNothing) {
    ASSERT_TRUE(create());
    KGraphicD3D9* p = pictureOf(std::vector<std::uint32_t>(4, argb(255, 255, 255, 255)), 2, 2);
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::Lost);
    compat::d3d9::resetStateCounters();
    p->blitRect(0, 0, 2, 2, 0, 0);
    EXPECT_EQ(compat::d3d9::getStateCounters().draws, 0);
    EXPECT_TRUE(window->isDeviceLost());
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::Fine);
}

TEST_F(GraphicsTest, RenderTargetOfAnUnsupportedFormatIsRefusedWithItsReason) {
    ASSERT_TRUE(create());
    KGraphicD3D9* target = picture();
    EXPECT_FALSE(target->makeRenderTarget(64, 64, false, false, false));
    EXPECT_NE(logText().find("D3D9: cannot determine format for render target, without alpha channel, low quality"),
              std::string::npos)
        << logText();
    EXPECT_FALSE(target->isRenderTarget());
    EXPECT_EQ(target->getTexture(), nullptr);
    // Sizes of nothing are refused; one the device cannot make is reported with its size.
    EXPECT_FALSE(target->makeRenderTarget(0, 64, true, true, false));
    EXPECT_FALSE(target->makeRenderTarget(64, -1, true, true, false));
    clearLogBuffer();
    EXPECT_FALSE(target->makeRenderTarget(100000, 10, true, true, false));
    EXPECT_NE(logText().find("D3D9: CreateSurface returned 0x8876086C for a render target, size 131072x64, pixel "
                             "format 21, ERROR"),
              std::string::npos)
        << logText();
    EXPECT_FALSE(target->isRenderTarget());
}

TEST_F(GraphicsTest, ATargetThatCannotBeMadeAgainIsNoTargetAnyMore) {
    ASSERT_TRUE(create());
    KGraphicD3D9* target = picture();
    ASSERT_TRUE(target->makeRenderTarget(64, 64, true, true, false));
    target->beginRenderToTarget();  // made again while open: it is ended first
    EXPECT_FALSE(target->makeRenderTarget(100000, 10, true, true, false));
    EXPECT_EQ(d3d9DrawingState().renderTargetStack[0], nullptr);
    EXPECT_FALSE(target->isRenderTarget());
    EXPECT_EQ(target->getTexture(), nullptr);
    EXPECT_FALSE(target->isRenderTargetLost());
    // Beginning it changes nothing: drawing stays on the back buffer at the game's size.
    clearScreen();
    target->beginRenderToTarget();
    EXPECT_EQ(d3d9DrawingState().renderTargetStack[0], nullptr);
    picture()->fillRect(100, 100, 110, 110, 1, 1, 1, 1);
    target->endRenderToTarget();
    EXPECT_EQ(at(screen(), 105, 105), argb(255, 255, 255, 255));
}

TEST_F(GraphicsTest, ATargetNotMadeAgainAfterAResetDrawsNowhereUntilTheNext) {
    ASSERT_TRUE(create());
    KGraphicD3D9* target = picture();
    ASSERT_TRUE(target->makeRenderTarget(64, 64, true, true, false));
    compat::d3d9::failRenderTargetCreations(100);
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::NotReset);
    window->flipBackBuffer(false);
    compat::d3d9::failRenderTargetCreations(0);
    ASSERT_FALSE(window->isDeviceLost());
    EXPECT_TRUE(target->isRenderTargetLost());
    // Beginning it leaves the drawing on the back buffer at the game's size.
    clearScreen();
    target->beginRenderToTarget();
    EXPECT_EQ(d3d9DrawingState().renderTargetStack[0], nullptr);
    picture()->fillRect(100, 100, 110, 110, 1, 1, 1, 1);
    target->endRenderToTarget();
    EXPECT_EQ(at(screen(), 105, 105), argb(255, 255, 255, 255));
    // The next reset makes it again.
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::NotReset);
    window->flipBackBuffer(false);
    ASSERT_NE(target->getTexture(), nullptr);
    target->beginRenderToTarget();
    target->fillRect(0, 0, 10, 10, 0, 1, 0, 1);
    target->endRenderToTarget();
    std::uint32_t pixel[1] = {};
    ASSERT_TRUE(target->readTargetPixels(5, 5, 1, 1, pixel));
    EXPECT_EQ(pixel[0], argb(255, 0, 255, 0));
}

TEST_F(GraphicsTest, ATargetGivenPixelsKeepsThemThroughAReset) {
    ASSERT_TRUE(create());
    KGraphicD3D9* target = picture();
    ASSERT_TRUE(target->makeRenderTarget(64, 64, true, true, false));
    target->beginRenderToTarget();  // still open: the pixels end it first
    const std::vector<std::uint32_t> red(4 * 4, argb(255, 255, 0, 0));
    ASSERT_TRUE(target->makePictureFromArray(red.data(), 4, 4, true, true));
    EXPECT_FALSE(target->isRenderTarget());
    EXPECT_EQ(d3d9DrawingState().renderTargetStack[0], nullptr);
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::NotReset);
    window->flipBackBuffer(false);
    ASSERT_FALSE(window->isDeviceLost());
    EXPECT_FALSE(target->isRenderTargetLost());
    clearScreen();
    target->blitRect(0, 0, 4, 4, 10, 10);
    EXPECT_EQ(at(screen(), 11, 11), argb(255, 255, 0, 0));
}

TEST_F(GraphicsTest, DeletedTargetsLeaveTheStackAndDrawingGoesOn) {
    ASSERT_TRUE(create());
    auto* a = picture();
    auto* b = new KGraphicD3D9;
    auto* c = new KGraphicD3D9;
    for (KGraphicD3D9* target : {a, b, c})
        ASSERT_TRUE(target->makeRenderTarget(64, 64, true, true, false));
    // A saved target deleted: ending the inner one resumes the target below it.
    a->beginRenderToTarget();
    b->beginRenderToTarget();
    c->beginRenderToTarget();
    delete b;
    c->endRenderToTarget();
    a->fillRect(0, 0, 10, 10, 1, 0, 0, 1);
    std::uint32_t pixel[1] = {};
    ASSERT_TRUE(a->readTargetPixels(5, 5, 1, 1, pixel));
    EXPECT_EQ(pixel[0], argb(255, 255, 0, 0));
    // The current target deleted: drawing returns to the outer target, then to the back buffer.
    c->beginRenderToTarget();
    delete c;
    a->fillRect(20, 0, 30, 10, 0, 1, 0, 1);
    ASSERT_TRUE(a->readTargetPixels(25, 5, 1, 1, pixel));
    EXPECT_EQ(pixel[0], argb(255, 0, 255, 0));
    pictures.erase(pictures.begin());
    delete a;
    clearScreen();
    picture()->fillRect(40, 40, 50, 50, 0, 0, 1, 1);
    EXPECT_EQ(at(screen(), 45, 45), argb(255, 0, 0, 255));
    clearLogBuffer();
    window->flipBackBuffer(false);
    EXPECT_EQ(logText().find("D3D9: missing endRenderToTarget"), std::string::npos);
}

TEST_F(GraphicsTest, MakingATargetWaitsForTheLostDeviceButNotPastTheGamesEnd) {
    ASSERT_TRUE(create());
    auto waits = [&] {
        const std::string text = logText();
        std::size_t count = 0;
        for (std::size_t at = text.find("D3D9: device lost, waiting for reset"); at != std::string::npos;
             at = text.find("D3D9: device lost, waiting for reset", at + 1))
            ++count;
        return count;
    };
    // A device ready to be reset: the presentation recovers it and the target is made.
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::NotReset);
    clearLogBuffer();
    EXPECT_TRUE(picture()->makeRenderTarget(64, 64, true, true, false));
    EXPECT_EQ(waits(), 1u);
    // A device that stays lost while the game is ending: no target, one line, no endless wait.
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::Lost);
    window->setQuitRequested(true);
    clearLogBuffer();
    KGraphicD3D9* target = picture();
    EXPECT_FALSE(target->makeRenderTarget(64, 64, true, true, false));
    EXPECT_EQ(waits(), 1u);
    EXPECT_EQ(target->getTexture(), nullptr);
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::Fine);
    window->setQuitRequested(false);
}

TEST_F(GraphicsTest, OutOfVideoMemoryNeverFlushesAPictureBeingLoaded) {
    ASSERT_TRUE(create());
    ScratchFolder folder;
    createFallbackArchive();
    KGraphicD3D9* files[2];
    ASSERT_NO_FATAL_FAILURE(loadBluePictures(folder, files, 2, [this] { return picture(); }));
    IDirect3DTexture9* busyTexture = files[0]->getTexture();

    // The loader thread is in the middle of loading the first picture while the main thread
    // runs out of memory for a render target.
    std::promise<void> loading, flushed;
    std::thread loader([&] {
        KGraphicD3D9::LoadingScope scope(files[0]);
        loading.set_value();
        flushed.get_future().wait();
    });
    loading.get_future().wait();
    EXPECT_TRUE(files[0]->isBeingLoaded());
    clearLogBuffer();
    compat::d3d9::failRenderTargetCreations(1);
    KGraphicD3D9* target = picture();
    EXPECT_TRUE(target->makeRenderTarget(64, 64, true, true, false));
    compat::d3d9::failRenderTargetCreations(0);
    flushed.set_value();
    loader.join();

    // The first picture kept its texture; the second was flushed in its place and came back.
    EXPECT_EQ(files[0]->getTexture(), busyTexture);
    EXPECT_NE(logText().find("D3D9: render target created after flushing 1 texture\n"), std::string::npos) << logText();
    EXPECT_NE(files[1]->getTexture(), nullptr);
    EXPECT_FALSE(files[0]->isBeingLoaded());
}
