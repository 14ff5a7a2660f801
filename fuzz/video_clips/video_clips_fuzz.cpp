// Arbitrary bytes as a video clip: clip creation (headers) and decoding on the kit's thread,
// through a data source, in both output modes, with a seek back to the start on the way.
#include <cstddef>
#include <cstdint>

#include "compat/videokit/TheoraVideoManager.h"

namespace {

TheoraVideoManager& manager() {
    static TheoraVideoManager* kit = [] {
        TheoraVideoManager::setLogFunction([](const std::string&) {});
        return new TheoraVideoManager(1);
    }();
    return *kit;
}

void play(const std::uint8_t* data, std::size_t size, TheoraOutputMode mode) {
    auto* source = new TheoraMemoryDataSource(data, size, "fuzz");
    TheoraVideoClip* clip = manager().createVideoClip(source, mode);
    if (!clip) {
        delete source;
        return;
    }
    const std::size_t frameBytes = mode == TH_RGBA
                                       ? static_cast<std::size_t>(clip->getWidth() / 2) * clip->getHeight() * 4
                                       : static_cast<std::size_t>(clip->getWidth()) * clip->getHeight() * 3;
    TheoraTimer* timer = clip->getTimer();
    timer->play();
    volatile unsigned sum = 0;
    for (int step = 0; step < 64 && clip->waitForFrame(); ++step) {
        TheoraVideoFrame* frame = clip->getNextFrame();
        if (!frame) {
            timer->update(1000.0f);  // a frame far in the future: jump to it
            continue;
        }
        const unsigned char* bytes = frame->getBuffer();
        sum = sum + bytes[0] + bytes[frameBytes - 1];
        clip->popFrame();
        timer->update(0.04f);
        if (step == 2)
            timer->seek(0.0f);
    }
    manager().destroyVideoClip(clip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    play(data, size, TH_RGB);
    play(data, size, TH_RGBA);
    return 0;
}
