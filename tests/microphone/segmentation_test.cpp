// The data callback's segmentation, driven block by block with a clock of the test's own.
#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "audio_event.h"
#include "chunk/ogg_reader.h"
#include "microphone_audio.h"
#include "test_support.h"

namespace ostrelle {
namespace {

using namespace std::chrono_literals;
using Clock = StreamCallbackState::Clock;
using testing::LogCapture;
using testing::RecordingAppHandle;

constexpr float kVoiced = 0.5f;

std::vector<float> block_of(std::size_t size, float value) { return std::vector<float>(size, value); }

// Time is passed to on_block() as an argument, so a test decides when the segment timer fires
// without sleeping. A test that runs a second scenario must replace `app` before calling
// make_state(), because the state is given the handle when it is built.
struct SegmentationFixture : ::testing::Test {
    // emplace() destroys the previous state along with its buffer and timer. The new one counts
    // from `start` again, but `now` is left where the last feed() put it.
    void make_state(std::uint64_t sample_rate = 48000, std::uint16_t channels = 1) {
        state.emplace(app, sample_rate, channels, start);
    }
    // Feeds blocks as if each arrived `period` after the previous one.
    void feed(int count, const std::vector<float>& block, Clock::duration period = 0s) {
        for (int i = 0; i < count; ++i) {
            // Time moves before the block is delivered, so the first block arrives at one
            // `period`, not at zero. With the default of 0s the timer can never fire, which leaves
            // length and pauses as the only ways for a segment to end.
            now += period;
            state->on_block(block, now);
        }
    }
    // The decoded length, in samples, of every emitted chunk.
    std::vector<std::size_t> emitted_lengths() const {
        std::vector<std::size_t> lengths;
        for (const auto& event : app->events()) {
            EXPECT_EQ(event.event, "audio_chunk");
            auto payload = testing::parse_chunk_payload(event.payload);
            EXPECT_EQ(payload.source, "mic");
            auto decoded = testing::decode_ogg(payload.chunk);
            EXPECT_EQ(decoded.error, "");
            // Counts the samples of all channels together, as the buffer does, so the lengths
            // compare directly with the segment limits.
            lengths.push_back(decoded.samples.size());
        }
        return lengths;
    }

    std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
    Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    std::optional<StreamCallbackState> state;
    LogCapture logs;
};

// A pause is a tenth of a second and the maximum three seconds, both counted at the sample rate
// alone: 44,100 gives 4,410 and 132,300.
TEST_F(SegmentationFixture, LimitsFollowTheSampleRateInSinglePrecision) {
    struct Case {
        std::uint64_t rate, pause, maximum;
    };
    for (Case c : {Case{48000, 4800, 144000}, Case{44100, 4410, 132300}, Case{16000, 1600, 48000}}) {
        make_state(c.rate);
        EXPECT_EQ(state->pause_length(), c.pause) << c.rate;
        EXPECT_EQ(state->segment_maximum(), c.maximum) << c.rate;
    }
}

// Exact equality is sound because dividing by 32768, a power of two, loses nothing. Unsigned
// samples are centred first: 65535 - 32768 = 32767, the same as the largest signed sample. NaN
// passes through unchanged and needs isnan(), since it never equals itself.
TEST_F(SegmentationFixture, ConversionTable) {
    EXPECT_EQ(to_float_sample(std::int16_t{-32768}), -1.0f);
    EXPECT_EQ(to_float_sample(std::int16_t{32767}), 32767.0f / 32768.0f);
    EXPECT_EQ(to_float_sample(std::uint16_t{65535}), 32767.0f / 32768.0f);
    EXPECT_EQ(to_float_sample(std::uint16_t{0}), -1.0f);
    EXPECT_EQ(to_float_sample(std::uint16_t{32768}), 0.0f);
    EXPECT_TRUE(std::isnan(to_float_sample(std::numeric_limits<float>::quiet_NaN())));
}

// The last block brings the buffer to the limit without crossing it, so it belongs to the segment
// and nothing is left over.
TEST_F(SegmentationFixture, ContinuousSoundEndsAtTheMaximumWhenBlocksDivideIt) {
    make_state();
    feed(150, block_of(960, kVoiced));  // 150 × 960 = 144,000
    EXPECT_EQ(emitted_lengths(), std::vector<std::size_t>{144000});
    EXPECT_EQ(state->buffered(), 0u);
}

// With the 131st block the buffer would hold 144,100 samples. A block is never split, so the
// segment goes out short and the block opens the next one.
TEST_F(SegmentationFixture, ABlockThatWouldCrossTheMaximumFlushesTheSegmentFirst) {
    make_state();
    feed(131, block_of(1100, kVoiced));  // 130 blocks fit (143,000); the 131st starts anew
    EXPECT_EQ(emitted_lengths(), std::vector<std::size_t>{143000});
    EXPECT_EQ(state->buffered(), 1100u);
}

TEST_F(SegmentationFixture, TwoChannelsReachTheMaximumAfterHalfTheTime) {
    make_state(48000, 2);
    // The maximum counts samples, not frames, so the 75th block reaches it (75 × 1,920 = 144,000)
    // after 1.5 s. The last five blocks stay in the buffer.
    feed(80, block_of(1920, kVoiced), 20ms);  // 1.6 s of stereo audio
    ASSERT_EQ(emitted_lengths(), std::vector<std::size_t>{144000});
}

TEST_F(SegmentationFixture, OverflowSendsSilenceButTheTimerSkipsIt) {
    make_state();
    // The overflow path has no test for silence, so 143,000 zeros are emitted as they are.
    feed(131, block_of(1100, 0.0f));  // no time passes: only the overflow ends it
    EXPECT_EQ(emitted_lengths(), std::vector<std::size_t>{143000});

    app = std::make_shared<RecordingAppHandle>();
    make_state();
    now = start;
    // The 150th block arrives at exactly 3 s and brings the buffer to exactly 144,000, so no block
    // crosses the maximum. The segment ends on the regular path, which does test for silence, and
    // the ten blocks after it are too few to end another.
    feed(160, block_of(960, 0.0f), 20ms);  // 3.2 s in real time: the timer ends it first
    EXPECT_TRUE(app->events().empty());
    EXPECT_EQ(logs.count("Skipping silent audio chunk"), 1);
}

TEST_F(SegmentationFixture, TheTimerBlockAfterAnOverflowIsASegmentOfItsOwn) {
    make_state();
    feed(130, block_of(1100, kVoiced), 0s);
    // One call emits two chunks: the block would cross the maximum, so the 143,000 waiting samples
    // go out first; then the timer, due at 3 s, ends a segment holding this block alone.
    now = start + 3s;
    state->on_block(block_of(1100, kVoiced), now);
    EXPECT_EQ(emitted_lengths(), (std::vector<std::size_t>{143000, 1100}));
}

TEST_F(SegmentationFixture, AfterAnOverflowTheTimerStillCountsFromTheLastRegularSegment) {
    make_state();
    feed(131, block_of(1100, kVoiced), 10ms);  // overflow after 1.3 s; the timer keeps running
    // The overflow left 1,100 samples and this block makes 2,200. Had the overflow restarted the
    // timer, under 2 s would have passed and nothing more would be sent.
    now = start + 3s;
    state->on_block(block_of(1100, kVoiced), now);
    EXPECT_EQ(emitted_lengths(), (std::vector<std::size_t>{143000, 2200}));
}

TEST_F(SegmentationFixture, APauseAfterHalfASecondOfSpeechEndsTheSegment) {
    make_state();
    feed(25, block_of(960, kVoiced));  // 24,000 voiced samples = 0.5 s
    feed(4, block_of(960, 0.0f));      // 3,840 silent: not yet a pause
    EXPECT_TRUE(app->events().empty());
    feed(1, block_of(960, 0.0f));  // 4,800 silent: the pause ends the segment with this block
    EXPECT_EQ(emitted_lengths(), std::vector<std::size_t>{28800});

    app = std::make_shared<RecordingAppHandle>();
    make_state();
    auto almost = block_of(960, kVoiced);
    almost[0] = 0.0f;  // 23,999 voiced: too little speech for a pause to end it
    feed(1, almost);
    feed(24, block_of(960, kVoiced));
    // 9,600 silent samples are twice the pause length, so the single missing voiced sample is what
    // keeps the segment open.
    feed(10, block_of(960, 0.0f));
    EXPECT_TRUE(app->events().empty());
    EXPECT_EQ(state->buffered(), 35u * 960u);
}

TEST_F(SegmentationFixture, MoreThanATwentiethMustBeVoiced) {
    for (std::size_t voiced : {std::size_t{240}, std::size_t{241}}) {
        app = std::make_shared<RecordingAppHandle>();
        make_state();
        auto block = block_of(4800, 0.0f);  // L / 20 = 240
        for (std::size_t i = 0; i < voiced; ++i) block[i * 10] = kVoiced;
        // At 3 s the timer ends the segment, so only the voiced share decides whether it is sent:
        // 240 of 4,800 is exactly a twentieth and is dropped, 241 is enough.
        state->on_block(block, start + 3s);
        EXPECT_EQ(app->events().size(), voiced == 241 ? 1u : 0u) << voiced;
    }
}

// The two checks treat NaN differently because every ordered comparison with it is false: a sample
// can fail to be quiet in one check and fail to be loud in the other.
TEST_F(SegmentationFixture, NotANumberIsVoicedForPausesButNotForTheTest) {
    make_state();
    // Enough "voiced" NaN for a pause to end the segment, but none count in the final test.
    feed(25, block_of(960, std::numeric_limits<float>::quiet_NaN()));
    feed(5, block_of(960, 0.0f));
    EXPECT_TRUE(app->events().empty());
    EXPECT_EQ(state->buffered(), 0u) << "the pause ended the segment";
    EXPECT_EQ(logs.count("Skipping silent audio chunk"), 1);
}

TEST_F(SegmentationFixture, EmitFailuresAreLoggedAndEncoderFailuresDropSilently) {
    make_state();
    app->refuse_with("window closed");
    feed(150, block_of(960, kVoiced));
    EXPECT_EQ(logs.count("Failed to emit audio chunk: window closed"), 1);
    // A refused segment is dropped, not kept for another try.
    EXPECT_EQ(state->buffered(), 0u);

    app = std::make_shared<RecordingAppHandle>();
    make_state(48000, 0);  // libvorbisenc refuses zero channels
    // Taken after the first half has logged its failure, so the comparison below covers only the
    // encoder case. It counts the records of every logger, so any message at all would show.
    auto before = logs.records().size();
    feed(150, block_of(960, kVoiced));
    EXPECT_TRUE(app->events().empty());
    EXPECT_EQ(logs.records().size(), before);
    EXPECT_EQ(state->buffered(), 0u);
}

TEST_F(SegmentationFixture, TheTimestampIsTheWallClockAtEmission) {
    make_state();
    auto before = unix_millis_now();
    feed(150, block_of(960, kVoiced));
    auto after = unix_millis_now();
    ASSERT_EQ(app->events().size(), 1u);
    auto payload = testing::parse_chunk_payload(app->events()[0].payload);
    // The blocks carry the test's own clock, so the timestamp can only be bounded by wall-clock
    // readings on both sides. Equality is allowed because all of this may happen within one
    // millisecond.
    EXPECT_GE(payload.timestamp, before);
    EXPECT_LE(payload.timestamp, after);
}

}  // namespace
}  // namespace ostrelle
