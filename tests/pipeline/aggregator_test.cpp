/*
 * Checks how pushed audio chunks are gathered per source into segments, and when a segment ends:
 * after eight seconds, at a pause, or at a full buffer. Chunks go into the aggregator, finished
 * segments come out of a channel that the tests drain, and the lines printed on a recording
 * console show which path was taken. Time comes from a manual clock, so it passes only when a test
 * advances it. The last tests call the final step, which drops silent segments and stamps the
 * others, directly without the aggregator.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pipeline_fixtures.h"
#include "system_audio_processing.h"

namespace ostrelle {
namespace {

using namespace std::chrono_literals;
using runtime::RecordingConsole;
using testing::drain;
using testing::make_chunk;
using Line = RecordingConsole::Line;

constexpr float kVoiced = 0.5f;
// Not zero, but below the 0.01 that a sample's magnitude must exceed to count as voiced.
constexpr float kQuiet = 0.005f;

Line out(std::string text) { return Line{false, std::move(text)}; }
Line err(std::string text) { return Line{true, std::move(text)}; }

// Declaration order matters: m_env holds pointers to the clock and the console, and the aggregator
// is built from the channel and m_env, so each must exist before what uses it.
class AggregatorTest : public ::testing::Test {
protected:
    runtime::ManualClock m_clock;
    RecordingConsole m_console;
    // The runtime may stay null because nothing these tests call needs it.
    PipelineEnv m_env{.runtime = nullptr, .clock = &m_clock, .console = &m_console};
    std::pair<runtime::Sender<AudioChunk>, runtime::Receiver<AudioChunk>> m_channel = runtime::channel<AudioChunk>();
    ChunkAggregator m_aggregator{m_channel.first, m_env};

    // Pushes `total` samples of one value in IO-sized chunks of 1,000.
    void push_run(std::size_t total, float value, std::string source = "system_audio") {
        for (std::size_t done = 0; done < total;) {
            // The last chunk takes the remainder: 14,400 samples become fourteen chunks of 1,000
            // and one of 400. The clock stands still throughout, so a long run never ends a
            // segment by time.
            const std::size_t size = std::min<std::size_t>(1'000, total - done);
            m_aggregator.push(make_chunk(size, value, source));
            done += size;
        }
    }
    // Draining removes what it returns, so a second call shows only the segments sent since the
    // first.
    std::vector<AudioChunk> segments() { return drain(m_channel.second); }
    // Keeps just the lines that announce a regular segment end. Overflow sends and skipped
    // segments print other texts and do not appear here.
    std::vector<std::string> sending_lines() {
        std::vector<std::string> lines;
        for (const auto& line : m_console.lines())
            if (line.text.starts_with("Sending ")) lines.push_back(line.text);
        return lines;
    }
};

// The three limits are 0.3, 8 and 5 times the sample rate. They count samples whatever the number
// of channels, so in stereo 14,400 samples last 0.15 s.
TEST(SegmentLimits, ComputedInSinglePrecisionAndTruncated) {
    const auto at_48k = segment_limits(48'000);
    EXPECT_EQ(at_48k.pause_length, 14'400u);
    EXPECT_EQ(at_48k.buffer_maximum, 384'000u);
    EXPECT_EQ(at_48k.long_segment, 240'000u);
    EXPECT_EQ(segment_limits(44'101).pause_length, 13'230u);  // 13230.3 truncated
    // A rate too large for a sample count saturates instead of overflowing.
    EXPECT_EQ(segment_limits(std::numeric_limits<std::uint64_t>::max()).buffer_maximum,
              std::numeric_limits<std::uint64_t>::max());
}

TEST_F(AggregatorTest, SevenWholeSecondsDoNotEndASegmentEightDo) {
    m_aggregator.push(make_chunk(1'100, kVoiced));
    // Elapsed time counts in whole seconds, so 7,999 ms is still seven. One more millisecond makes
    // eight, and the next push ends the segment; advancing the clock alone sends nothing.
    m_clock.advance(7999ms);
    m_aggregator.push(make_chunk(1'100, kVoiced));
    EXPECT_TRUE(segments().empty());
    m_clock.advance(1ms);
    m_aggregator.push(make_chunk(1'100, kVoiced));
    // The duration is samples divided by the rate, 3,300 / 48,000 = 0.069, without regard to
    // channels.
    EXPECT_EQ(sending_lines(),
              std::vector<std::string>{"Sending system_audio buffer: samples=3300, duration=0.07s, silence=false"});
    const auto sent = segments();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].samples.size(), 3'300u);
    EXPECT_EQ(m_aggregator.system_buffer_size(), 0u);
    // The clock restarts at the segment end.
    m_clock.advance(7s);
    m_aggregator.push(make_chunk(1'000, kVoiced));
    EXPECT_TRUE(segments().empty());
}

struct PauseCase {
    const char* name;
    std::size_t voiced;
    std::size_t silent;
    bool ends;
    const char* line;
};

// GoogleTest finds this overload by name and prints the case's name in failure messages; without
// it the struct would be shown as raw bytes.
void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class PauseEndTest : public AggregatorTest, public ::testing::WithParamInterface<PauseCase> {};

// At 48 kHz stereo a pause is 14,400 silent samples; 144,000 voiced samples before it,
// or a buffer of 240,000 samples, end the segment.
TEST_P(PauseEndTest, EndsOnlyWithEnoughVoiceOrLengthBeforeAPause) {
    const PauseCase& c = GetParam();
    push_run(c.voiced, kVoiced);
    push_run(c.silent, 0.0f);
    const auto sent = segments();
    // Asserted, because sent[0] below needs an element. A segment that ends contains the pause
    // too, so its length is the sum of both runs.
    ASSERT_EQ(sent.size(), c.ends ? 1u : 0u);
    if (c.ends) {
        EXPECT_EQ(sent[0].samples.size(), c.voiced + c.silent);
        EXPECT_EQ(sending_lines(), std::vector<std::string>{c.line});
    }
}

// Each ending case has neighbours one sample short of a limit. 144,000 voiced and 14,400 silent
// samples end a segment, while one fewer of either does not. With 100,000 voiced there is too
// little speech, so the total must reach 240,000: 140,000 silent samples suffice and 139,999 do
// not.
INSTANTIATE_TEST_SUITE_P(
    Aggregator, PauseEndTest,
    ::testing::Values(PauseCase{"VoiceThenPause", 144'000, 14'400, true,
                                "Sending system_audio buffer: samples=158400, duration=3.30s, silence=true"},
                      PauseCase{"OneVoicedSampleShort", 143'999, 14'400, false, ""},
                      PauseCase{"PauseOneSampleShort", 144'000, 14'399, false, ""},
                      PauseCase{"LongSegmentInPause", 100'000, 140'000, true,
                                "Sending system_audio buffer: samples=240000, duration=5.00s, silence=true"},
                      PauseCase{"LongSegmentOneShort", 100'000, 139'999, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AggregatorTest, FullBufferEndsASegmentWithoutAPause) {
    // 384 chunks of 1,000 fill the buffer exactly. Reaching the maximum is enough to end a
    // segment, so the overflow path is not involved.
    push_run(384'000, kVoiced);
    ASSERT_EQ(segments().size(), 1u);
    EXPECT_EQ(sending_lines(),
              std::vector<std::string>{"Sending system_audio buffer: samples=384000, duration=8.00s, silence=false"});
}

TEST_F(AggregatorTest, OverflowSendsTheOldBufferFirstAndStartsANewOne) {
    push_run(380'000, kVoiced);
    ASSERT_TRUE(segments().empty());
    // Together 388,000 samples would exceed the maximum, so the old buffer goes out whole and the
    // chunk that did not fit is kept as the start of the next segment.
    m_aggregator.push(make_chunk(8'000, kVoiced));
    EXPECT_EQ(m_console.lines().front(),
              out("Buffer overflow prevention for system_audio: current 380000 + new 8000 > max 384000"));
    const auto sent = segments();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].samples.size(), 380'000u);
    EXPECT_EQ(m_aggregator.system_buffer_size(), 8'000u);
    // The overflow path announces itself with its own line and prints no "Sending" line.
    EXPECT_TRUE(sending_lines().empty());
}

TEST_F(AggregatorTest, FirstChunkAfterALongGapEndsTheSegmentAtOnce) {
    push_run(1'000, kQuiet);  // leftover of an earlier recording
    m_clock.advance(60s);
    // The old samples and the new chunk are joined before the time is checked, hence 2,024 in the
    // message. The segment does end, but the silence check then drops it, so the channel stays
    // empty.
    m_aggregator.push(make_chunk(1'024, kQuiet));
    EXPECT_EQ(m_console.lines(),
              (std::vector<Line>{out("Sending system_audio buffer: samples=2024, duration=0.04s, silence=true"),
                                 out("Skipping silent chunk from system_audio")}));
    EXPECT_TRUE(segments().empty());
}

TEST_F(AggregatorTest, EndingSegmentsFlushesTheOtherSourceToo) {
    push_run(2'000, kVoiced, "microphone");
    // The microphone's samples are already waiting when the time runs out. The system audio chunk
    // that follows ends both segments, with system audio sent first whichever source was filled
    // first.
    m_clock.advance(8s);
    push_run(1'000, kVoiced);
    EXPECT_EQ(sending_lines(),
              (std::vector<std::string>{"Sending system_audio buffer: samples=1000, duration=0.02s, silence=false",
                                        "Sending microphone buffer: samples=2000, duration=0.04s, silence=false"}));
    const auto sent = segments();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].source, "system_audio");
    EXPECT_EQ(sent[1].source, "microphone");
    EXPECT_EQ(sent[1].samples.size(), 2'000u);
}

TEST_F(AggregatorTest, UnusableChunksAreDroppedWholeAndLeaveTheStateAlone) {
    auto with_nan = make_chunk(1'000, kVoiced);
    // A single bad sample among 1,000 is enough to reject the chunk; the good ones are not
    // salvaged.
    with_nan.samples[500] = std::numeric_limits<float>::quiet_NaN();
    auto with_infinity = make_chunk(1'000, kVoiced, "microphone");
    with_infinity.samples[0] = -std::numeric_limits<float>::infinity();
    m_aggregator.push(with_nan);
    m_aggregator.push(with_infinity);
    m_aggregator.push(make_chunk(0, kVoiced));
    m_aggregator.push(make_chunk(1'000, kVoiced, "speaker"));  // unknown label: silently
    EXPECT_EQ(m_console.lines(), (std::vector<Line>{err("Warning: Invalid samples detected in system_audio source"),
                                                    err("Warning: Invalid samples detected in microphone source"),
                                                    err("Warning: Received empty samples for source system_audio")}));
    EXPECT_EQ(m_aggregator.system_buffer_size(), 0u);
    EXPECT_EQ(m_aggregator.microphone_buffer_size(), 0u);
    // Had the dropped voiced samples been counted, 144,000 - 1,000 more would end a segment.
    push_run(143'000, kVoiced);
    push_run(14'400, 0.0f);
    EXPECT_TRUE(segments().empty());
}

struct GateCase {
    const char* name;
    std::size_t voiced;
    float voiced_value;
    bool sent;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class SilenceGateTest : public AggregatorTest, public ::testing::WithParamInterface<GateCase> {};

// 2,000 samples: exactly 2,000 / 20 = 100 voiced ones are not enough, 101 are.
TEST_P(SilenceGateTest, SendsOnlyMoreThanATwentiethVoiced) {
    const GateCase& c = GetParam();
    std::vector<float> samples(2'000, 0.0f);
    // A step of 7 puts the voiced samples at separate places, the last at index 700 of 2,000. The
    // alternating sign shows that magnitude is what counts.
    for (std::size_t i = 0; i < c.voiced; ++i) samples[i * 7] = (i % 2 == 0) ? c.voiced_value : -c.voiced_value;
    m_clock.set_wall(std::chrono::system_clock::time_point(1'234'567ms));
    send_for_transcription(samples, m_channel.first, 44'100, 1, "microphone", m_env);
    const auto sent = segments();
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
    if (c.sent) {
        // The samples must arrive unaltered, and the rate, channel count and source label are
        // those passed in. The timestamp is the manual clock's wall time in milliseconds.
        EXPECT_EQ(sent[0].samples, samples);
        EXPECT_EQ(sent[0].source, "microphone");
        EXPECT_EQ(sent[0].timestamp, 1'234'567u);
        EXPECT_EQ(sent[0].sample_rate, 44'100u);
        EXPECT_EQ(sent[0].channels, 1u);
        EXPECT_TRUE(m_console.lines().empty());
    } else {
        EXPECT_EQ(m_console.lines(), std::vector<Line>{out("Skipping silent chunk from microphone")});
    }
}

// The last case has enough samples, but each is exactly 0.01. The comparison is strict, so none is
// voiced and the segment is dropped.
INSTANTIATE_TEST_SUITE_P(Aggregator, SilenceGateTest,
                         ::testing::Values(GateCase{"ExactlyATwentieth", 100, 0.5f, false},
                                           GateCase{"OneMore", 101, 0.5f, true},
                                           GateCase{"AtThresholdIsNotVoiced", 101, 0.01f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AggregatorTest, GateReportsAClosedSegmentChannelAndWallTimeBeforeEpochGivesZero) {
    // A timestamp is unsigned, so a time five seconds before the epoch has no valid value and
    // becomes 0 instead of wrapping to a huge number.
    m_clock.set_wall(std::chrono::system_clock::time_point(-5s));
    auto [tx, rx] = runtime::channel<AudioChunk>();
    send_for_transcription(std::vector<float>(10, kVoiced), tx, 48'000, 2, "system_audio", m_env);
    EXPECT_EQ(drain(rx).at(0).timestamp, 0u);
    { auto gone = std::move(rx); }
    // With the receiver destroyed the send cannot succeed. The failure becomes a line on the error
    // console and the samples are lost; the caller gets no exception.
    send_for_transcription(std::vector<float>(10, kVoiced), tx, 48'000, 2, "system_audio", m_env);
    EXPECT_EQ(m_console.lines(),
              std::vector<Line>{err("Failed to send audio for transcription: sending on a closed channel")});
}

}  // namespace
}  // namespace ostrelle
