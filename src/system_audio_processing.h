// The system-audio pipeline: IO proc -> input channel -> chunk_aggregator -> segment
// channel -> transcription_worker -> file channel -> chunk_emitter -> "audio_chunk".
//
// Each stage is one long-lived task on the runtime that loops on a blocking receive; a
// stage ends when its input has no sender left, and the next stage then ends in turn.
// The aggregator writes its diagnostics to the console's output and warnings to its error.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "pipeline_types.h"
#include "silence.h"
#include "transcriptions.h"

namespace ostrelle {

// The segment limits of one chunk, from its sample rate in single precision.
struct SegmentLimits {
    float rate = 0;
    std::uint64_t pause_length = 0;    // r * 0.3
    std::uint64_t buffer_maximum = 0;  // r * 8
    std::uint64_t long_segment = 0;    // r * 5.0
};
SegmentLimits segment_limits(std::uint64_t sample_rate);

// The silence gate: sends one copy of `samples` when more than a twentieth of them are
// voiced, else writes "Skipping silent chunk from " and the source.
void send_for_transcription(std::span<const float> samples, const runtime::Sender<AudioChunk>& segments,
                            std::uint64_t sample_rate, std::uint16_t channels, std::string_view source,
                            const PipelineEnv& env);

// The aggregator's state and its per-chunk step. Aggregator task only.
class ChunkAggregator {
public:
    ChunkAggregator(runtime::Sender<AudioChunk> segments, PipelineEnv env);

    void push(AudioChunk chunk);

    std::size_t system_buffer_size() const { return m_system_buffer.size(); }
    std::size_t microphone_buffer_size() const { return m_microphone_buffer.size(); }

private:
    bool is_usable(const AudioChunk& chunk) const;
    std::vector<float>* buffer_for(std::string_view source);
    void prevent_overflow(std::vector<float>& buffer, const AudioChunk& chunk, const SegmentLimits& limits);
    bool segments_end(std::size_t length, std::chrono::steady_clock::time_point now, const SegmentLimits& limits) const;
    void flush(std::vector<float>& buffer, std::string_view label, const AudioChunk& chunk,
               const SegmentLimits& limits);

    runtime::Sender<AudioChunk> m_segments;
    PipelineEnv m_env;
    std::vector<float> m_system_buffer;
    std::vector<float> m_microphone_buffer;
    std::chrono::steady_clock::time_point m_last_flush;
    PauseTracker m_pauses;  // one for both sources, not one per buffer
};

// Returns when the input channel closes, after writing "Transcription task ended".
void chunk_aggregator(runtime::Receiver<AudioChunk> input, runtime::Sender<AudioChunk> segments, PipelineEnv env);

// Emits each file as "audio_chunk" with source "system_audio"; `app` must not be empty.
void chunk_emitter(runtime::Receiver<OggFile> files, std::shared_ptr<LockedAppHandle> app, PipelineEnv env);

struct PipelineHandles {
    runtime::Sender<AudioChunk> input;
    runtime::JoinHandle<void> emitter;
    runtime::JoinHandle<void> aggregator;
    runtime::JoinHandle<void> worker;
};

// Builds the input, segment and file channels and starts the worker, the emitter and the
// aggregator, in that order. Cannot fail.
PipelineHandles process_system_audio(std::shared_ptr<LockedAppHandle> app, PipelineEnv env = {});

// Read-only after start-up: the input sender may be copied from any thread. The task
// handles are kept, never awaited or cancelled.
struct TranscribeState {
    runtime::Sender<AudioChunk> input;
    TranscriptionsService service;
    runtime::JoinHandle<void> emitter;
    runtime::JoinHandle<void> aggregator;
    runtime::JoinHandle<void> worker;

    static TranscribeState from(PipelineHandles handles, TranscriptionsService service) {
        return TranscribeState{std::move(handles.input), std::move(service), std::move(handles.emitter),
                               std::move(handles.aggregator), std::move(handles.worker)};
    }
};

}  // namespace ostrelle
