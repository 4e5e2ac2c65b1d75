/*
 * Runs transcription_worker over scripted segments and checks which files come out, which lines
 * are written and how long it pauses between attempts. Each segment carries its own instruction
 * for a fake encoder, so a test is a list of steps: succeed, fail, throw or hang. The worker runs
 * on the test's thread until the closed segment channel is drained, while encoding goes on in
 * tasks of the runtime. The manual clock records sleeps and wait limits, and can be told which
 * wait is to expire, so backoff and timeouts are tested without real delays.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline_fixtures.h"
#include "transcriptions.h"

namespace ostrelle {
namespace {

using namespace std::chrono_literals;
using runtime::RecordingConsole;
using testing::drain;
using Line = RecordingConsole::Line;
using Millis = std::vector<std::chrono::milliseconds>;

// What the scripted encoder does with a segment; the segment carries its script step
// and its number in its first two samples.
enum class Step { succeed, fail, hang, throw_up };

// The segment has three samples in one channel, which is why the expected log lines speak of 3
// samples. The number later becomes a single byte, so it must stay below 256.
AudioChunk scripted_segment(Step step, int number) {
    return AudioChunk{{static_cast<float>(step), static_cast<float>(number), 0.0f}, "system_audio", 0, 48'000, 1};
}

class WorkerTest : public ::testing::Test {
protected:
    // The runtime is destroyed first, so abandoned tasks end before what they use goes.
    runtime::ManualClock m_clock;
    RecordingConsole m_console;
    // Holds back the encoder calls of hang steps until a test or the destructor counts it down.
    std::latch m_release_hung{1};
    runtime::TaskRuntime m_runtime;
    PipelineEnv m_env{.runtime = &m_runtime, .clock = &m_clock, .console = &m_console};

    ~WorkerTest() override { m_release_hung.count_down(); }

    // A successful step gives a file of one byte, the segment's number, so the files that come out
    // show which segments they were made from. The encoder captures the fixture and so must not be
    // called after it is gone.
    SegmentEncoder scripted_encoder() {
        return [this](std::span<const float> samples, std::uint64_t, std::uint16_t) -> Result<OggFile> {
            switch (static_cast<Step>(samples[0])) {
                case Step::fail: return make_error("encoder refused");
                case Step::throw_up: throw std::runtime_error("boom");
                // Once released, a hung step carries on as a success, so its task ends with a file
                // that nobody is waiting for.
                case Step::hang: m_release_hung.wait(); [[fallthrough]];
                case Step::succeed: break;
            }
            return OggFile{static_cast<std::uint8_t>(samples[1])};
        };
    }

    // Runs the worker over the steps, in order, until the segment channel is drained.
    std::vector<OggFile> run(const std::vector<Step>& steps, bool emitter_gone = false) {
        auto [segment_tx, segment_rx] = runtime::channel<AudioChunk>();
        auto [file_tx, file_rx] = runtime::channel<OggFile>();
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_TRUE(segment_tx.send(scripted_segment(steps[i], static_cast<int>(i))).ok());
        { auto closed = std::move(segment_tx); }
        // The receiver dies with this block, before the worker starts, so each file the worker
        // tries to send meets a closed channel.
        if (emitter_gone) {
            auto gone = std::move(file_rx);
        }
        transcription_worker(std::move(segment_rx), std::move(file_tx), m_env, scripted_encoder());
        // file_rx was moved from only when emitter_gone, and is read only otherwise.
        return emitter_gone ? std::vector<OggFile>{} : drain(file_rx);  // NOLINT(bugprone-use-after-move)
    }

    // Counts lines whose whole text matches, on the normal and the error stream alike.
    std::size_t count_lines(const std::string& text) const {
        std::size_t count = 0;
        for (const auto& line : m_console.lines()) count += line.text == text;
        return count;
    }
};

// The sleeps are the expected pauses in order, one for each step that does not succeed.
struct BackoffCase {
    const char* name;
    std::vector<Step> steps;
    Millis sleeps;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const BackoffCase& c, std::ostream* os) { *os << c.name; }

class BackoffTest : public WorkerTest, public ::testing::WithParamInterface<BackoffCase> {};

TEST_P(BackoffTest, SleepsDoubleOnFailureHoldOnTimeoutAndResetOnSuccess) {
    const BackoffCase& c = GetParam();
    // Waits are numbered from 0 and the worker makes one for each segment, so the index of a step
    // is also the index of its wait.
    for (std::size_t i = 0; i < c.steps.size(); ++i)
        if (c.steps[i] == Step::hang) m_clock.expire_wait(i);
    run(c.steps);
    EXPECT_EQ(m_clock.sleeps(), c.sleeps);
    // Each segment gets a limit of 30 s, whatever its outcome and however long the backoff has
    // grown.
    EXPECT_EQ(m_clock.wait_limits(), Millis(c.steps.size(), 30'000ms));
}

using enum Step;
// In the timeout case two failures sleep 100 and 200 ms and leave the backoff at 400. The timeout
// sleeps those 400 ms without doubling, so the failure after it sleeps 400 again. In the capped
// case 3200 would double to 6400 and is held at 5000. A success brings the next pause back to 100
// ms. The last argument names the tests after their cases, so names may contain only letters,
// digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Worker, BackoffTest,
    ::testing::Values(
        BackoffCase{
            "ThreeFailuresThenSuccessThenFailure", {fail, fail, fail, succeed, fail}, {100ms, 200ms, 400ms, 100ms}},
        BackoffCase{"TimeoutInARunOfFailuresKeepsTheBackoff", {fail, fail, hang, fail}, {100ms, 200ms, 400ms, 400ms}},
        BackoffCase{"CappedAtFiveSeconds",
                    {fail, fail, fail, fail, fail, fail, fail, fail},
                    {100ms, 200ms, 400ms, 800ms, 1600ms, 3200ms, 5000ms, 5000ms}},
        BackoffCase{"AbnormalEndCountsAsFailure", {throw_up, throw_up, succeed, throw_up}, {100ms, 200ms, 100ms}}),
    [](const auto& info) { return std::string(info.param.name); });

// Segments 1 and 3 are lost, one to an error and one to an exception; neither stops the worker nor
// leaves an empty file in the output.
TEST_F(WorkerTest, FilesKeepTheOrderOfTheirSegmentsMinusTheLostOnes) {
    const auto files = run({succeed, fail, succeed, throw_up, succeed});
    EXPECT_EQ(files, (std::vector<OggFile>{{0}, {2}, {4}}));
}

// A segment that fails gets a START line but no END line. The two error texts tell the causes
// apart: an error returned by the encoder is prefixed as a compression failure, while an exception
// is reported as an abnormal end of the task.
TEST_F(WorkerTest, WritesEveryLineWordForWord) {
    run({succeed, fail, throw_up});
    EXPECT_EQ(m_console.lines(),
              (std::vector<Line>{
                  {false, "===== START ==== Processing transcription request of 3 samples"},
                  {false, "===== END ==== Processing transcription request of 3 samples"},
                  {false, "Transcription successful"},
                  {false, "===== START ==== Processing transcription request of 3 samples"},
                  {true, "Transcription error: Error { message: \"Failed to compress audio data: encoder refused\" }"},
                  {false, "===== START ==== Processing transcription request of 3 samples"},
                  {true, "Transcription error: Error { message: \"task ended abnormally: boom\" }"},
              }));
}

// A segment past the limit: "Transcription timeout", and although its abandoned task
// later finishes and writes its END line, its file never reaches the emitter.
TEST_F(WorkerTest, TimedOutSegmentIsDroppedWhileItsTaskRunsToTheEnd) {
    // Makes the wait for segment 0 expire by script, so the test does not sit through the 30 s
    // limit.
    m_clock.expire_wait(0);
    auto [segment_tx, segment_rx] = runtime::channel<AudioChunk>();
    auto [file_tx, file_rx] = runtime::channel<OggFile>();
    ASSERT_TRUE(segment_tx.send(scripted_segment(hang, 0)).ok());
    ASSERT_TRUE(segment_tx.send(scripted_segment(succeed, 1)).ok());
    { auto closed = std::move(segment_tx); }
    transcription_worker(std::move(segment_rx), std::move(file_tx), m_env, scripted_encoder());
    EXPECT_EQ(count_lines("Transcription timeout"), 1u);
    // This one END line belongs to segment 1; the task of segment 0 is still held at the latch.
    EXPECT_EQ(count_lines("===== END ==== Processing transcription request of 3 samples"), 1u);
    m_release_hung.count_down();
    // The abandoned task finishes on its own time after the latch opens, so its END line has to be
    // polled for.
    ASSERT_TRUE(testing::eventually([&] {
        return count_lines("===== END ==== Processing transcription request of 3 samples") == 2;
    })) << "the abandoned task never finished";
    EXPECT_EQ(drain(file_rx), std::vector<OggFile>{{1}});
    // The timeout pauses for the starting backoff, and the success that follows adds no sleep.
    EXPECT_EQ(m_clock.sleeps(), Millis{100ms});
}

// The backoff follows the encoding, not the delivery: the middle segment is encoded but cannot be
// sent, and the failure after it still sleeps 100 ms, not 200.
TEST_F(WorkerTest, ClosedFileChannelIsReportedAndStillResetsTheBackoff) {
    run({fail, succeed, fail}, /*emitter_gone=*/true);
    EXPECT_EQ(count_lines("Failed to send transcription result: sending on a closed channel"), 1u);
    EXPECT_EQ(m_clock.sleeps(), (Millis{100ms, 100ms}));
}

TEST(TranscriptionsService, BuildsItsHttpClient) {
    auto service = TranscriptionsService::create(std::string(configured_service_key()));
    ASSERT_TRUE(service.ok()) << service.error().message;
}

}  // namespace
}  // namespace ostrelle
