// Drawing objects for tests that need pictures and batches without a device: a picture that
// "loads" any file the resource layer can find and records what is asked of it, and a batch
// that records its begins, ends and quads.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/KBatch.h"
#include "platform/graphics/KGraphic.h"
#include "platform/resources/KResource.h"

namespace fixtures {

// A picture with no pixels behind it. Loading only asks whether the file can be found, the setters
// keep their last value in public fields for a test to read, and stretched draws are collected in
// a list. The remaining drawing calls do nothing, and queries for pixels, targets or native
// handles answer false, null or zero.
class RecordingGraphic : public KGraphic {
public:
    // Each construction is matched by the decrement in the destructor, so a test can compare
    // liveCount() before and after to find pictures that were not released.
    RecordingGraphic() : KGraphic(nullptr) { ++liveCount(); }
    ~RecordingGraphic() override { --liveCount(); }

    // Pictures alive now, in the whole process.
    static std::atomic<int>& liveCount() {
        // The counter lives inside the function, so it exists before the first picture needs it
        // and this header needs no separate definition. It is atomic because pictures may be made
        // and destroyed on different threads.
        static std::atomic<int> count{0};
        return count;
    }
    // A load succeeds when the resource layer finds the file (packs, then loose files).
    static bool loadSucceeds(const char* fileName) {
        // Only the yes or no of the lookup matters; the file's contents are not read or decoded,
        // so a file that is no picture at all loads too.
        KResourceFileInfo info;
        return getResourceFileInfo(fileName, &info);
    }

    // Every name passed to loadPicture, failed loads included, with a null name kept as an empty
    // string.
    std::vector<std::string> loads;
    std::thread::id loadThread;  // of the last load
    bool loaded = false;
    // The size reported once a load has succeeded. A test can change it to stand for a picture of
    // another size.
    float pictureWidth = 64;
    float pictureHeight = 32;
    bool linearFilter = false;
    // For this and the two blend factors, -1 means that the setter has not been called.
    int wrapMode = -1;
    int sourceFactor = -1;
    int destinationFactor = -1;
    // One entry per stretchAlphaRect call: the source corners x1, y1, x2, y2, then the destination
    // corners in the same order.
    std::vector<std::array<float, 8>> stretched;
    // The last colour set for blits (red, green, blue, alpha).
    std::array<float, 4> blitColor{1, 1, 1, 1};

    // Name and thread are recorded before the checks, so a refused request still leaves its trace.
    // Only mode 0 can succeed. A failed load does not reset loaded, so a picture that loaded
    // earlier keeps reporting its size.
    bool loadPicture(const char* fileName, int mode) override {
        loads.push_back(fileName ? fileName : "");
        loadThread = std::this_thread::get_id();
        if (mode != 0 || !fileName || !loadSucceeds(fileName))
            return false;
        loaded = true;
        return true;
    }
    // The other ways to get a picture fail, which leaves loadPicture as the only one that sets
    // loaded.
    bool loadPictureFromMemory(const char*, const unsigned char*, std::size_t, int) override { return false; }
    bool makePictureFromArray(const std::uint32_t*, int, int, bool, bool) override { return false; }
    void freePicture() override {}
    bool makeRenderTarget(int, int, bool, bool, bool) override { return false; }
    void clearRenderTargetOnBegin() override {}
    void beginRenderToTarget() override {}
    void endRenderToTarget() override {}
    bool isRenderTargetLost() override { return false; }
    bool grabBackBuffer(KGraphicPixelCallback) override { return false; }
    std::uint32_t* readPicturePixels() override { return nullptr; }
    // Zero until a load succeeds, so code that uses the size too early gets 0 here and not the
    // preset 64 by 32.
    float getWidth() override { return loaded ? pictureWidth : 0; }
    float getHeight() override { return loaded ? pictureHeight : 0; }
    float getTextureWidth() override { return 0; }
    float getTextureHeight() override { return 0; }
    void setTextureQuality(bool linear) override { linearFilter = linear; }
    void setAlphaMode(int) override {}
    void setBlendFactors(int sourceCode, int destinationCode) override {
        sourceFactor = sourceCode;
        destinationFactor = destinationCode;
    }
    void setTextureWrap(int mode) override { wrapMode = mode; }
    // Only the latest colour is kept. A test that needs the whole sequence has to override this,
    // as RecordedPicture's AlphaLog does.
    void setBlitColor(float r, float g, float b, float a) override { blitColor = {r, g, b, a}; }
    void plotPixel(float, float, float, float, float, float) override {}
    void drawLine(float, float, float, float, float, float, float, float) override {}
    void fillRect(float, float, float, float, float, float, float, float) override {}
    void fillQuad(float, float, float, float, float, float, float, float, float, float, float, float) override {}
    void blitRect(float, float, float, float, short, short, bool, bool) override {}
    void blitRectFx(float, float, float, float, short, short, float, float, bool, bool, float, float) override {}
    void blitAlphaRect(float, float, float, float, short, short, bool, bool) override {}
    void blitAlphaRectFx(float, float, float, float, short, short, float, float, float, bool, bool, float,
                         float) override {}
    void blitArbitraryQuad(float, float, float, float, float, float, float, float, float, float, float, float, float,
                           float, float, float) override {}
    void stretchAlphaRect(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2,
                          float alpha = 1, float angle = 0, bool flipX = false, bool flipY = false, float centreX = 0,
                          float centreY = 0) override {
        // Only the two rectangles are kept. Alpha, angle, flips and centre are dropped, so a test
        // cannot tell two draws apart by them.
        stretched.push_back({sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2});
        (void)alpha, (void)angle, (void)flipX, (void)flipY, (void)centreX, (void)centreY;
    }
    void blitRectF(float, float, float, float, float, float, bool, bool) override {}
    void blitRectFxF(float, float, float, float, float, float, float, float, bool, bool, float, float) override {}
    void blitAlphaRectF(float, float, float, float, float, float, bool, bool) override {}
    void blitAlphaRectFxF(float, float, float, float, float, float, float, float, float, bool, bool, float,
                          float) override {}
    void blitAlphaRectWithMask(float, float, float, float, KGraphic*, float, float, float, float, float, float, float,
                               float, bool, bool) override {}
    void drawPolygon(const float*, const float*, int) override {}
    void drawPolygonWithMask(KGraphic*, const float*, const float*, const float*, int) override {}
    void drawTriangles(const float*, int, int) override {}
    void drawTrianglesWithMask(KGraphic*, const float*, const float*, int, int) override {}
    float getTextureCoordWidth() override { return 0; }
    float getTextureCoordHeight() override { return 0; }
    unsigned getNativeTexture() override { return 0; }
    KImage* getImage() override { return nullptr; }
    bool readTargetPixels(int, int, int, int, std::uint32_t*) override { return false; }
};

// A batch that keeps what it is given and draws nothing. Begins, ends and arbitrary quads share
// one event list, so a test can check that quads fall between a begin and its end.
class RecordingBatch : public KBatch {
public:
    RecordingBatch() : KBatch(nullptr) {}

    std::vector<std::string> events;  // "begin", "quad", "end" in order
    // One entry per blitArbitraryQuad: the four source points as x, y pairs, then the four
    // destination points.
    std::vector<std::array<float, 16>> quads;
    // The picture of the open batch, not owned. It is null before the first begin and after each
    // end, so a test has to read it while the batch is open.
    KGraphic* bound = nullptr;
    int quadCapacity = 0;

    // Keeps the requested capacity for the test but does not enforce it: more quads than that are
    // still recorded.
    bool allocate(int quadCount) override {
        quadCapacity = quadCount;
        return true;
    }
    bool allocateBuffer(int, int) override { return false; }
    void freeBuffer() override {}
    void beginBatch(KGraphic* picture) override {
        events.push_back("begin");
        bound = picture;
    }
    void endBatch() override {
        events.push_back("end");
        bound = nullptr;
    }
    void addTriangle(float, float, float, float, float, float, float, float, float, float) override {}
    void addRect(float, float, float, float, float, float, float, float) override {}
    void blitRect(float, float, float, float, float, float, bool, bool) override {}
    void blitRectFx(float, float, float, float, float, float, float, float, float, bool, bool, float, float) override {}
    void blitAlphaRect(float, float, float, float, float, float, float, float, float, float) override {}
    // Source rectangle (4), corners (8) and corner colours (16, zero when none were given).
    std::vector<std::array<float, 28>> rectQuads;
    // In the 28 floats, 0 to 3 are the source rectangle, 4 to 11 the corners and 12 to 27 the
    // colours. The array starts zeroed, so a null colours pointer leaves the last 16 at zero.
    // These quads go to rectQuads only and add no event.
    void blitRectToQuad(const float* source, const float* quad, const float* colours) override {
        std::array<float, 28> drawn{};
        std::copy(source, source + 4, drawn.begin());
        std::copy(quad, quad + 8, drawn.begin() + 4);
        if (colours)
            std::copy(colours, colours + 16, drawn.begin() + 12);
        rectQuads.push_back(drawn);
    }
    void blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4,
                           float dx1, float dy1, float dx2, float dy2, float dx3, float dy3, float dx4,
                           float dy4) override {
        // The coordinates and the event are added together, so the nth "quad" in events belongs to
        // the nth entry of quads.
        quads.push_back({sx1, sy1, sx2, sy2, sx3, sy3, sx4, sy4, dx1, dy1, dx2, dy2, dx3, dy3, dx4, dy4});
        events.push_back("quad");
    }
    void addTexturedTriangle(const float*, const float*) override {}
    void addShadedTriangle(const float*, const float*) override {}
    void addTintedTriangle(const float*, const float*) override {}
    void beginVertexEdit() override {}
    void setVertex(int, float, float, float, float, float, float, float, float) override {}
    void endVertexEdit() override {}
    void draw3DBuffer(int, int, KGraphic*) override {}
    bool wasBufferLost() override { return false; }
};

}  // namespace fixtures
