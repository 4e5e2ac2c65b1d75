#include "io_proc.h"

#include <algorithm>
#include <cstdio>

#include "audio_event.h"

namespace ostrelle {

tap::OsStatus proc(tap::ObjectId, const tap::TimeStamp*, const tap::AudioBufferList* input, const tap::TimeStamp*,
                   tap::AudioBufferList*, const tap::TimeStamp*, void* client_data) {
    if (client_data == nullptr) return tap::kNoError;
    const auto& ctx = *static_cast<const Ctx*>(client_data);
    auto buffer = tap::PcmBuffer::over_buffer_list(ctx.format, input);
    if (!buffer) return tap::kNoError;
    const std::uint32_t frame_length = buffer->frame_length();
    const tap::AudioBuffer& first = buffer->buffer_list().buffers.front();
    if (first.data == nullptr) {
        // The one message on this thread: it means the system handed us a broken cycle.
        std::fputs(kNullAudioDataMessage, stderr);
        std::fputc('\n', stderr);
        return tap::kNoError;
    }
    if (frame_length == 0) return tap::kNoError;
    const std::size_t count = std::min<std::size_t>(std::size_t{frame_length} * 2, first.byte_size / sizeof(float));
    AudioChunk chunk;
    // Built from the range: one copy, without first zero-filling what the copy overwrites.
    const auto* samples = static_cast<const float*>(first.data);
    chunk.samples.assign(samples, samples + count);
    chunk.source = kSourceSystemAudio;
    chunk.timestamp = unix_millis_now();
    chunk.sample_rate = kSystemAudioSampleRate;
    chunk.channels = kSystemAudioChannels;
    // A refused chunk means the pipeline is gone; capture goes on and the chunk is dropped.
    (void)ctx.sender.offer(std::move(chunk));
    return tap::kNoError;
}

}  // namespace ostrelle
