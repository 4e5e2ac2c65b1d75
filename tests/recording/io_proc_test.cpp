// The IO proc over scripted cycles: what reaches the pipeline, and what is skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "io_proc.h"
#include "tap/memory/memory_audio_system.h"

namespace ostrelle {
namespace {

using tap::memory::stereo_float_description;

// One mono frame is 4 bytes, half of a stereo one, which makes a length computed as frames x 8
// larger than the buffer.
tap::StreamDescription mono_float_description() {
    return tap::StreamDescription{
        48000, tap::kFormatLinearPcm, tap::kFormatFlagIsFloat | tap::kFormatFlagIsPacked, 4, 1, 4, 1, 32, 0};
}

// Each test gets a new fixture and so a new, empty channel. The contexts send into its first half
// and the test reads the second.
struct ProcFixture : ::testing::Test {
    // The conversion result is dereferenced unchecked, so the description must be one that
    // AudioFormat accepts.
    Ctx make_ctx(const tap::StreamDescription& description) {
        return Ctx{channel.first, *tap::AudioFormat::from_stream_description(description)};
    }
    // The list points into the vector's storage, so the vector must outlive it and not be resized.
    // byte_size is not checked against the vector and must stay within four times its size.
    static tap::AudioBufferList list_of(std::vector<float>& samples, std::uint32_t byte_size) {
        return tap::AudioBufferList{{tap::AudioBuffer{2, byte_size, samples.data()}}};
    }
    // Calls the proc directly on the test's thread, so whatever it sent is already in the channel
    // when this returns. Both ctx and input may be null, which the skipping test relies on.
    tap::OsStatus run(Ctx* ctx, const tap::AudioBufferList* input) {
        tap::TimeStamp now{};
        tap::AudioBufferList output;
        return proc(7, &now, input, &now, &output, &now, ctx);
    }

    std::pair<runtime::Sender<AudioChunk>, runtime::Receiver<AudioChunk>> channel = runtime::channel<AudioChunk>();
};

TEST_F(ProcFixture, CopiesOneCycleIntoA48kStereoChunk) {
    // The samples field counts floats, not frames. 512 stereo frames give 1024; the mono row has
    // 300 frames in 1200 bytes, where frames x 8 would ask for 2400, so the chunk stops at 300.
    // The 44.1 kHz row keeps its 200 floats, as nothing is resampled.
    struct Case {
        const char* name;
        tap::StreamDescription format;
        std::uint32_t byte_size;
        std::size_t samples;
    };
    // The chunk is always tagged 48 kHz stereo; its length follows the frames but never
    // reads past the buffer's bytes.
    const Case cases[] = {
        {"512 stereo frames", stereo_float_description(), 512 * 8, 1024},
        {"44.1 kHz tap", stereo_float_description(44100), 100 * 8, 200},
        {"fewer bytes than frames x 8", mono_float_description(), 300 * 4, 300},
    };
    for (const Case& c : cases) {
        Ctx ctx = make_ctx(c.format);
        std::vector<float> samples(2048);
        // A rising ramp makes every sample different, so comparing the last one also catches a
        // chunk copied from the wrong offset.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) / 4096.0f;
        auto input = list_of(samples, c.byte_size);
        EXPECT_EQ(run(&ctx, &input), tap::kNoError) << c.name;
        auto chunk = channel.second.try_recv();
        ASSERT_TRUE(chunk.ok()) << c.name;
        EXPECT_EQ(chunk.value().samples.size(), c.samples) << c.name;
        EXPECT_EQ(chunk.value().samples.back(), samples[c.samples - 1]) << c.name;
        EXPECT_EQ(chunk.value().source, "system_audio");
        EXPECT_EQ(chunk.value().sample_rate, 48000u);
        EXPECT_EQ(chunk.value().channels, 2u);
        // A clock value in seconds since 1970 would be far below this bound; one in milliseconds
        // passes.
        EXPECT_GT(chunk.value().timestamp, 1'600'000'000'000u);
    }
}

TEST_F(ProcFixture, SkipsCyclesWithoutData) {
    Ctx ctx = make_ctx(stereo_float_description());
    std::vector<float> samples(64);
    auto empty = list_of(samples, 0);
    // The size is not zero here, so only the null pointer can be the reason for skipping.
    auto null_data = tap::AudioBufferList{{tap::AudioBuffer{2, 512, nullptr}}};
    auto two_buffers =
        tap::AudioBufferList{{tap::AudioBuffer{1, 64, samples.data()}, tap::AudioBuffer{1, 64, samples.data()}}};

    ::testing::internal::CaptureStderr();
    // The silent cases run under one capture and the null pointer under another, which ties the
    // message to that case alone.
    EXPECT_EQ(run(&ctx, &empty), tap::kNoError);
    EXPECT_EQ(run(nullptr, &empty), tap::kNoError);
    EXPECT_EQ(run(&ctx, nullptr), tap::kNoError);
    EXPECT_EQ(run(&ctx, &two_buffers), tap::kNoError);  // no buffer fits an interleaved format
    std::string quiet = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(&ctx, &null_data), tap::kNoError);
    std::string null_message = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(quiet, "");
    EXPECT_EQ(null_message, "Null pointer encountered in audio data\n");
    // All the cycles above share one channel, so a single empty read covers them together.
    EXPECT_FALSE(channel.second.try_recv().ok());
}

TEST_F(ProcFixture, DropsChunksSilentlyOnceThePipelineIsGone) {
    Ctx ctx = make_ctx(stereo_float_description());
    // The context's sender still belongs to the old channel, whose receiver is destroyed by this
    // assignment; the new receiver only takes its place in the fixture.
    channel.second = runtime::channel<AudioChunk>().second;  // the only receiver goes
    std::vector<float> samples(1024, 0.5f);
    auto input = list_of(samples, 4096);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(&ctx, &input), tap::kNoError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace ostrelle
