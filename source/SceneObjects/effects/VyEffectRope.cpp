// The rope: a chain of point masses and damped springs hanging from the element's place, some
// links held at control elements, drawn as the element's picture stretched along a Bezier
// curve through the links.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "source/SceneObjects/effects/VyEffectPictures.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyServices.h"
#include "source/core/base/EValueNumbers.h"
#include "source/core/base/EMath.h"

namespace {

constexpr float MASS_PER_LINK = 0.5f;
constexpr float STIFFNESS = 50000.0f;
constexpr float SPRING_FRICTION = 0.02f;
constexpr float TIME_STEP = 0.002f;
constexpr float SPEED_LIMIT = 5000.0f;
constexpr int SETTLING_SUBSTEPS = 10000;
constexpr int SUBSTEPS_PER_TICK = 5;
constexpr int DEFAULT_PIECES = 50;
// Links that the two-digit control names can reach.
constexpr int NAMED_LINK_LIMIT = 99;
constexpr float QUARTER_TURN = 1.57f;
constexpr float FULL_TURN = 6.283185f;
constexpr int WEDGES = 6;
// A curve weight below this share of the largest changes no drawn point.
constexpr double NEGLIGIBLE_WEIGHT = 1e-12;

}  // namespace

// ---- The mass-spring system ------------------------------------------------------------------

VyRopeSystem::VyRopeSystem(int count, float mass, float x, float y, float length, float stiffness, float friction) {
    masses.resize(std::size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        VyRopeMass& m = masses[std::size_t(i)];
        m.mass = mass;
        m.x = x + float(i) * length / float(count);
        m.y = y;
    }
    for (int i = 0; i + 1 < count; ++i)
        springs.push_back({i, i + 1, stiffness, length / float(count), friction});
}

void VyRopeSystem::substep() {
    for (VyRopeMass& m : masses)
        m.fx = m.fy = 0.0f;
    for (const VyRopeSpring& spring : springs) {
        VyRopeMass& a = masses[std::size_t(spring.first)];
        VyRopeMass& b = masses[std::size_t(spring.second)];
        const float dx = a.x - b.x, dy = a.y - b.y;
        const float l = std::sqrt(dx * dx + dy * dy);
        if (l == 0.0f)
            continue;
        const float pull = -(l - spring.restLength) * spring.stiffness / l;
        const float fx = dx * pull - (a.vx - b.vx) * spring.friction;
        const float fy = dy * pull - (a.vy - b.vy) * spring.friction;
        a.fx += fx, a.fy += fy;
        b.fx -= fx, b.fy -= fy;
    }
    for (VyRopeMass& m : masses) {
        m.fx += gravityX * m.mass - airFriction * m.vx;
        m.fy += gravityY * m.mass - airFriction * m.vy;
    }
    for (VyRopeMass& m : masses) {
        if (m.fixed) {
            m.vx = m.vy = 0.0f;
            continue;
        }
        m.vx += (m.fx / m.mass + m.ax) * TIME_STEP;
        m.vy += (m.fy / m.mass + m.ay) * TIME_STEP;
        m.x += m.vx * TIME_STEP;
        m.y += m.vy * TIME_STEP;
    }
}

// ---- The effect ------------------------------------------------------------------------------

VyEffectRope::VyEffectRope(ESceneElement* target, float ropeLength, int linkCount, bool roundedJoints)
    : VyEffect(target, EFFECT_ROPE), length(ropeLength), links(linkCount), rounded(roundedJoints) {
    duration = EFFECT_ENDLESS;
    drawsElement = true;
    totalMass = float(links) * MASS_PER_LINK;
    const float x = element ? numberOf(element->xValue) : 0.0f;
    const float y = element ? numberOf(element->yValue) : 0.0f;
    system = new VyRopeSystem(links, totalMass / float(links), x, y, length, STIFFNESS, SPRING_FRICTION);
    int pieces = DEFAULT_PIECES;
    if (ENamedValue* count = element ? element->findCustomProperty("pieces_count", false) : nullptr) {
        if (count->value.type == vtNumber) {
            const double whole = std::trunc(double(count->value.payload.number));
            pieces = whole >= double(links) ? truncateToInt(whole, links, 100000) : links;
        }
    }
    points.reserve(pieces);
    for (int k = 0; k < pieces; ++k)
        points.append(new EVector2{});
    becomeDrawer();
}

VyEffectRope::~VyEffectRope() {
    points.deleteAll();
    delete system;
}

void VyEffectRope::step() {
    if (!element || !system)
        return;
    // Held links: "rope_control_01" holds the first.
    const int named = std::min(links, NAMED_LINK_LIMIT);
    for (int i = 1; i <= named; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "rope_control_%02d", i);
        ENamedValue* control = element->findCustomProperty(key, false);
        if (!control || control->value.type != vtElement || !control->value.payload.pointer ||
            control->value.forgetEndedObject())
            continue;
        const auto* holder = static_cast<const ESceneElement*>(control->value.payload.pointer);
        VyRopeMass& mass = system->masses[std::size_t(i - 1)];
        mass.fixed = true;
        mass.x = numberOf(holder->transform.absX);
        mass.y = numberOf(holder->transform.absY);
    }
    for (VyRopeMass& mass : system->masses) {
        const float speed = std::sqrt(mass.vx * mass.vx + mass.vy * mass.vy);
        if (speed > SPEED_LIMIT) {
            mass.vx = mass.vx * SPEED_LIMIT / (speed + 0.00000001f);
            mass.vy = mass.vy * SPEED_LIMIT / (speed + 0.00000001f);
        }
    }
    if (tickCount == 0)
        for (int i = 0; i < SETTLING_SUBSTEPS; ++i)
            system->substep();
    VyEffect::step();
    for (int i = 0; i < SUBSTEPS_PER_TICK; ++i)
        system->substep();
    tracePoints();
}

void VyEffectRope::tracePoints() {
    if (!system)
        return;
    const std::vector<VyRopeMass>& links = system->masses;
    const int m = points.count();
    if (links.empty()) {
        for (int k = 0; k < m; ++k)
            *points[k] = EVector2{};
        return;
    }
    // A point of the curve is the links weighed by the Bernstein weights of its parameter t,
    // C(d, i) t^i (1 - t)^(d - i) for degree d. They are worked out from the largest, at
    // i = floor((d + 1) t), outwards by their ratios, and divided by their sum, so that none
    // overflows or vanishes however many links; away from the largest they fall off within a
    // few times sqrt(d t (1 - t)), where the walk stops. A de Casteljau pass per point would
    // cost d^2 / 2 steps: a rope of a thousand links at a hundred thousand points would take
    // minutes a tick.
    const int d = int(links.size()) - 1;
    for (int k = 0; k < m; ++k) {
        const double t = m > 1 ? double(k) / double(m - 1) : 0.0;
        const int largest = std::min(d, int((d + 1) * t));
        double x = links[std::size_t(largest)].x, y = links[std::size_t(largest)].y, sum = 1.0;
        double w = 1.0;
        for (int i = largest; i < d && w > NEGLIGIBLE_WEIGHT; ++i) {
            w *= double(d - i) / double(i + 1) * t / (1.0 - t);
            x += w * links[std::size_t(i + 1)].x, y += w * links[std::size_t(i + 1)].y, sum += w;
        }
        w = 1.0;
        for (int i = largest; i > 0 && w > NEGLIGIBLE_WEIGHT; --i) {
            w *= double(i) / double(d - i + 1) * (1.0 - t) / t;
            x += w * links[std::size_t(i - 1)].x, y += w * links[std::size_t(i - 1)].y, sum += w;
        }
        points[k]->x = float(x / sum);
        points[k]->y = float(y / sum);
    }
}

void VyEffectRope::draw(float alpha) {
    if (!element || !element->picture)
        return;
    const bool clipped = beginClip(nullptr);
    const float a = numberOf(element->alphaValue) * alpha;
    float whole[4];
    element->picture->frameRect(roundToInt(element->frameTime), &whole[0], &whole[1], &whole[2], &whole[3]);
    whole[0] += 1.0f, whole[1] += 1.0f, whole[2] -= 1.0f, whole[3] -= 1.0f;
    const float middle = (whole[0] + whole[2]) / 2;
    const float leftHalf[4] = {whole[0], whole[1], middle, whole[3]};
    const float rightHalf[4] = {middle, whole[1], whole[2], whole[3]};
    const float half = element->transform.width.type == vtNumber ? element->transform.width.payload.number / 2 : 0.0f;
    float previous = 0.0f;
    for (int h = 1; h < points.count(); ++h) {
        const EVector2 p = *points[h - 1], q = *points[h];
        const float o = std::atan2(q.y - p.y, q.x - p.x);
        const float ex = std::cos(o + QUARTER_TURN) * half, ey = std::sin(o + QUARTER_TURN) * half;
        const float quad[8] = {p.x + ex, p.y + ey, p.x - ex, p.y - ey, q.x - ex, q.y - ey, q.x + ex, q.y + ey};
        element->drawQuad(element->picture, a, quad, whole);
        if (rounded && h > 1) {
            float bend = previous - o;
            if (bend < 0.0f)
                bend += FULL_TURN;
            // The outside of the bend is filled with wedges around the joint: on the side of
            // +e for a bend below half a turn (from the left half of the picture), else on the
            // other side (from the right half).
            const bool outside = bend > 0.0f && bend < PI_FLOAT;
            if (outside || bend != 0.0f) {
                const float span = outside ? bend : FULL_TURN - bend;
                const float from = outside ? o + QUARTER_TURN : previous - QUARTER_TURN;
                const float* rect = outside ? leftHalf : rightHalf;
                for (int w = 0; w < WEDGES; ++w) {
                    const float a1 = from + span * float(w) / WEDGES, a2 = from + span * float(w + 1) / WEDGES;
                    const float wedge[8] = {p.x,
                                            p.y,
                                            p.x + std::cos(a1) * half,
                                            p.y + std::sin(a1) * half,
                                            p.x + std::cos(a2) * half,
                                            p.y + std::sin(a2) * half,
                                            p.x,
                                            p.y};
                    element->drawQuad(element->picture, a, wedge, rect);
                }
            }
        }
        previous = o;
    }
    endSpriteBatch();
    if (clipped)
        endClip();
}
