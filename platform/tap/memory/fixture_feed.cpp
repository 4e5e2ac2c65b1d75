/*
 * Runs a thread that cuts the fixture into blocks and hands each to the audio system's
 * run_io_cycle(). The position moves on only when a proc ran; otherwise the same block is offered
 * again after a pause. start() and stop() manage the thread, while progress goes out through
 * atomics.
 */
#include "tap/memory/fixture_feed.h"

#include <algorithm>

namespace ostrelle::tap::memory {

FixtureFeed::FixtureFeed(std::shared_ptr<MemoryAudioSystem> system, std::vector<float> fixture, FeedSettings settings)
    : m_system(std::move(system)), m_fixture(std::move(fixture)), m_settings(settings) {
    // An odd sample would leave a half frame: it is dropped, as a stereo device never delivers one.
    m_fixture.resize(m_fixture.size() - m_fixture.size() % 2);
}

FixtureFeed::~FixtureFeed() { stop(); }

void FixtureFeed::start() {
    if (m_thread.joinable()) return;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void FixtureFeed::stop() {
    // The flag is read between blocks, so the join waits out the cycle or sleep in progress.
    m_stopping = true;
    if (m_thread.joinable()) m_thread.join();
}

void FixtureFeed::fill_block(std::uint64_t first_frame, std::uint32_t frames, std::vector<float>& block) const {
    const std::uint64_t fixture_frames = m_fixture.size() / 2;
    block.clear();
    for (std::uint64_t frame = first_frame; frame < first_frame + frames; ++frame) {
        // Needs at least one fixture frame, which run() checks first, or the modulo divides by
        // zero. With 3 fixture frames, first_frame 2 and frames 2, it reads frames 2 and 0:
        // samples 4, 5, 0, 1.
        const std::uint64_t at = (frame % fixture_frames) * 2;
        block.push_back(m_fixture[at]);
        block.push_back(m_fixture[at + 1]);
    }
}

void FixtureFeed::run() {
    using Clock = std::chrono::steady_clock;
    if (m_fixture.empty() || m_settings.block_frames == 0 || !(m_settings.speed > 0)) {
        m_finished = true;
        return;
    }
    const double frames_per_second = m_settings.sample_rate * m_settings.speed;
    std::vector<float> block;
    std::uint64_t delivered = 0;
    Clock::time_point started{};
    bool running = false;
    while (!m_stopping && delivered < m_settings.total_frames) {
        const auto frames = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(m_settings.block_frames, m_settings.total_frames - delivered));
        fill_block(delivered, frames, block);
        AudioBufferList input{{AudioBuffer{2, static_cast<std::uint32_t>(block.size() * sizeof(float)), block.data()}}};
        const int ran = m_system->run_io_cycle(input);
        ++m_tried;
        if (ran == 0) {
            std::this_thread::sleep_for(m_settings.idle_wait);
            continue;
        }
        if (!running) {
            started = Clock::now();
            running = true;
        }
        delivered += frames;
        m_delivered = delivered;
        // Paced on the frames delivered, not on the cycles: a late cycle does not slow the whole feed.
        const auto due = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                       static_cast<double>(delivered) / frames_per_second));
        // 480 frames at 48000 Hz and speed 10 are due 1 ms after the start. A time already past
        // returns at once, so a late feed catches up.
        std::this_thread::sleep_until(due);
    }
    m_finished = delivered >= m_settings.total_frames;
}

}  // namespace ostrelle::tap::memory
