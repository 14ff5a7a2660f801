// Particle descriptions: the input read as a ".particles" text over a description, twice (the
// second read goes over the first's values and image), with image calls that make and free
// small stand-ins, and the texture walk.
#include <cstdint>
#include <string>

#include "source/core/services/VyParticleSystem.h"
#include "source/core/base/VyStringTable.h"

namespace {

struct Stand {
    int references = 0;
    int blendMode = 0;
};

Stand* stand(VyRenderable* image) {
    return reinterpret_cast<Stand*>(image);
}

const VyParticleImageCalls calls = {
    [](const char*, int, int, int, float, int) { return reinterpret_cast<VyRenderable*>(new Stand); },
    [](const char*) { return reinterpret_cast<VyRenderable*>(new Stand); },
    [](VyRenderable* image) { delete stand(image); },
    [](VyRenderable* image) { stand(image)->references++; },
    [](VyRenderable* image) { stand(image)->references--; },
    [](VyRenderable* image, int blendMode) { stand(image)->blendMode = blendMode; },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        setParticleImageCalls(&calls);
        return true;
    }();
    (void)started;
    std::string text(reinterpret_cast<const char*>(data), size);
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    {
        VyParticleSystem description;
        description.readText(text.c_str(), "data/particles/", nullptr);
        description.readText(text.c_str(), "data/particles/", nullptr);
        description.acquireTextures();
        description.releaseTextures();
        description.unload();
    }
    setStringTable(previous);
    return 0;
}
