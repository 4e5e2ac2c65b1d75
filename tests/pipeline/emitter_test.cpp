/*
 * Runs chunk_emitter on the test's own thread and compares what reaches a recording app handle
 * with exact JSON payloads. The files are queued and the sending end is closed before the emitter
 * starts, so the call returns once the channel is drained and the results can be read without
 * waiting. Timestamps come from a manual clock and error lines go to a recording console, so both
 * can be checked word for word.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline_fixtures.h"
#include "system_audio_processing.h"

namespace ostrelle {
namespace {

using namespace std::chrono_literals;
using runtime::RecordingConsole;
using testing::RecordingAppHandle;

class EmitterTest : public ::testing::Test {
protected:
    runtime::ManualClock m_clock;
    RecordingConsole m_console;
    // The emitter is called directly rather than started as a task, so the environment carries no
    // runtime.
    PipelineEnv m_env{.runtime = nullptr, .clock = &m_clock, .console = &m_console};

    // Emits the files through `app` until the file channel is drained.
    void run(const std::vector<OggFile>& files, std::shared_ptr<LockedAppHandle> app) {
        auto [tx, rx] = runtime::channel<OggFile>();
        for (const auto& file : files) ASSERT_TRUE(tx.send(file).ok());
        { auto closed = std::move(tx); }
        chunk_emitter(std::move(rx), std::move(app), m_env);
    }
};

TEST_F(EmitterTest, EmitsEachFileInOrderWithItsOwnEmissionTime) {
    m_clock.set_wall(std::chrono::system_clock::time_point(1'700'000'000'000ms));
    auto handle = std::make_shared<RecordingAppHandle>(std::vector<std::size_t>{}, &m_clock);
    run({{1, 2}, {255}}, std::make_shared<LockedAppHandle>(handle));
    const auto emitted = handle->emitted();
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0].event, "audio_chunk");
    EXPECT_EQ(emitted[0].payload, R"({"chunk":[1,2],"timestamp":1700000000000,"source":"system_audio"})");
    // The handle moves the clock on by 5 ms inside the first emit, so a stamp taken for each file
    // ends in 005 here. One stamp shared by both files would end in 000 again.
    EXPECT_EQ(emitted[1].payload, R"({"chunk":[255],"timestamp":1700000000005,"source":"system_audio"})");
    EXPECT_TRUE(m_console.lines().empty());
}

TEST_F(EmitterTest, FailedEmitIsReportedAndTheNextFileStillGoesOut) {
    auto handle = std::make_shared<RecordingAppHandle>(std::vector<std::size_t>{0});
    run({{1}, {2}}, std::make_shared<LockedAppHandle>(handle));
    EXPECT_EQ(m_console.lines(),
              (std::vector<RecordingConsole::Line>{{true, "Failed to emit transcription result: web view is gone"}}));
    ASSERT_EQ(handle->emitted().size(), 1u);
    EXPECT_TRUE(handle->emitted()[0].payload.starts_with(R"({"chunk":[2],)"));
}

TEST_F(EmitterTest, PoisonedLockIsTakenOverAndTimeBeforeEpochGivesZero) {
    auto handle = std::make_shared<RecordingAppHandle>();
    auto locked = std::make_shared<LockedAppHandle>(handle);
    try {
        // The guard is released while the exception unwinds, and that is what leaves the lock
        // poisoned.
        auto guard = locked->lock();
        throw std::runtime_error("a holder failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(locked->is_poisoned());
    // One second before the epoch would be -1000 ms; the payload below carries 0 instead.
    m_clock.set_wall(std::chrono::system_clock::time_point(-1s));
    run({{9}}, locked);
    ASSERT_EQ(handle->emitted().size(), 1u);
    EXPECT_EQ(handle->emitted()[0].payload, R"({"chunk":[9],"timestamp":0,"source":"system_audio"})");
}

}  // namespace
}  // namespace ostrelle
