// Our skeletal-animation runtime: the animation state and its mix table.
#include "compat/skeleton/AnimationState.h"

#include <climits>
#include <cmath>

#include "compat/skeleton/Skeleton.h"

namespace skeleton {

// An entry counts for one direction: a mix from A to B says nothing about B to A. Setting the same
// pair again overwrites its duration.
void AnimationStateData::setMix(const Animation* from, const Animation* to, float duration) {
    if (from && to)
        mixes_[{from, to}] = duration;
}

bool AnimationStateData::setMix(std::string_view from, std::string_view to, float duration) {
    const Animation* fromAnimation = data_->findAnimation(from);
    const Animation* toAnimation = data_->findAnimation(to);
    if (!fromAnimation || !toAnimation)
        return false;
    setMix(fromAnimation, toAnimation, duration);
    return true;
}

// A stored 0 wins over defaultMix, so a single pair can be made to switch without a fade.
float AnimationStateData::getMix(const Animation* from, const Animation* to) const {
    auto it = mixes_.find({from, to});
    return it == mixes_.end() ? defaultMix : it->second;
}

void AnimationState::fire(int track, EventType type, const Event* event, int loopCount) {
    if (listener)
        listener(*this, track, type, event, loopCount);
}

void AnimationState::update(float delta) {
    delta *= timeScale;
    // The listener may set or clear tracks: re-read the size and the entry each time.
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        TrackEntry* entry = tracks_[i].get();
        if (!entry)
            continue;
        // Only the clocks move here; the pose changes in apply. The end test below uses lastTime,
        // which apply sets, so a one-shot animation shows its final pose and reports its
        // completion before its track is cleared.
        entry->time += delta * entry->timeScale;
        if (TrackEntry* previous = entry->previous.get()) {
            previous->time += delta * previous->timeScale;
            // The fade runs on the state's scaled time and ignores the entry's own timeScale, so a
            // slowed animation still fades in over mixDuration.
            entry->mixTime += delta;
        }
        // A one-shot animation that the last apply played to its end leaves its track.
        if (!entry->loop && entry->lastTime >= entry->endTime)
            clearTrack(static_cast<int>(i));
    }
}

namespace {

// Passes completed by `time` on an animation of `duration` seconds (kept within int).
int passesAt(float time, float duration) {
    // At 4.5 seconds on a 2-second animation this gives 2. The lastTime of -1 before the first
    // apply gives 0. The duration must be above zero, which the caller checks.
    const double passes = std::floor(static_cast<double>(time) / duration);
    return passes >= INT_MAX ? INT_MAX : passes <= 0 ? 0 : static_cast<int>(passes);
}

}  // namespace

void AnimationState::apply(Skeleton& skeleton) {
    // The listener runs inside; a nested apply from it would reuse the event list.
    if (applying_)
        return;
    applying_ = true;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        const std::shared_ptr<TrackEntry> current = tracks_[i];  // kept alive through callbacks
        if (!current)
            continue;
        const int track = static_cast<int>(i);
        // The list is shared by the tracks, so it is emptied before each one.
        events_.clear();
        const float lastTime = current->lastTime, endTime = current->endTime;
        // A one-shot animation is posed at its end once its clock has run past it; a looping one
        // is wrapped in Animation::apply.
        float time = current->time;
        if (!current->loop && time > endTime)
            time = endTime;
        float alpha = 1;
        if (const std::shared_ptr<TrackEntry> previous = current->previous) {
            float previousTime = previous->time;
            if (!previous->loop && previousTime > previous->endTime)
                previousTime = previous->endTime;
            // The old animation poses at full strength first and the new one is then blended over
            // it, so the order matters. The null list keeps the old entry's events from being
            // reported.
            previous->animation->apply(skeleton, previousTime, previousTime, previous->loop, nullptr);
            // A mixTime of 0.05 in a mixDuration of 0.2 gives 0.25. At 1 the old entry has posed
            // for the last time and is let go.
            alpha = current->mixDuration > 0 ? current->mixTime / current->mixDuration : 1;
            if (alpha >= 1) {
                alpha = 1;
                current->previous.reset();
            }
        }
        current->animation->apply(skeleton, lastTime, time, current->loop, &events_, alpha);

        // A listener may shrink the track list, so the index is checked before the entry is
        // compared. Once the entry has been replaced, its remaining events and its completion are
        // dropped.
        auto replaced = [&] { return i >= tracks_.size() || tracks_[i] != current; };
        bool changed = false;
        for (const Event* event : events_) {
            fire(track, EventType::Event, event, 0);
            if ((changed = replaced()))
                break;
        }
        if (!changed) {
            int passes = -1;
            if (current->loop) {
                if (endTime > 0) {
                    // Several passes within one tick give one report: from 0.9 to 2.1 on a
                    // one-second loop, `before` is 0 and `now` is 2, so Complete is fired once
                    // with 2.
                    const int before = passesAt(lastTime, endTime), now = passesAt(time, endTime);
                    if (now > before)
                        passes = now;
                }
            } else if (lastTime < endTime && time >= endTime) {
                // True only on the apply that crosses the end. A one-shot animation of zero length
                // meets it on its first apply, because lastTime starts at -1.
                passes = 1;
            }
            if (passes >= 0) {
                fire(track, EventType::Complete, nullptr, passes);
                changed = replaced();
            }
        }
        if (!changed)
            current->lastTime = current->time;
    }
    applying_ = false;
}

TrackEntry* AnimationState::setAnimation(int track, const Animation* animation, bool loop) {
    if (!animation || track < 0 || track >= kMaxTracks)
        return nullptr;
    const std::size_t index = static_cast<std::size_t>(track);
    if (tracks_.size() <= index)
        tracks_.resize(index + 1);
    auto entry = std::make_shared<TrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    entry->endTime = animation->duration();
    const std::shared_ptr<TrackEntry> old = tracks_[index];
    if (old) {
        entry->mixDuration = data_->getMix(old->animation, animation);
        // Dropping the old entry's own predecessor keeps the chain one deep, which is as far as
        // update and apply look.
        if (entry->mixDuration > 0) {
            // Only the entry being replaced is mixed out; anything it was mixing from goes.
            old->previous.reset();
            entry->previous = old;
        }
    }
    // The new entry is in place before End is fired, so a listener that asks getCurrent already
    // sees it.
    tracks_[index] = entry;
    if (old)
        fire(track, EventType::End, nullptr, 0);
    // The End listener may have put something else on the track; Start is then not fired for an
    // entry that no longer plays.
    if (index < tracks_.size() && tracks_[index] == entry)
        fire(track, EventType::Start, nullptr, 0);
    // Read again after the callbacks, so the result is whatever the listeners left there, possibly
    // null.
    return index < tracks_.size() ? tracks_[index].get() : nullptr;
}

TrackEntry* AnimationState::setAnimation(int track, std::string_view name, bool loop) {
    return setAnimation(track, data_->skeletonData().findAnimation(name), loop);
}

void AnimationState::clearTrack(int track) {
    if (track < 0 || static_cast<std::size_t>(track) >= tracks_.size())
        return;
    // The track is emptied before End is fired, so the listener can start a new animation on it
    // without having it wiped afterwards. `old` keeps the entry alive during the call.
    const std::shared_ptr<TrackEntry> old = std::move(tracks_[static_cast<std::size_t>(track)]);
    tracks_[static_cast<std::size_t>(track)].reset();
    if (old)
        fire(track, EventType::End, nullptr, 0);
}

void AnimationState::clearTracks() {
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        clearTrack(static_cast<int>(i));
    tracks_.clear();
}

// The pointer does not own the entry, so it should not be kept across calls that replace or clear
// the track.
TrackEntry* AnimationState::getCurrent(int track) const {
    if (track < 0 || static_cast<std::size_t>(track) >= tracks_.size())
        return nullptr;
    return tracks_[static_cast<std::size_t>(track)].get();
}

}  // namespace skeleton
