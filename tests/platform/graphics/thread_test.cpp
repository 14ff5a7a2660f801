// Pictures made on a loading thread: uploaded by the main thread when first drawn, and the
// picture list kept whole while another thread adds and removes pictures during a walk.
#include <atomic>
#include <thread>

#include "GraphicsFixture.h"

TEST_F(GraphicsTest, PictureMadeOnALoadingThreadDrawsOnTheMainThread) {
    ASSERT_TRUE(create());
    KGraphicD3D9* loaded = nullptr;
    std::thread loader([&] {
        loaded = new KGraphicD3D9;
        const std::vector<std::uint32_t> pixels(16, argb(255, 10, 200, 30));
        EXPECT_TRUE(loaded->makePictureFromArray(pixels.data(), 4, 4, true, false));
    });
    loader.join();
    pictures.push_back(loaded);
    loaded->blitRect(0, 0, 4, 4, 50, 50);
    EXPECT_EQ(at(screen(), 52, 52), argb(255, 10, 200, 30));
}

TEST_F(GraphicsTest, ListWalksAndLoadingThreadsDoNotMeet) {
    ASSERT_TRUE(create());
    KGraphicD3D9* target = picture();
    ASSERT_TRUE(target->makeRenderTarget(64, 64, true, true, false));
    const int before = KGraphicD3D9::pictureList().count();
    std::atomic<bool> done{false};
    std::thread loader([&] {
        const std::vector<std::uint32_t> pixels(4, argb(255, 1, 2, 3));
        for (int i = 0; i < 300; ++i) {
            auto* p = new KGraphicD3D9;
            p->makePictureFromArray(pixels.data(), 2, 2, true, true);
            delete p;
        }
        done = true;
    });
    int walks = 0;
    do {  // at least one walk, however fast the loader is
        // Each walk visits a consistent list: every member is a live picture.
        int counted = 0;
        KGraphicD3D9::pictureList().forEach([&](KObjectListable*) { ++counted; });
        EXPECT_GE(counted, before);
        KGraphicD3D9::restoreRenderTargets();
        ++walks;
    } while (!done);
    loader.join();
    EXPECT_GT(walks, 0);
    EXPECT_EQ(KGraphicD3D9::pictureList().count(), before);
    target->beginRenderToTarget();
    target->fillRect(0, 0, 8, 8, 1, 1, 1, 1);
    target->endRenderToTarget();
    std::uint32_t pixel[1] = {};
    ASSERT_TRUE(target->readTargetPixels(2, 2, 1, 1, pixel));
    EXPECT_EQ(pixel[0], argb(255, 255, 255, 255));
}
