// ".hit" masks: the input read as a mask file; a mask that reads is put on an element and
// hit-tested across and around the element's rectangle, so every bit index the test can form
// is read.
#include <cstdint>
#include <cstdlib>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyHitMask.h"
#include "source/core/base/EMath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        buildSinCosTables();
        return true;
    }();
    (void)started;
    VyHitMask mask;
    if (!readHitMask(data, size, &mask, nullptr))
        return 0;
    ESceneElement element;
    element.hitMaskBits = mask.bits;
    element.hitMaskWidth = mask.width;
    element.hitMaskHeight = mask.height;
    element.baseWidth = 37.0f;
    element.baseHeight = 23.0f;
    element.xValue.setNumber(100.0f);
    element.yValue.setNumber(100.0f);
    element.sxValue.setNumber(1.0f);
    element.syValue.setNumber(1.0f);
    element.updateTransform();
    for (float y = 80.0f; y <= 120.0f; y += 0.75f) {
        for (float x = 75.0f; x <= 125.0f; x += 0.75f)
            element.containsPoint(x, y);
    }
    // The element frees the bits.
    return 0;
}
