/*
 * Turns incoming audio chunks into segments for transcription and emits the resulting files as
 * application events, using three tasks linked by channels. Chunks gather in one buffer per source
 * until a pause, a length or the elapsed time ends the segment; a silence gate then drops it or
 * passes a copy on. Both buffers share one pause tracker and one flush time, so a regular segment
 * end flushes both. Channel ends are moved into the tasks that use them, so closing the input ends
 * the stages in turn.
 */
#include "system_audio_processing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "audio_event.h"
#include "silence.h"

namespace ostrelle {
namespace {

constexpr float kVoicedSecondsForPause = 3.0f;
constexpr std::int64_t kMaximumSegmentSeconds = 7;

std::string two_decimals(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

std::string overflow_line(std::string_view source, std::size_t current, std::size_t added, std::uint64_t maximum) {
    return "Buffer overflow prevention for " + std::string(source) + ": current " + std::to_string(current) +
           " + new " + std::to_string(added) + " > max " + std::to_string(maximum);
}

}  // namespace

// At 48000 this gives a pause of 14400 samples, a maximum of 384000 and a long segment of 240000.
SegmentLimits segment_limits(std::uint64_t sample_rate) {
    return SegmentLimits{static_cast<float>(sample_rate), samples_for(sample_rate, 0.3f),
                         samples_for(sample_rate, 8.0f), samples_for(sample_rate, 5.0f)};
}

void send_for_transcription(std::span<const float> samples, const runtime::Sender<AudioChunk>& segments,
                            std::uint64_t sample_rate, std::uint16_t channels, std::string_view source,
                            const PipelineEnv& env) {
    // The gate runs before the copy, so silence costs no allocation. Of 9600 samples, 480 voiced
    // ones are still too few; 481 pass.
    if (!is_worth_sending(samples)) {
        env.console->out("Skipping silent chunk from " + std::string(source));
        return;
    }
    AudioChunk segment{std::vector<float>(samples.begin(), samples.end()), std::string(source),
                       unix_millis(env.clock->wall_now()), sample_rate, channels};
    // A failed send is only reported: the segment is not retried, and the callers clear their
    // buffer either way.
    if (auto sent = segments.send(std::move(segment)); !sent)
        env.console->err("Failed to send audio for transcription: " + sent.error().message);
}

ChunkAggregator::ChunkAggregator(runtime::Sender<AudioChunk> segments, PipelineEnv env)
    : m_segments(std::move(segments)), m_env(env), m_last_flush(env.clock->monotonic_now()) {}

void ChunkAggregator::push(AudioChunk chunk) {
    if (!is_usable(chunk)) return;
    std::vector<float>* buffer = buffer_for(chunk.source);
    if (buffer == nullptr) return;
    // Limits are recomputed from each chunk's own rate. Pauses are counted before the end test, so
    // silence at the tail of this chunk can already close the segment.
    const SegmentLimits limits = segment_limits(chunk.sample_rate);
    m_pauses.count(chunk.samples, limits.pause_length);
    prevent_overflow(*buffer, chunk, limits);
    buffer->insert(buffer->end(), chunk.samples.begin(), chunk.samples.end());
    const auto now = m_env.clock->monotonic_now();
    if (!segments_end(buffer->size(), now, limits)) return;
    flush(m_system_buffer, kSourceSystemAudio, chunk, limits);
    flush(m_microphone_buffer, kSourceMicrophoneBuffer, chunk, limits);
    m_pauses.restart();
    m_last_flush = now;
}

bool ChunkAggregator::is_usable(const AudioChunk& chunk) const {
    if (chunk.samples.empty()) {
        m_env.console->err("Warning: Received empty samples for source " + chunk.source);
        return false;
    }
    // One NaN or infinity rejects the whole chunk. Let through, it would count as voiced sound in
    // the pause tracker and stay in the buffer.
    if (!std::all_of(chunk.samples.begin(), chunk.samples.end(), [](float s) { return std::isfinite(s); })) {
        m_env.console->err("Warning: Invalid samples detected in " + chunk.source + " source");
        return false;
    }
    return true;
}

std::vector<float>* ChunkAggregator::buffer_for(std::string_view source) {
    if (source == kSourceSystemAudio) return &m_system_buffer;
    if (source == kSourceMicrophoneBuffer) return &m_microphone_buffer;
    return nullptr;
}

// Makes room before the append. With a maximum of 384000, a buffer of 380000 and a chunk of 4800,
// the 380000 go out first and the chunk starts the next segment; a sum of exactly 384000 is left
// to the regular end. The pause counts and the flush time stay as they are, so this does not
// postpone the timed end.
void ChunkAggregator::prevent_overflow(std::vector<float>& buffer, const AudioChunk& chunk,
                                       const SegmentLimits& limits) {
    if (buffer.size() + chunk.samples.size() <= limits.buffer_maximum) return;
    m_env.console->out(overflow_line(chunk.source, buffer.size(), chunk.samples.size(), limits.buffer_maximum));
    if (!buffer.empty())
        send_for_transcription(buffer, m_segments, chunk.sample_rate, chunk.channels, chunk.source, m_env);
    buffer.clear();
}

// Length is that of the buffer just filled, while voiced time covers both sources. At 48000, a
// pause ends the segment after 144000 voiced samples, or from 240000 buffered samples however
// little was voiced; the maximum and the elapsed time need no pause. This is tested only when a
// chunk arrives.
bool ChunkAggregator::segments_end(std::size_t length, std::chrono::steady_clock::time_point now,
                                   const SegmentLimits& limits) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - m_last_flush).count();
    const bool in_pause = m_pauses.is_silent;
    return (m_pauses.voiced_seconds(limits.rate) >= kVoicedSecondsForPause && in_pause) ||
           length >= limits.buffer_maximum || (length >= limits.long_segment && in_pause) ||
           elapsed > kMaximumSegmentSeconds;
}

// The label names the buffer's source, because the chunk that triggered the flush may come from
// the other one. The line is written before the gate decides, so a skip message can follow it.
void ChunkAggregator::flush(std::vector<float>& buffer, std::string_view label, const AudioChunk& chunk,
                            const SegmentLimits& limits) {
    if (buffer.empty()) return;
    m_env.console->out("Sending " + std::string(label) + " buffer: samples=" + std::to_string(buffer.size()) +
                       ", duration=" + two_decimals(static_cast<float>(buffer.size()) / limits.rate) +
                       "s, silence=" + (m_pauses.is_silent ? "true" : "false"));
    send_for_transcription(buffer, m_segments, chunk.sample_rate, chunk.channels, label, m_env);
    // clear() keeps the capacity, so a long recording does not reallocate per segment.
    buffer.clear();
}

// The channel ends and the handle are taken, not borrowed: they are dropped when the task ends.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void chunk_aggregator(runtime::Receiver<AudioChunk> input, runtime::Sender<AudioChunk> segments, PipelineEnv env) {
    ChunkAggregator aggregator(std::move(segments), env);
    for (auto chunk = input.recv(); chunk; chunk = input.recv()) aggregator.push(std::move(chunk).value());
    env.console->out("Transcription task ended");
}

// NOLINTNEXTLINE(performance-unnecessary-value-param)
void chunk_emitter(runtime::Receiver<OggFile> files, std::shared_ptr<LockedAppHandle> app, PipelineEnv env) {
    // The lock is taken after the receive and released at the end of each pass, so waiting for the
    // next file never holds the application handle.
    for (auto file = files.recv(); file; file = files.recv()) {
        // A poisoned lock is taken over: the handle itself is still sound.
        auto handle = app->lock();
        SystemAudioEvent event{std::move(file).value(), unix_millis(env.clock->wall_now()), kSourceSystemAudio};
        if (auto emitted = (*handle)->emit(kAudioChunkEvent, event.to_json()); !emitted)
            env.console->err("Failed to emit transcription result: " + emitted.error().message);
    }
}

PipelineHandles process_system_audio(std::shared_ptr<LockedAppHandle> app, PipelineEnv env) {
    auto [input_sender, input_receiver] = runtime::channel<AudioChunk>();
    auto [segment_sender, segment_receiver] = runtime::channel<AudioChunk>();
    auto [file_sender, file_receiver] = runtime::channel<OggFile>();
    runtime::TaskRuntime& tasks = *env.runtime;
    // The lambdas are mutable so that the captured channel ends can be moved out; in a const
    // lambda, std::move would yield const objects that cannot be moved from.
    auto worker = tasks.spawn([segments = std::move(segment_receiver), files = std::move(file_sender), env]() mutable {
        transcription_worker(std::move(segments), std::move(files), env);
    });
    auto emitter = tasks.spawn([files = std::move(file_receiver), app = std::move(app), env]() mutable {
        chunk_emitter(std::move(files), std::move(app), env);
    });
    auto aggregator = tasks.spawn([input = std::move(input_receiver), segments = std::move(segment_sender),
                                   env]() mutable { chunk_aggregator(std::move(input), std::move(segments), env); });
    return PipelineHandles{std::move(input_sender), std::move(emitter), std::move(aggregator), std::move(worker)};
}

}  // namespace ostrelle
