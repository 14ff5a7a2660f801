// ".hit" masks: the input read as a mask file; a mask that reads is put on an element and
// hit-tested across and around the element's rectangle, so every bit index the test can form
// is read, with the element placed as scenes place it: plain, turned, stretched, mirrored,
// squeezed to nothing and scaled past any size.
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
    struct Placement {
        float angle, sx, sy;
    };
    for (const Placement& p : {Placement{0, 1, 1}, Placement{33, 2, 0.5f}, Placement{-90, -1, 1}, Placement{180, 1, -3},
                               Placement{0, 0, 1}, Placement{45, 1e30f, 1e-30f}}) {
        element.angleValue.setNumber(p.angle);
        element.sxValue.setNumber(p.sx);
        element.syValue.setNumber(p.sy);
        element.updateTransform();
        for (float y = 80.0f; y <= 120.0f; y += 1.5f) {
            for (float x = 75.0f; x <= 125.0f; x += 1.5f)
                element.containsPoint(x, y);
        }
    }
    // The element frees the bits.
    return 0;
}
