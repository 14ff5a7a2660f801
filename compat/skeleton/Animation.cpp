// Our skeletal-animation runtime: curves, timelines and animations.
#include <algorithm>
#include <cmath>

#include "compat/skeleton/Skeleton.h"
#include "compat/skeleton/Timelines.h"

namespace skeleton {

namespace {

// An angle difference brought into [-180, 180].
float wrapDegrees(float degrees) {
    // The remainder keeps the sign of its input and stays inside (-360, 360), so one correction by
    // a full turn is enough: 350 becomes -10, and -540 becomes -180 and stays there.
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180)
        degrees -= 360;
    else if (degrees < -180)
        degrees += 360;
    return degrees;
}

// One coordinate of a cubic Bezier from 0 through controls a, b to 1, at parameter t.
float bezier(float a, float b, float t) {
    // The term for the start point is left out because that point is 0, and the end point 1 leaves
    // t cubed bare. With a = 1/3 and b = 2/3 the result is t itself.
    const float u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

// The derivative of bezier by t, which Curve::apply divides by in its Newton steps. It must be
// changed together with bezier.
float bezierSlope(float a, float b, float t) {
    const float u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

}  // namespace

// Turns the share of time passed between two keys into the share of the value change. A stepped
// curve answers 0, so the earlier key's value holds until keyAt moves on to the next key.
float Curve::apply(float percent) const {
    switch (kind) {
    case Linear: return percent;
    case Stepped: return 0;
    case Bezier: break;
    }
    // Find the curve parameter whose x is `percent` (x rises monotonically because the reader
    // keeps cx1 and cx2 within 0..1), then take y there. Newton's method converges in a few
    // steps on these curves; bisection takes over where the slope flattens.
    float t = percent;
    // A curve with cx1 = 1/3 and cx2 = 2/3 has x equal to t, so the first guess already matches
    // and y is returned at once.
    for (int i = 0; i < 6; ++i) {
        const float error = bezier(cx1, cx2, t) - percent;
        if (std::fabs(error) < 1e-6f)
            return bezier(cy1, cy2, t);
        const float slope = bezierSlope(cx1, cx2, t);
        // Dividing by a slope near zero would throw t far away, so the search goes over to
        // bisection instead.
        if (std::fabs(slope) < 1e-4f)
            break;
        t -= error / slope;
        // Outside 0..1 the cubic may have other solutions that do not belong to the curve.
        if (t < 0 || t > 1)
            break;
    }
    // x is 0 at t = 0 and 1 at t = 1, so this range encloses the solution. The Newton result is
    // dropped and the first probe is `percent` again, with midpoints after it.
    float low = 0, high = 1;
    t = percent;
    for (int i = 0; i < 30; ++i) {
        const float x = bezier(cx1, cx2, t);
        if (std::fabs(x - percent) < 1e-6f)
            break;
        (x < percent ? low : high) = t;
        t = (low + high) / 2;
    }
    return bezier(cy1, cy2, t);
}

// Needs ascending times. With keys at 0, 0.5 and 1, a time of 0.7 gives key 1 and a time of 2
// gives key 2. Of keys with equal times the last one wins. An empty list also gives 0, so callers
// check for that before they index.
std::size_t KeyedTimeline::keyAt(float time) const {
    // upper_bound: the first key after `time`; the one before it is at or before `time`.
    const auto after = std::upper_bound(times.begin(), times.end(), time);
    return after == times.begin() ? 0 : static_cast<std::size_t>(after - times.begin()) - 1;
}

// Needs a key after `key`, which is why callers test key + 1 first. Two keys at the same time
// count as fully passed, which avoids a division by zero.
float CurveTimeline::shareAfter(std::size_t key, float time) const {
    const float span = times[key + 1] - times[key];
    float percent = span > 0 ? (time - times[key]) / span : 1;
    percent = std::clamp(percent, 0.0f, 1.0f);
    return curves[key].apply(percent);
}

// Keyed angles are offsets from the bone's setup rotation. Before the first key the bone is left
// as it is, and after the last key that key's angle holds.
void RotateTimeline::apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
    if (times.empty() || time < times.front())
        return;
    Bone& target = skeleton.bones()[static_cast<std::size_t>(bone)];
    const std::size_t key = keyAt(time);
    // Interpolation takes the shorter way round: from 170 to -170 the wrapped difference is 20, so
    // halfway gives 180 and not 0.
    float angle = angles[key];
    if (key + 1 < times.size())
        angle += wrapDegrees(angles[key + 1] - angle) * shareAfter(key, time);
    // The blend also turns the shorter way, from the bone's present rotation. At alpha 1 it lands
    // on setup plus angle, give or take whole turns.
    target.rotation += wrapDegrees(target.setupRotation() + angle - target.rotation) * alpha;
}

// Serves both translation and scale. `values` holds x and y in turn, so key k sits at 2k and 2k +
// 1.
void TranslateTimeline::apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
    if (times.empty() || time < times.front())
        return;
    Bone& target = skeleton.bones()[static_cast<std::size_t>(bone)];
    const std::size_t key = keyAt(time);
    float x = values[key * 2], y = values[key * 2 + 1];
    if (key + 1 < times.size()) {
        const float share = shareAfter(key, time);
        x += (values[key * 2 + 2] - x) * share;
        y += (values[key * 2 + 3] - y) * share;
    }
    // Keyed scales multiply the setup scale, while keyed positions are added to the setup
    // position. At alpha 1, a setup scale of 2 keyed 1.5 gives 3, and a setup x of 10 keyed 5
    // gives 15.
    const BoneData& setup = target.data();
    if (scale) {
        target.scaleX += (setup.scaleX * x - target.scaleX) * alpha;
        target.scaleY += (setup.scaleY * y - target.scaleY) * alpha;
    } else {
        target.x += (setup.x + x - target.x) * alpha;
        target.y += (setup.y + y - target.y) * alpha;
    }
}

// Keyed colors replace the slot's color outright; the setup color plays no part here.
void ColorTimeline::apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
    if (times.empty() || time < times.front())
        return;
    Slot& target = skeleton.slots()[static_cast<std::size_t>(slot)];
    const std::size_t key = keyAt(time);
    Color color = colors[key];
    if (key + 1 < times.size()) {
        const float share = shareAfter(key, time);
        const Color& next = colors[key + 1];
        color.r += (next.r - color.r) * share;
        color.g += (next.g - color.g) * share;
        color.b += (next.b - color.b) * share;
        color.a += (next.a - color.a) * share;
    }
    // At full strength the color is copied, so no rounding from the blend remains.
    if (alpha < 1) {
        target.color.r += (color.r - target.color.r) * alpha;
        target.color.g += (color.g - target.color.g) * alpha;
        target.color.b += (color.b - target.color.b) * alpha;
        target.color.a += (color.a - target.color.a) * alpha;
    } else {
        target.color = color;
    }
}

// Names cannot be blended, so alpha is ignored and the switch happens at once, even at the start
// of a fade. An empty name empties the slot.
void AttachmentTimeline::apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float) const {
    if (times.empty() || time < times.front())
        return;
    Slot& target = skeleton.slots()[static_cast<std::size_t>(slot)];
    const std::string& name = names[keyAt(time)];
    const Attachment* attachment = name.empty() ? nullptr : skeleton.getAttachment(slot, name);
    // Setting the same attachment again would restart its clock and drop its deform.
    if (attachment != target.attachment())
        target.setAttachment(attachment);
}

// Collects the keys passed since the last apply. Without an event list nothing is reported, which
// is how AnimationState::apply keeps an entry that is being mixed out silent. The pointers handed
// out refer to `keyed` in this timeline.
void EventTimeline::apply(Skeleton&, float lastTime, float time, std::vector<const Event*>* events, float) const {
    if (!events || times.empty())
        return;
    // The open start and closed end let consecutive calls join up, so a key that falls exactly on
    // a tick is reported by one call and not by the next.
    auto fire = [&](float after, float upTo) {
        // Keys in (after, upTo].
        auto key = std::upper_bound(times.begin(), times.end(), after);
        for (; key != times.end() && *key <= upTo; ++key)
            events->push_back(&keyed[static_cast<std::size_t>(key - times.begin())]);
    };
    // With keys at 0 and 1 on a one-second loop, going from 0.9 to 0.1 reports the key at 1 and
    // then the key at 0. Setting the last time to -1 is what lets the key at 0 through.
    if (lastTime > time) {
        // The animation looped: the rest of the last pass, then the new pass from its start.
        fire(lastTime, times.back());
        lastTime = -1;
    }
    fire(lastTime, time);
}

// An entry of `order` is the index of the slot drawn at that position, and an empty order restores
// the slots' own sequence. The stored pointers lead into the skeleton's slot vector, so that
// vector must not reallocate while they are in use.
void DrawOrderTimeline::apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float) const {
    if (times.empty() || time < times.front())
        return;
    const std::vector<int>& order = orders[keyAt(time)];
    std::vector<Slot*>& drawOrder = skeleton.drawOrder();
    std::vector<Slot>& slots = skeleton.slots();
    if (order.empty()) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            drawOrder[i] = &slots[i];
    } else {
        for (std::size_t i = 0; i < order.size(); ++i)
            drawOrder[i] = &slots[static_cast<std::size_t>(order[i])];
    }
}

// Works only while the slot shows the attachment these vertices were keyed for. An attachment
// timeline that runs earlier in the same animation therefore decides whether this one has any
// effect.
void DeformTimeline::apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
    if (times.empty() || time < times.front())
        return;
    Slot& target = skeleton.slots()[static_cast<std::size_t>(slot)];
    if (target.attachment() != attachment)
        return;
    const std::size_t key = keyAt(time);
    const std::vector<float>& from = vertices[key];
    std::vector<float>& out = target.attachmentVertices;
    // The zeros only set the size. Forcing alpha to 1 keeps them from being blended into the
    // shape.
    if (out.size() != from.size()) {
        // Nothing to blend from yet.
        out.assign(from.size(), 0.0f);
        alpha = 1;
    }
    const std::size_t count = from.size();
    if (key + 1 < times.size()) {
        const float share = shareAfter(key, time);
        // Both keys must hold the same number of vertices, because `count` comes from the first.
        const std::vector<float>& to = vertices[key + 1];
        for (std::size_t i = 0; i < count; ++i) {
            const float value = from[i] + (to[i] - from[i]) * share;
            out[i] = alpha < 1 ? out[i] + (value - out[i]) * alpha : value;
        }
    } else {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = alpha < 1 ? out[i] + (from[i] - out[i]) * alpha : from[i];
    }
}

void Animation::apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<const Event*>* events,
                      float alpha) const {
    // With a duration of 2, times 3.9 and 4.5 become 1.9 and 0.5. The last time is then the larger
    // one, which EventTimeline reads as a loop. A zero duration is left out because fmod by zero
    // gives no number.
    if (loop && duration_ > 0) {
        time = std::fmod(time, duration_);
        // A negative last time means "before the start": keys at 0 still fire.
        if (lastTime > 0)
            lastTime = std::fmod(lastTime, duration_);
    }
    // The timelines run in stored order, and later ones see what earlier ones have set.
    for (const auto& timeline : timelines_)
        timeline->apply(skeleton, lastTime, time, events, alpha);
}

}  // namespace skeleton
