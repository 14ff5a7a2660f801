// Whether a point lies on an element: the camera mapping, the turned rectangle, convex hit
// polygons and the one-bit ".hit" mask.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyHitMask.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneSettings.h"
#include "source/core/base/EMath.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyFileData.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// Builds the number from its lowest byte up, so the result does not depend on the machine's byte
// order or on alignment. The caller must have four bytes ready: 40 01 00 00 (hex) gives 320. Each
// byte is widened to unsigned first, because shifting a high last byte by 24 would overflow a
// signed int.
std::int32_t readInt32(const unsigned char* bytes) {
    std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                          (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(value);
}

}  // namespace

// --- The ".hit" file ---

bool readHitMask(const unsigned char* data, std::size_t size, VyHitMask* mask, const char** error) {
    *mask = VyHitMask{};
    // Stays null as long as nothing is wrong, so it serves both as the message and as the result.
    const char* problem = nullptr;
    if (!data || size < 8) {
        problem = "shorter than its header";
    } else {
        std::int32_t width = readInt32(data);
        std::int32_t height = readInt32(data + 4);
        if (width < 0 || height < 0) {
            problem = "negative size";
        } else {
            // Files hold at least the bits that exist (rounded up to whole bytes); the reader
            // keeps one spare byte beyond width x height / 8, zero when the file lacks it.
            std::int64_t pixels = static_cast<std::int64_t>(width) * height;
            // In 64 bits, since the product of two 32-bit sizes can overflow an int. For 10 x 3,
            // 30 pixels need 4 bytes and 4 are kept; for 16 x 1, 2 are needed and 3 kept.
            std::int64_t needed = (pixels + 7) / 8;
            std::int64_t kept = pixels / 8 + 1;
            std::int64_t available = static_cast<std::int64_t>(size) - 8;
            if (needed > available) {
                problem = "bits beyond the end of the file";
            } else {
                // Zeroed, so a spare byte the file lacks reads as "not hit". On success the block
                // belongs to the caller and must go back through std::free.
                mask->bits = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(kept), 1));
                if (!mask->bits) {
                    problem = "too large";
                } else {
                    std::memcpy(mask->bits, data + 8, static_cast<std::size_t>(std::min(kept, available)));
                    // The size is set only together with the bits; a mask that failed to read
                    // stays as it was reset above.
                    mask->width = width;
                    mask->height = height;
                }
            }
        }
    }
    if (error)
        *error = problem;
    return problem == nullptr;
}

// Can be called repeatedly, since the pointer is cleared after the free. Without bits,
// containsPoint lets the whole rectangle count as hit.
void ESceneElement::freeHitMask() {
    std::free(hitMaskBits);
    hitMaskBits = nullptr;
    hitMaskWidth = 0;
    hitMaskHeight = 0;
}

// Drops the old mask before anything can fail, so every early return leaves the element without a
// mask instead of with the previous picture's.
void ESceneElement::loadHitMaskFile(const char* pictureName) {
    freeHitMask();
    if (!pictureName)
        return;
    std::string path = pictureName;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return;
    // Everything from the last dot on is replaced: "door.png" looks for "door.hit".
    path.replace(dot, std::string::npos, ".hit");
    VyFileData fileData;
    // A missing file is no error and is not logged; the element just has no mask.
    if (!fileData.load(path.c_str()))
        return;
    VyHitMask mask;
    const char* error = nullptr;
    if (readHitMask(fileData.data, static_cast<std::size_t>(fileData.size), &mask, &error)) {
        // The element takes over the allocated block here, and freeHitMask gives it back later.
        hitMaskBits = mask.bits;
        hitMaskWidth = mask.width;
        hitMaskHeight = mask.height;
    } else {
        logMessage("Hit mask %s is damaged (%s); the element has no mask", path.c_str(), error);
    }
    fileData.release();
}

// --- Polygons ---

void ESceneElement::orderHitPolygons() {
    // Sorts each polygon's points by their angle around their mean, because containsPoint needs
    // neighbouring points joined by edges and one fixed turning direction. Polygons of fewer than
    // four points keep their given order.
    for (int i = 0; i < hotspotCount; i++) {
        ESceneElementHotspot& polygon = hotspots[i];
        const int n = polygon.count;
        if (!polygon.points || n < 4)
            continue;
        float* p = polygon.points;
        float meanX = 0.0f;
        float meanY = 0.0f;
        for (int j = 0; j < n; j++) {
            meanX += p[2 * j];
            meanY += p[2 * j + 1];
        }
        meanX /= static_cast<float>(n);
        meanY /= static_cast<float>(n);
        std::vector<float> angles(static_cast<size_t>(n));
        for (int j = 0; j < n; j++) {
            float dx = p[2 * j] - meanX;
            float dy = p[2 * j + 1] - meanY;
            float length = std::sqrt(dx * dx + dy * dy);
            // A point exactly on the mean has no direction and gets 0. The clamp keeps rounding
            // from pushing the ratio past 1, where acos gives no number.
            float degrees = length > 0.0f ? std::acos(std::clamp(dx / length, -1.0f, 1.0f)) * 57.2957795f : 0.0f;
            // acos covers only 0 to 180, so points below the mean (y grows downwards) take the
            // other half. Around a mean of (50, 50), (80, 50) gets 0, (50, 20) gets 90 and (50,
            // 80) gets 270.
            if (p[2 * j + 1] > meanY)
                degrees = 360.0f - degrees;
            angles[static_cast<size_t>(j)] = degrees;
        }
        // Selection sort in place: an angle and both coordinates of its point must move together,
        // or later comparisons would use another point's angle.
        for (int j = 0; j < n; j++) {
            int smallest = j;
            for (int k = j + 1; k < n; k++) {
                if (angles[static_cast<size_t>(k)] < angles[static_cast<size_t>(smallest)])
                    smallest = k;
            }
            if (smallest != j) {
                std::swap(angles[static_cast<size_t>(j)], angles[static_cast<size_t>(smallest)]);
                std::swap(p[2 * j], p[2 * smallest]);
                std::swap(p[2 * j + 1], p[2 * smallest + 1]);
            }
        }
    }
}

// --- Hit test ---

bool ESceneElement::hitTest(float x, float y, float* outX, float* outY, const VyHitView* view) {
    // 1. In a panning zoom zone, only elements over the background can be clicked.
    if (scene && scene->isZoomZone && scene->panning) {
        EInternedString backgroundName = findInternedString("BACKGROUND");
        ESceneElement* background = backgroundName ? scene->findElement(backgroundName) : nullptr;
        // The background itself skips this check, which also ends the recursion after one level.
        if (background && background != this) {
            ENamedValue* forceClick = findCustomProperty("force_click", true);
            // What is tested against the background is the element's own cx and cy, not the
            // clicked point. A refusal here returns before outX and outY are written.
            if (!(forceClick && isNumberOne(forceClick->value)) &&
                !background->hitTest(numberOf(cxValue), numberOf(cyValue), nullptr, nullptr, view))
                return false;
        }
    }
    // 2. Screen to scene.
    const float cX = screenHalfWidth;
    const float cY = screenHalfHeight;
    const float oX = screenOffsetX;
    const float oY = screenOffsetY;
    float sceneX = x;
    float sceneY = y;
    if (!view || !view->viewFlag) {
        VyHitView plain;
        const VyHitView& v = view ? *view : plain;
        // Takes offset and pan off relative to the screen centre, turns, divides by the zoom and
        // adds the centre back. With centre 400, zoom 2 and no turn, offset or pan, x = 600 gives
        // 200 / 2 + 400 = 500.
        float dx = x - cX - oX - v.panX;
        float dy = y - cY - oY - v.panY;
        unsigned short index = sinCosIndex(v.angle);
        float s = sinTable[index];
        float c = cosTable[index];
        sceneX = (dx * c - dy * s) / v.zoomX + cX;
        sceneY = (dy * c + dx * s) / v.zoomY + cY;
    } else if (isNumberOne(ignoreCameraValue)) {
        // Camera-free elements take the point as it is.
    } else if (view->cameraElement && view->cameraElement->visible) {
        const ESceneElement* camera = view->cameraElement;
        // The camera element's scale multiplies screen distances: at scale 0.5, with no turn or
        // offset, a point 200 right of the screen centre lands 100 right of the camera's cx.
        float k = numberOf(camera->transform.scaleX);
        float m = numberOf(camera->transform.scaleY);
        unsigned short index = sinCosIndex(-numberOf(camera->angleValue));
        float s = sinTable[index];
        float c = cosTable[index];
        float X = numberOf(camera->cxValue) - k * oX + (x - cX) * k - cX;
        float Y = numberOf(camera->cyValue) - m * oY + (y - cY) * k - cY;
        sceneX = X * c + Y * s + cX;
        sceneY = Y * c - X * s + cY;
    } else {
        float z = view->zoom;
        sceneX = (view->viewX - cX) / z + cX + (x - cX) / z - oX / z;
        sceneY = (view->viewY - cY) / z + cY + (y - cY) / z - oY / z;
    }
    // 3.
    return containsPoint(sceneX, sceneY, outX, outY);
}

bool ESceneElement::hitTestPointer(float x, float y, float* outX, float* outY) {
    // Declared here so that a view placed in it lives until hitTest returns.
    VyHitView storage;
    return hitTest(x, y, outX, outY, sceneHitView(scene, &storage));
}

bool ESceneElement::containsPoint(float px, float py, float* outX, float* outY) const {
    const float absX = numberOf(transform.absX);
    const float absY = numberOf(transform.absY);
    unsigned short index = sinCosIndex(-numberOf(transform.angle));
    const float s = sinTable[index];
    const float c = cosTable[index];
    const float W = std::fabs(numberOf(transform.width));
    const float H = std::fabs(numberOf(transform.height));
    // The offset from the element's position, turned back by its angle. Hit polygons are stored in
    // these coordinates; u and v below count from the box's corner instead. With pivot 0.5, width
    // 100 and lx = 30, u is 80.
    const float lx = s * (py - absY) + c * (px - absX);
    const float ly = c * (py - absY) - s * (px - absX);
    const float u = numberOf(transform.pivotX) * W + lx;
    const float v = numberOf(transform.pivotY) * H + ly;
    if (outX)
        *outX = u;
    if (outY)
        *outY = v;

    // Convex polygons; a point on an edge is inside.
    bool polygonCounted = false;
    for (int i = 0; i < hotspotCount; i++) {
        const ESceneElementHotspot& polygon = hotspots[i];
        if (!polygon.points || polygon.count <= 2)
            continue;
        polygonCounted = true;
        bool inside = true;
        for (int j = 0; j < polygon.count && inside; j++) {
            int next = j + 1 < polygon.count ? j + 1 : 0;
            float x0 = polygon.points[2 * j];
            float y0 = polygon.points[2 * j + 1];
            float x1 = polygon.points[2 * next];
            float y1 = polygon.points[2 * next + 1];
            // Not "below zero": a point that is no number is outside every edge.
            if (!((y1 - y0) * (lx - x0) - (ly - y0) * (x1 - x0) >= 0.0f))
                inside = false;
        }
        if (inside)
            return true;
    }
    // Once one usable polygon exists, the polygons alone decide, and neither rectangle nor mask is
    // asked.
    if (polygonCounted)
        return false;

    // The rectangle, then the mask.
    if (!(u >= 0.0f && u < W && v >= 0.0f && v < H))
        return false;
    if (!hitMaskBits)
        return true;
    // Wide: a mask as wide as a file can say puts the column near the right edge beyond an int.
    const auto row = static_cast<std::int64_t>(static_cast<float>(hitMaskHeight) / H * v);
    // Scales from element size to mask size: a 64-wide mask on a 128-wide element puts u = 100 in
    // column 50. W and H cannot be zero here, since the rectangle test has passed.
    const auto column = static_cast<std::int64_t>(static_cast<float>(hitMaskWidth) / W * u);
    // Rows follow each other without padding: at width 10, row 2 and column 3 give bit 23.
    const std::int64_t bit = static_cast<std::int64_t>(hitMaskWidth) * row + column;
    // Catches float rounding at the far edge, and a mask with zero width or height, for which any
    // bit is out of range.
    if (bit >= static_cast<std::int64_t>(hitMaskWidth) * hitMaskHeight) {
        char message[ELEMENT_KEY_LENGTH * 2 + 64];
        std::snprintf(message, sizeof(message), "Internal error: hit mask of element %s in scene %s read out of range",
                      name ? name : "", scene && scene->fullName ? scene->fullName : "");
        reportEngineMessage(message);
        return false;
    }
    // The highest bit of a byte is its leftmost pixel: bit 23 is the lowest bit of byte 2.
    return (hitMaskBits[bit / 8] >> (7 - bit % 8)) & 1;
}
