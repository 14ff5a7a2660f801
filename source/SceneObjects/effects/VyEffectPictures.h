// The effects that draw the element themselves from pictures of their own making: the page
// turn (a book page turning from one picture to another as 270 vertical strips), the rope (a
// mass-spring chain with the element's picture drawn along it) and the brush (the shape of a
// brush element cut out of the element's picture on the CPU wherever the two overlap).
#pragma once

#include <cstdint>
#include <vector>

#include "source/SceneObjects/effects/VyEffect.h"
#include "source/core/base/EArray.h"
#include "source/core/base/ELiveObjects.h"
#include "source/core/base/EVector2.h"

class KGraphic;
class VyRenderable;

// ---- Page turn -------------------------------------------------------------------------------

constexpr int PAGE_STRIP_COUNT = 270;

// One strip of the page's profile: its angle (radians; 0 lies flat, pi is turned over), the
// shade |cos angle| it is drawn with, and its start and end points.
struct VyPageStrip {
    float angle = 0.0f;
    float shade = 0.0f;
    float startX = 0.0f;
    float endX = 0.0f;
    float startY = 0.0f;
    float endY = 0.0f;
};

// Turns a page over 270 ticks (or until every strip is turned): strips of the first page lift
// one after the other and show the second page once past upright. The direction flag clear
// mirrors the strips and the first page's picture. Draws the element; attached.
class VyEffectChangePage : public VyEffect {
public:
    VyEffectChangePage(ESceneElement* element, VyRenderable* firstPage, VyRenderable* secondPage, bool direction);
    ~VyEffectChangePage() override;
    void step() override;
    void draw(float alpha) override;
    // Pages that are pictures of the scene's elements go with it: the turn ends there.
    void forgetPicturesOf(VyScene* scene) override;

    VyRenderable* firstPage;
    VyRenderable* secondPage;
    float corners[8] = {};
    float firstRect[4] = {};
    float secondRect[4] = {};
    float firstWidth = 0.0f, firstHeight = 0.0f;
    float secondWidth = 0.0f, secondHeight = 0.0f;
    // Source width of one strip of each page.
    float firstStripWidth = 0.0f;
    float secondStripWidth = 0.0f;
    VyPageStrip strips[PAGE_STRIP_COUNT];
    bool direction;
    KGraphic* shading = nullptr;  // owned
    float smallestX = 0.0f;
    float largestX = 0.0f;
};

// ---- Rope ------------------------------------------------------------------------------------

struct VyRopeMass {
    float mass = 0.0f;
    bool fixed = false;
    float x = 0.0f, y = 0.0f;
    float vx = 0.0f, vy = 0.0f;
    float fx = 0.0f, fy = 0.0f;
    // An extra acceleration, added to each step's (stays 0).
    float ax = 0.0f, ay = 0.0f;
};

struct VyRopeSpring {
    int first = 0;
    int second = 0;
    float stiffness = 0.0f;
    float restLength = 0.0f;
    float friction = 0.0f;
};

// A chain of masses joined by damped springs under gravity and air friction, stepped by a fixed
// time step of 0.002 s.
class VyRopeSystem {
public:
    // n masses of `mass` at (x + i length / n, y); springs between neighbours.
    VyRopeSystem(int count, float mass, float x, float y, float length, float stiffness, float friction);
    // Forces from the springs, gravity and air friction; then the free masses move.
    void substep();

    std::vector<VyRopeMass> masses;
    std::vector<VyRopeSpring> springs;
    float gravityX = 0.0f;
    float gravityY = 9810.0f;
    float airFriction = 2.0f;
};

// A rope of `links` masses hanging from where the element is, endless: the links named by the
// element's custom properties "rope_control_01" .. "rope_control_99" are held at those
// elements; the element's picture is drawn along a Bezier curve through the links, as
// "pieces_count" (else 50) pieces, with rounded joints when asked. Draws the element; attached.
class VyEffectRope : public VyEffect {
public:
    VyEffectRope(ESceneElement* element, float length, int links, bool rounded);
    ~VyEffectRope() override;
    void step() override;
    void draw(float alpha) override;
    // Works out the drawn points: evenly along the Bezier curve whose control points are the
    // links as they are now.
    void tracePoints();

    float totalMass = 0.0f;
    float length = 0.0f;
    int links = 0;
    bool rounded = false;
    VyRopeSystem* system = nullptr;  // owned
    // The drawn points, worked out by every step.
    EArray<EVector2*> points{10};  // owned items
};

// ---- Brush -----------------------------------------------------------------------------------

// Cuts the brush element's picture out of the element's picture where the brush lies over it,
// on CPU copies of both pictures: the alpha of the overlapping element pixels falls by the
// brush pixel's alpha. The cut follows the brush and does not accumulate. Endless; draws the
// element; attached. Made only through create.
class VyEffectBrushCpu : public VyEffect {
public:
    // Null when either picture cannot be read back.
    static VyEffectBrushCpu* create(ESceneElement* element, ESceneElement* brush);
    // The same from pixels already read: the element's w1 x h1 and the brush's w2 x h2.
    static VyEffectBrushCpu* fromPixels(ESceneElement* element, ESceneElement* brush,
                                        std::vector<std::uint32_t> elementPixels, int w1, int h1,
                                        std::vector<std::uint32_t> brushPixels, int w2, int h2);
    ~VyEffectBrushCpu() override;
    void step() override;
    void draw(float alpha) override;

    // The cut worked out again from the element's pixels and the brush's current place.
    void cut();

    // Another element, which may end before the effect: the cut then stays as it is.
    ELiveRef<ESceneElement> brush;
    bool changed = false;
    float elementCorners[8] = {};
    float brushCorners[8] = {};
    KGraphic* working = nullptr;              // owned
    int elementWidth = 0, elementHeight = 0;  // w1 x h1
    int brushWidth = 0, brushHeight = 0;      // w2 x h2
    // Two slots of (element abs_x, abs_y, brush abs_x, abs_y, element w, h, brush w, h).
    float history[2][8] = {};
    std::uint8_t slot = 0;
    std::vector<std::uint32_t> elementPixels;
    std::vector<std::uint32_t> brushPixels;
    std::vector<std::uint32_t> workingPixels;
    // The brush column of each column of the last cut.
    std::vector<int> brushColumns;

private:
    VyEffectBrushCpu(ESceneElement* element, ESceneElement* brush);
    void record(int index);
};

// The pixels of a picture's current texture (an atlas entry or a picture file) read back into
// main memory; false when it has none or it cannot be read.
bool readElementPixels(VyRenderable* picture, int* width, int* height, std::vector<std::uint32_t>* pixels);
