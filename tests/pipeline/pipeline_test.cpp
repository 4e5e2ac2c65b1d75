// The whole pipeline on a real runtime with the real encoder: chunks in, decodable
// "audio_chunk" events out, and an orderly end when the input closes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "audio_event.h"
#include "ogg_reader.h"
#include "pipeline_fixtures.h"
#include "system_audio_processing.h"
#include "transcriptions.h"

namespace ostrelle {
namespace {

using namespace std::chrono_literals;
using runtime::RecordingConsole;
using testing::RecordingAppHandle;

constexpr std::size_t kChunkSamples = 1'024;  // 512 stereo frames, as the IO proc delivers

AudioChunk tone_chunk(std::size_t index, float amplitude) {
    AudioChunk chunk{std::vector<float>(kChunkSamples), "system_audio", 0, 48'000, 2};
    for (std::size_t i = 0; i < kChunkSamples; ++i) {
        const double frame = static_cast<double>(index * kChunkSamples / 2 + i / 2);
        chunk.samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * frame / 48'000));
    }
    return chunk;
}

// The "chunk" array of an "audio_chunk" payload, back as bytes.
OggFile chunk_bytes(const std::string& payload) {
    OggFile bytes;
    const auto open = payload.find('[');
    const auto close = payload.find(']');
    std::size_t value = 0;
    for (std::size_t i = open + 1; i <= close; ++i) {
        if (payload[i] == ',' || payload[i] == ']') {
            bytes.push_back(static_cast<std::uint8_t>(value));
            value = 0;
        } else {
            value = value * 10 + static_cast<std::size_t>(payload[i] - '0');
        }
    }
    return bytes;
}

TEST(Pipeline, SegmentsReachThePageAsOggFilesAndTheStagesEndInTurn) {
    runtime::ManualClock clock;
    RecordingConsole console;
    runtime::TaskRuntime tasks;
    auto handle = std::make_shared<RecordingAppHandle>();
    auto service = TranscriptionsService::create("test-key");
    ASSERT_TRUE(service.ok()) << service.error().message;
    auto pipeline = TranscribeState::from(
        process_system_audio(std::make_shared<LockedAppHandle>(handle),
                             PipelineEnv{.runtime = &tasks, .clock = &clock, .console = &console}),
        std::move(service).value());
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(console.lines().empty()) << "idle tasks must stay quiet";

    // 3.1 s of tone, then a pause: one segment of 148,480 + 14,336 samples.
    std::size_t index = 0;
    for (; index < 145; ++index) ASSERT_TRUE(pipeline.input.offer(tone_chunk(index, 0.5f)).ok());
    for (int pause = 0; pause < 15; ++pause, ++index) ASSERT_TRUE(pipeline.input.offer(tone_chunk(index, 0.0f)).ok());
    ASSERT_TRUE(testing::eventually([&] { return handle->emitted().size() == 1; })) << "no audio_chunk arrived";

    const auto emitted = handle->emitted()[0];
    EXPECT_EQ(emitted.event, kAudioChunkEvent);
    EXPECT_TRUE(emitted.payload.ends_with(R"(,"source":"system_audio"})"));
    const auto decoded = testing::decode_ogg(chunk_bytes(emitted.payload));
    ASSERT_TRUE(decoded.error.empty()) << decoded.error;
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_EQ(decoded.sample_rate, 48'000);
    EXPECT_EQ(decoded.samples.size(), 145 * kChunkSamples + 15 * kChunkSamples);

    { auto closed = std::move(pipeline.input); }
    for (auto* task : {&pipeline.aggregator, &pipeline.worker, &pipeline.emitter})
        ASSERT_TRUE(task->wait_for(60s)) << "a stage did not end after its input closed";
    EXPECT_EQ(console.lines().back(), (RecordingConsole::Line{false, "Transcription task ended"}));
}

// A recording's first block comes more than 7 s after the last segment end and so ends a segment of
// its own, one 10 ms block long; the encoder still makes a file of it, as of any segment that passes
// the silence gate.
TEST(Pipeline, AFirstSegmentOfOneBlockIsEncoded) {
    constexpr std::size_t kBlockSamples = 960;  // 480 stereo frames, one 10 ms IO cycle
    runtime::ManualClock clock;
    RecordingConsole console;
    runtime::TaskRuntime tasks;
    const PipelineEnv env{.runtime = &tasks, .clock = &clock, .console = &console};
    auto [segment_sender, segment_receiver] = runtime::channel<AudioChunk>();
    auto [file_sender, file_receiver] = runtime::channel<OggFile>();
    {
        ChunkAggregator aggregator(std::move(segment_sender), env);
        clock.advance(std::chrono::seconds(8));
        AudioChunk block = tone_chunk(0, 0.5f);
        block.samples.resize(kBlockSamples);
        aggregator.push(std::move(block));
    }
    transcription_worker(std::move(segment_receiver), std::move(file_sender), env);

    std::vector<OggFile> files;
    for (auto file = file_receiver.try_recv(); file; file = file_receiver.try_recv())
        files.push_back(std::move(file).value());
    ASSERT_EQ(files.size(), 1u);
    const auto decoded = testing::decode_ogg(files[0]);
    ASSERT_TRUE(decoded.error.empty()) << decoded.error;
    EXPECT_EQ(decoded.samples.size(), kBlockSamples);
    for (const auto& line : console.lines()) EXPECT_FALSE(line.is_error) << line.text;
}

}  // namespace
}  // namespace ostrelle
