// Plays a recorded fixture into an in-memory audio system's IO procs on a clock faster than real
// time, as the system's IO thread would: benchmarks drive the whole recording path with it.
//
// The fixture is interleaved stereo float; it is played from its first frame again as often as
// needed to fill `total_frames`. A cycle runs only while some IO proc is started; frames that no
// proc took are held back, so every frame reaches the procs once, in order. The clock starts at
// the first cycle that ran.
// Threads: start() begins the feeding thread; stop() and the destructor end it. The other
// methods may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "tap/memory/memory_audio_system.h"

namespace ostrelle::tap::memory {

struct FeedSettings {
    std::uint64_t total_frames = 0;
    double sample_rate = 48000;
    double speed = 1;                           // how many times faster than real time
    std::uint32_t block_frames = 480;           // frames per IO cycle
    std::chrono::microseconds idle_wait{1000};  // pause between tries while no proc is started
};

class FixtureFeed {
public:
    FixtureFeed(std::shared_ptr<MemoryAudioSystem> system, std::vector<float> fixture, FeedSettings settings);
    ~FixtureFeed();
    FixtureFeed(const FixtureFeed&) = delete;
    FixtureFeed& operator=(const FixtureFeed&) = delete;

    void start();
    void stop();

    std::uint64_t frames_delivered() const { return m_delivered.load(); }
    bool finished() const { return m_finished.load(); }
    // Cycles tried, whether or not a proc ran.
    std::uint64_t cycles_tried() const { return m_tried.load(); }

private:
    void run();
    // The next block, wrapped around the fixture's end; at most `frames` frames.
    void fill_block(std::uint64_t first_frame, std::uint32_t frames, std::vector<float>& block) const;

    std::shared_ptr<MemoryAudioSystem> m_system;
    std::vector<float> m_fixture;
    FeedSettings m_settings;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_finished{false};
    std::atomic<std::uint64_t> m_delivered{0};
    std::atomic<std::uint64_t> m_tried{0};
};

}  // namespace ostrelle::tap::memory
