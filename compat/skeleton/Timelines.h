// Our skeletal-animation runtime: the timeline kinds an animation is made of.
//
// Every timeline holds its key times in ascending order (the reader refuses any other order)
// and, for the kinds that interpolate, one curve per key saying how the value moves from
// that key to the next. Before its first key a timeline changes nothing; after its last key
// it holds the last key's value.
#pragma once

#include <vector>

#include "compat/skeleton/SkeletonData.h"

namespace skeleton {

class KeyedTimeline : public Timeline {
public:
    std::vector<float> times;
    float duration() const override { return times.empty() ? 0 : times.back(); }

protected:
    // The index of the last key at or before `time` (times must not be empty and time must
    // not be before the first key).
    std::size_t keyAt(float time) const;
};

class CurveTimeline : public KeyedTimeline {
public:
    std::vector<Curve> curves;  // one per key: the way to the next key

protected:
    // The eased share of the way from key `key` to the next one at `time`.
    float shareAfter(std::size_t key, float time) const;
};

// Bone rotation in degrees, relative to the setup rotation; the shorter way round.
class RotateTimeline : public CurveTimeline {
public:
    int bone = 0;
    std::vector<float> angles;
    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
               float alpha) const override;
};

// Bone position added to the setup position (translate), or scale multiplying the setup
// scale (scale). Two values (x, y) per key.
class TranslateTimeline : public CurveTimeline {
public:
    int bone = 0;
    bool scale = false;
    std::vector<float> values;  // x, y per key
    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
               float alpha) const override;
};

class ColorTimeline : public CurveTimeline {
public:
    int slot = 0;
    std::vector<Color> colors;
    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
               float alpha) const override;
};

// The slot's attachment by name (empty: none); stepped, never blended.
class AttachmentTimeline : public KeyedTimeline {
public:
    int slot = 0;
    std::vector<std::string> names;
    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
               float alpha) const override;
};

class EventTimeline : public KeyedTimeline {
public:
    std::vector<Event> keyed;
    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
               float alpha) const override;
};

// Per key, the slot index drawn at each position; an empty order is the setup order.
class DrawOrderTimeline : public KeyedTimeline {
public:
    std::vector<std::vector<int>> orders;
    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
               float alpha) const override;
};

// Mesh deform: per key, a mesh's vertices (plain mesh) or per-influence offsets (skinned
// mesh), applied while the slot shows that attachment.
class DeformTimeline : public CurveTimeline {
public:
    int slot = 0;
    const Attachment* attachment = nullptr;
    std::vector<std::vector<float>> vertices;
    void apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
               float alpha) const override;
};

}  // namespace skeleton
