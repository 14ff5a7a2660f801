// Our skeletal-animation runtime: the animation state that plays animations on a skeleton.
//
// The state holds one playing entry per track index. Setting a new animation on a track
// replaces the entry there; when the mix table gives a duration for the pair, the old entry
// keeps posing the skeleton and the new one fades in over that many seconds. Each tick the
// caller runs update (advances the clocks; a finished one-shot animation leaves its track)
// and then apply (poses the skeleton and reports the events keyed since the last apply, and
// completed passes). An apply with no time passed since the last one reports nothing again.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "compat/skeleton/SkeletonData.h"

namespace skeleton {

class Skeleton;

// The numbers are the event codes the program's listener switches on.
enum class EventType { Start = 0, End = 1, Complete = 2, Event = 3 };

// Mix durations between pairs of animations, in seconds.
class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData& data) : data_(&data) {}
    const SkeletonData& skeletonData() const { return *data_; }

    // For pairs without an entry.
    float defaultMix = 0;

    void setMix(const Animation* from, const Animation* to, float duration);
    // False when either animation is missing.
    bool setMix(std::string_view from, std::string_view to, float duration);
    float getMix(const Animation* from, const Animation* to) const;

private:
    const SkeletonData* data_;
    std::map<std::pair<const Animation*, const Animation*>, float> mixes_;
};

struct TrackEntry {
    const Animation* animation = nullptr;
    bool loop = false;
    float time = 0;       // seconds played on this entry's clock
    float lastTime = -1;  // time at the last apply (-1: none yet, so keys at 0 fire)
    float endTime = 0;    // the animation's duration
    float timeScale = 1;
    float mixTime = 0, mixDuration = 0;
    std::shared_ptr<TrackEntry> previous;  // the entry being mixed out
};

class AnimationState {
public:
    // Track index, event type, the keyed event (Event only) and the completed pass count
    // (Complete only).
    using Listener = std::function<void(AnimationState&, int track, EventType type, const Event* event, int loopCount)>;

    explicit AnimationState(AnimationStateData& data) : data_(&data) {}

    AnimationStateData& data() const { return *data_; }

    void update(float delta);
    void apply(Skeleton& skeleton);

    // Plays the animation on the track, replacing what plays there (which ends); null when
    // the animation is missing or the track index is out of range.
    TrackEntry* setAnimation(int track, const Animation* animation, bool loop);
    TrackEntry* setAnimation(int track, std::string_view name, bool loop);
    void clearTrack(int track);
    void clearTracks();
    TrackEntry* getCurrent(int track) const;
    int trackCount() const { return static_cast<int>(tracks_.size()); }

    float timeScale = 1;
    Listener listener;
    void* owner = nullptr;  // the object the listener serves

    static constexpr int kMaxTracks = 64;

private:
    void fire(int track, EventType type, const Event* event, int loopCount);

    AnimationStateData* data_;
    std::vector<std::shared_ptr<TrackEntry>> tracks_;
    std::vector<const Event*> events_;
    bool applying_ = false;
};

}  // namespace skeleton
