// How far an element's frame animation may reach. The frame player counts a scripted range in
// negative ticks (a hundredth of a second each) from its first position to its last; whatever
// gives it one (a script's "animate", a group's own range in a scene file, a save) holds the
// positions within an hour either way: one beyond would keep an element, and with a blocking
// animation the whole game, playing for days.
#pragma once

#include <algorithm>
#include <cstdint>

// The longest a scripted animation may run, in seconds (also the longest curve path a script may
// give), and the same in the frame player's ticks.
constexpr float LONGEST_ANIMATION_SECONDS = 3600.0f;
constexpr std::int32_t LONGEST_ANIMATION_TICKS = 360000;

// The slowest a range plays, in frame ticks a tick.
constexpr float SLOWEST_FRAME_SPEED = 0.01f;

// A frame position in ticks held within the hour either way.
inline std::int32_t framePositionWithinTheHour(std::int32_t ticks) {
    return std::clamp(ticks, -LONGEST_ANIMATION_TICKS, LONGEST_ANIMATION_TICKS);
}
