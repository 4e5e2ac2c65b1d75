// Silence, judged the same way by the microphone's segmentation and the system-audio gate.
//
// Any thread; pure functions.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

namespace ostrelle {

inline constexpr float kSilenceLevel = 0.01f;

// Below the level. A NaN compares false, so it counts as sound while pauses are tracked.
inline bool is_silent_sample(float sample) { return std::fabs(sample) < kSilenceLevel; }

// A finished segment is worth sending when more than a twentieth of its samples lie strictly above
// the level; a sample exactly at the level, or a NaN, does not count.
inline bool is_worth_sending(std::span<const float> samples) {
    std::size_t voiced = 0;
    for (float sample : samples) voiced += std::fabs(sample) > kSilenceLevel ? 1 : 0;
    return voiced > samples.size() / 20;
}

}  // namespace ostrelle
