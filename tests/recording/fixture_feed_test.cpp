// The fixture feed that benchmarks play through the recording path: every frame reaches the IO
// procs once and in order, across the fixture's end, and none is used up before a proc runs.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "tap/memory/fixture_feed.h"

namespace ostrelle {
namespace {

using tap::memory::FeedSettings;
using tap::memory::FixtureFeed;
using tap::memory::MemoryAudioSystem;

// The lock covers the proc's appends only. The test reads both vectors without it, so that reading
// has to come after feed.stop().
struct Collected {
    std::mutex mutex;
    std::vector<float> samples;
    std::vector<std::uint32_t> block_frames;
};

// Takes the first buffer alone and dereferences the input unchecked, so it suits only cycles that
// bring a buffer with data. client_data must be a Collected that outlives the running feed.
tap::OsStatus collect(tap::ObjectId, const tap::TimeStamp*, const tap::AudioBufferList* input, const tap::TimeStamp*,
                      tap::AudioBufferList*, const tap::TimeStamp*, void* client_data) {
    auto& collected = *static_cast<Collected*>(client_data);
    const tap::AudioBuffer& buffer = input->buffers.front();
    const auto* samples = static_cast<const float*>(buffer.data);
    std::lock_guard lock(collected.mutex);
    collected.samples.insert(collected.samples.end(), samples, samples + buffer.byte_size / sizeof(float));
    // Bytes become floats, then stereo frames: a full block of 512 bytes is 128 floats, recorded
    // as 64 frames.
    collected.block_frames.push_back(buffer.byte_size / sizeof(float) / 2);
    return tap::kNoError;
}

// Has no time limit: a condition that never comes true hangs the test instead of failing it.
template <typename Done>
void wait_until(Done done) {
    while (!done()) std::this_thread::yield();
}

TEST(FixtureFeed, DeliversEveryFrameOnceInOrderWhileAProcRuns) {
    struct Case {
        const char* name;
        std::uint64_t fixture_frames;
        std::uint64_t total_frames;
        std::uint32_t block_frames;
    };
    // The second row plays the fixture twice and then 530 frames more. As 2530 is 39 x 64 + 34,
    // its last block has 34 frames, and the block of frames 960 to 1023 crosses the fixture's end.
    const Case cases[] = {
        {"shorter than the fixture", 1000, 700, 64},
        {"wraps around the fixture's end, last block partial", 1000, 2530, 64},
        {"fixture of an odd frame count, one frame per cycle", 997, 2100, 1},
    };
    for (const Case& c : cases) {
        std::vector<float> fixture;
        // Left holds the frame number and right its negative less a half, so frame 3 is 3 and
        // -3.5. A lost, repeated or channel-swapped sample then shows as a wrong value, and floats
        // hold these numbers exactly, which allows comparing with equality.
        for (std::uint64_t frame = 0; frame < c.fixture_frames; ++frame) {
            fixture.push_back(static_cast<float>(frame));
            fixture.push_back(-static_cast<float>(frame) - 0.5f);
        }
        auto system = std::make_shared<MemoryAudioSystem>();
        tap::ObjectId tap = 0;
        tap::ObjectId device = 0;
        tap::IoProcId proc_id = 0;
        std::string tap_uid;
        // Declared before the feed, so it is destroyed after it; the registered proc keeps its
        // address.
        Collected collected;
        ASSERT_EQ(system->create_process_tap(tap::TapDescription::stereo_global_excluding({}), &tap), tap::kNoError);
        ASSERT_EQ(system->tap_uid(tap, &tap_uid), tap::kNoError);
        const tap::Dictionary description{
            {tap::kAggregateTapListKey, tap::Array{tap::Dictionary{{tap::kSubTapUidKey, tap_uid}}}}};
        ASSERT_EQ(system->create_aggregate_device(description, &device), tap::kNoError);
        ASSERT_EQ(system->create_io_proc_id(device, collect, &collected, &proc_id), tap::kNoError);
        FixtureFeed feed(system, fixture, FeedSettings{c.total_frames, 48000, 1e9, c.block_frames});
        // Started before the device: the cycles it tries meanwhile must not use up frames.
        feed.start();
        wait_until([&] { return feed.cycles_tried() >= 3; });
        EXPECT_EQ(feed.frames_delivered(), 0u) << c.name;
        ASSERT_EQ(system->device_start(device, proc_id), tap::kNoError);
        wait_until([&] { return feed.finished(); });
        feed.stop();
        EXPECT_EQ(feed.frames_delivered(), c.total_frames) << c.name;
        ASSERT_EQ(collected.samples.size(), c.total_frames * 2) << c.name;
        for (std::uint64_t frame = 0; frame < c.total_frames; ++frame) {
            // Past the end the expected value starts again: with 1000 fixture frames, frame 1005
            // must read 5 and -5.5.
            const auto at = static_cast<float>(frame % c.fixture_frames);
            ASSERT_EQ(collected.samples[frame * 2], at) << c.name << ", frame " << frame;
            ASSERT_EQ(collected.samples[frame * 2 + 1], -at - 0.5f) << c.name << ", frame " << frame;
        }
        // The last block may be partial and is left out. Writing i + 1 < size() keeps the bound
        // from wrapping around when no block was recorded.
        for (std::size_t i = 0; i + 1 < collected.block_frames.size(); ++i)
            ASSERT_EQ(collected.block_frames[i], c.block_frames) << c.name << ", block " << i;
    }
}

}  // namespace
}  // namespace ostrelle
