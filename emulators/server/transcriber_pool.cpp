#include "transcriber_pool.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace ostrelle::service {

namespace {

using Clock = std::chrono::steady_clock;

// A chunk follows on from its stream's last one when it arrives no later than its own length after
// it, with this much to spare for encoding and upload.
constexpr double kFollowOnSpareSeconds = 3.0;
// A stream not heard from for this long has ended; its state is dropped.
constexpr std::chrono::seconds kStreamForgotten{120};
constexpr std::size_t kMaxStreams = 1024;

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
                                      const KeepGoing& still_wanted, const std::string& stream,
                                      const std::string& chunk) {
    const double audio = voice.duration_seconds();
    const auto arrived = Clock::now();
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
    const unsigned long arrival = ++m_arrivals;
    const Waiter me{audio};
    if (!wait_for_turn(lock, me, still_wanted)) return {VoiceVerdict::Abandoned, "The client has gone"};

    // Another chunk of the same stream still decoding leaves this one without the stream's memory:
    // the one before it has not ended yet.
    forget_old_streams_locked(Clock::now());
    StreamState* state = nullptr;
    VoiceStream memory;
    bool with_memory = false;
    if (!stream.empty()) {
        state = &m_streams[stream];
        with_memory = !state->decoding;
        if (with_memory) {
            memory = state->memory;
            const double gap = std::chrono::duration<double>(arrived - state->last_arrival).count();
            if (gap > audio + kFollowOnSpareSeconds) memory.tail = {};
            state->decoding = true;
        }
        state->last_arrival = std::max(state->last_arrival, arrived);
        ++state->users;
    }
    std::unique_ptr<Transcriber> decoder = take_decoder_locked(state);
    ++m_running;
    m_running_audio += audio;
    m_changed.notify_all();
    lock.unlock();

    bool gave_up = false;
    const auto started = Clock::now();
    const KeepGoing keep_going = [&] {
        if (still_wanted()) return true;
        gave_up = true;
        return false;
    };
    const std::string previous = memory.chunk;
    Result<HeardVoice> text = HeardVoice{};
    if (state) {
        text = decoder->transcribe_following(voice, language, keep_going, memory, chunk);
    } else if (auto plain = decoder->transcribe(voice, language, keep_going); plain) {
        text = HeardVoice{std::move(plain.value())};
    } else {
        text = plain.error();
    }
    const double decode_seconds = seconds_since(started);

    lock.lock();
    if (state) {
        // The map's nodes stay put, and a stream is forgotten only while none of its requests runs.
        if (with_memory) state->decoding = false;
        --state->users;
        state->decoder = decoder.get();
        if (text.ok() && !gave_up && arrival > state->latest) {
            state->memory = std::move(memory);
            state->latest = arrival;
        }
    }
    finish_locked(std::move(decoder), audio, decode_seconds, text.ok() && !gave_up);
    if (gave_up) {
        ++m_abandoned;
        return {VoiceVerdict::Abandoned, "The client has gone"};
    }
    if (!text) return {VoiceVerdict::Failed, text.error().message};
    ++m_transcribed;
    HeardVoice& heard = text.value();
    PoolReply reply{VoiceVerdict::Transcribed, std::move(heard.text)};
    reply.tentative = heard.tentative;
    if (heard.revised >= 0 && !previous.empty()) reply.revises = previous, reply.revised = heard.revised;
    return reply;
}

// The stream's own decoder when it is free; otherwise the one idle longest, which is least likely
// to be another stream's.
std::unique_ptr<Transcriber> TranscriberPool::take_decoder_locked(const StreamState* stream) {
    auto chosen = m_idle.begin();
    if (stream && stream->decoder) {
        const auto own = std::find_if(m_idle.begin(), m_idle.end(),
                                      [&](const auto& decoder) { return decoder.get() == stream->decoder; });
        if (own != m_idle.end()) chosen = own;
    }
    std::unique_ptr<Transcriber> decoder = std::move(*chosen);
    m_idle.erase(chosen);
    return decoder;
}

void TranscriberPool::forget_old_streams_locked(Clock::time_point now) {
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        const bool old = now - it->second.last_arrival > kStreamForgotten;
        it = old && it->second.users == 0 ? m_streams.erase(it) : std::next(it);
    }
    while (m_streams.size() >= kMaxStreams) {
        auto oldest = m_streams.end();
        for (auto it = m_streams.begin(); it != m_streams.end(); ++it) {
            if (it->second.users == 0 &&
                (oldest == m_streams.end() || it->second.last_arrival < oldest->second.last_arrival))
                oldest = it;
        }
        if (oldest == m_streams.end()) break;
        m_streams.erase(oldest);
    }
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
