#include "transcriber_pool.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace ostrelle::service {

namespace {

using Clock = std::chrono::steady_clock;

// How often a queued request asks whether its client is still there.
constexpr std::chrono::milliseconds kQueuedCheckInterval{200};
// Decodes of less audio than this say more about the set-up than about the rate.
constexpr double kShortestMeasuredSeconds = 0.5;
constexpr double kLongestRetryAfterSeconds = 60.0;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int default_decoder_count() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? static_cast<int>(cores) - 1 : 1;
}

Result<std::unique_ptr<TranscriberPool>> TranscriberPool::create(const TranscriberFactory& make, PoolLimits limits) {
    if (limits.decoders < 1) return make_error("A transcriber pool needs at least one decoder");
    // One after another: the speech library's logging set-up is process-wide, and loading two at
    // once closes the log file under the other.
    std::vector<std::unique_ptr<Transcriber>> decoders;
    for (int i = 0; i < limits.decoders; ++i) {
        auto made = make();
        if (!made) return made.error();
        decoders.push_back(std::move(made.value()));
    }
    return std::unique_ptr<TranscriberPool>(new TranscriberPool(std::move(decoders), limits));
}

TranscriberPool::TranscriberPool(std::vector<std::unique_ptr<Transcriber>> decoders, PoolLimits limits)
    : m_limits(limits), m_idle(std::move(decoders)) {}

PoolReply TranscriberPool::transcribe(const DecodedVoice& voice, std::string_view language,
                                      const KeepGoing& still_wanted) {
    const double audio = voice.duration_seconds();
    std::unique_lock lock(m_mutex);
    if (const double estimate = reply_estimate_locked(audio); must_wait_locked() && estimate > m_limits.reply_seconds) {
        ++m_refused;
        m_changed.notify_all();
        // The wait beyond the limit is what has to drain first; a minute at most, so the client checks back.
        const double over = std::clamp(estimate - m_limits.reply_seconds, 1.0, kLongestRetryAfterSeconds);
        return {VoiceVerdict::Busy,
                "The transcriber is busy: " + std::to_string(m_queue.size()) +
                    " uploads wait ahead of this one and could not be answered in time",
                static_cast<int>(std::ceil(over))};
    }
    const Waiter me{audio};
    if (!wait_for_turn(lock, me, still_wanted)) return {VoiceVerdict::Abandoned, "The client has gone"};
    std::unique_ptr<Transcriber> decoder = std::move(m_idle.back());
    m_idle.pop_back();
    ++m_running;
    m_running_audio += audio;
    m_changed.notify_all();
    lock.unlock();

    bool gave_up = false;
    const auto started = Clock::now();
    auto text = decoder->transcribe(voice, language, [&] {
        if (still_wanted()) return true;
        gave_up = true;
        return false;
    });
    const double decode_seconds = seconds_since(started);

    lock.lock();
    finish_locked(std::move(decoder), audio, decode_seconds, text.ok() && !gave_up);
    if (gave_up) {
        ++m_abandoned;
        return {VoiceVerdict::Abandoned, "The client has gone"};
    }
    if (!text) return {VoiceVerdict::Failed, text.error().message};
    ++m_transcribed;
    return {VoiceVerdict::Transcribed, std::move(text.value())};
}

// Joins the queue and waits until this request is first and a decoder is free; false when its client
// went away first, and then it has left the queue.
bool TranscriberPool::wait_for_turn(std::unique_lock<std::mutex>& lock, const Waiter& me,
                                    const KeepGoing& still_wanted) {
    m_queue.push_back(&me);
    m_queued_audio += me.audio_seconds;
    m_changed.notify_all();
    auto last_check = Clock::now();
    while (m_queue.front() != &me || m_idle.empty()) {
        m_changed.wait_for(lock, kQueuedCheckInterval);
        if (m_queue.front() == &me && !m_idle.empty()) break;
        if (Clock::now() - last_check < kQueuedCheckInterval) continue;
        lock.unlock();
        const bool wanted = still_wanted();
        lock.lock();
        last_check = Clock::now();
        if (!wanted) {
            m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &me));
            m_queued_audio -= me.audio_seconds;
            ++m_abandoned;
            m_changed.notify_all();
            return false;
        }
    }
    m_queue.pop_front();
    m_queued_audio -= me.audio_seconds;
    return true;
}

void TranscriberPool::finish_locked(std::unique_ptr<Transcriber> decoder, double audio_seconds, double decode_seconds,
                                    bool measured) {
    m_idle.push_back(std::move(decoder));
    --m_running;
    m_running_audio -= audio_seconds;
    // A moving average: the rate follows the machine's load within a few decodes.
    if (measured && audio_seconds >= kShortestMeasuredSeconds)
        m_seconds_per_audio_second = 0.8 * m_seconds_per_audio_second + 0.2 * (decode_seconds / audio_seconds);
    m_changed.notify_all();
}

bool TranscriberPool::must_wait_locked() const { return m_idle.empty() || !m_queue.empty(); }

// The time until a new request's reply: the queue ahead shared by every decoder (the running decodes
// counted half done), then its own decode.
double TranscriberPool::reply_estimate_locked(double audio_seconds) const {
    const double ahead = m_queued_audio + m_running_audio / 2;
    return (ahead / m_limits.decoders + audio_seconds) * m_seconds_per_audio_second;
}

PoolStats TranscriberPool::stats_locked() const {
    return {m_limits.decoders, static_cast<int>(m_queue.size()), m_running, m_transcribed, m_abandoned, m_refused};
}

PoolStats TranscriberPool::stats() const {
    std::lock_guard lock(m_mutex);
    return stats_locked();
}

bool TranscriberPool::wait_until(const std::function<bool(const PoolStats&)>& holds,
                                 std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return holds(stats_locked()); });
}

}  // namespace ostrelle::service
