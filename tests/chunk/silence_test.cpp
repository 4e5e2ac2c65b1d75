// The one silence rule both recording halves use: pauses and the worth-sending gate.
#include "silence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ostrelle {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The level is 0.01 in single precision; the table spells it out rather than reading the constant.
const float kJustAbove = std::nextafter(0.01f, 1.0f);
const float kJustBelow = std::nextafter(0.01f, 0.0f);

// `length` silent samples, the first `loud` of them replaced by `value`.
std::vector<float> segment(std::size_t length, std::size_t loud, float value) {
    std::vector<float> samples(length, 0.0f);
    for (std::size_t i = 0; i < loud; ++i) samples[i] = value;
    return samples;
}

TEST(Silence, WorthSendingNeedsMoreThanATwentiethStrictlyAboveTheLevel) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        bool worth_sending;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"exactly a twentieth", segment(2'000, 100, 0.5f), false},
        {"one more than a twentieth", segment(2'000, 101, 0.5f), true},
        {"negative samples count by magnitude", segment(2'000, 101, -0.5f), true},
        {"exactly at the level is not voiced", segment(2'000, 101, 0.01f), false},
        {"exactly at minus the level is not voiced", segment(2'000, 101, -0.01f), false},
        {"just above the level is voiced", segment(2'000, 101, kJustAbove), true},
        {"NaN is not voiced", segment(2'000, 2'000, kNaN), false},
        {"one loud sample of twenty is not enough", segment(20, 1, 1.0f), false},
        {"two loud samples of twenty are", segment(20, 2, 1.0f), true},
        {"one loud sample of nineteen is", segment(19, 1, 1.0f), true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_worth_sending(c.samples), c.worth_sending) << c.name;
}

TEST(Silence, PausesCountOnlySamplesBelowTheLevelAsSilent) {
    struct Case {
        float sample;
        bool silent;
    };
    const Case cases[] = {
        {0.0f, true},    {kJustBelow, true}, {-kJustBelow, true}, {0.01f, false},
        {-0.01f, false}, {0.5f, false},      {kNaN, false},       {std::numeric_limits<float>::infinity(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_silent_sample(c.sample), c.silent) << c.sample;
}

}  // namespace
}  // namespace ostrelle
