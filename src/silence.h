// Silence, judged the same way by the microphone's segmentation and the system-audio pipeline's
// aggregator and gate. The two segmenters differ in their limits and end rules, not in these.
//
// Any thread: pure functions, and a PauseTracker owned by one segmenter.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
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

// A limit in samples: `sample_rate` times `seconds` in single precision, truncated toward zero and
// saturated, so no sample rate makes the cast undefined.
inline std::uint64_t samples_for(std::uint64_t sample_rate, float seconds) {
    const float count = static_cast<float>(sample_rate) * seconds;
    if (!(count > 0.0f)) return 0;
    if (count >= 18446744073709551616.0f) return UINT64_MAX;
    return static_cast<std::uint64_t>(count);
}

// The pause detection both segmenters run over every sample: `pause_length` silent samples in a
// row make a pause, and any voiced sample ends it. Counts are of samples over all channels.
struct PauseTracker {
    std::uint64_t silent_run = 0;
    std::int32_t voiced_count = 0;  // since the last regular segment end
    bool is_silent = true;

    void count(std::span<const float> samples, std::uint64_t pause_length) {
        for (const float sample : samples) {
            if (is_silent_sample(sample)) {
                ++silent_run;
                if (silent_run >= pause_length) is_silent = true;
            } else {
                silent_run = 0;
                is_silent = false;
                ++voiced_count;
            }
        }
    }

    // A regular segment end restarts the counts; whether the input is in a pause carries on.
    void restart() {
        voiced_count = 0;
        silent_run = 0;
    }

    float voiced_seconds(float sample_rate) const { return static_cast<float>(voiced_count) / sample_rate; }
};

}  // namespace ostrelle
