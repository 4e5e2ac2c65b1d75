// An audio format made from a stream description, and a PCM buffer that views one IO
// cycle's buffer list without copying it. Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "tap/audio_system.h"

namespace ostrelle::tap {

class AudioFormat {
public:
    // Empty when the description is not linear PCM or lacks a rate, channels or frame size.
    static std::optional<AudioFormat> from_stream_description(const StreamDescription& description);

    double sample_rate() const { return m_description.sample_rate; }
    std::uint32_t channel_count() const { return m_description.channels_per_frame; }
    bool is_interleaved() const { return (m_description.format_flags & kFormatFlagIsNonInterleaved) == 0; }
    // Bytes of one frame in one buffer (one channel's sample when not interleaved).
    std::uint32_t bytes_per_frame() const { return m_description.bytes_per_frame; }
    const StreamDescription& stream_description() const { return m_description; }

private:
    explicit AudioFormat(const StreamDescription& description) : m_description(description) {}
    StreamDescription m_description;
};

// A view of someone else's buffer list in a given format. It must not outlive the list.
class PcmBuffer {
public:
    // Empty when there is no list or its number of buffers does not fit the format.
    static std::optional<PcmBuffer> over_buffer_list(const AudioFormat& format, const AudioBufferList* list);

    // Whole frames in the first buffer.
    std::uint32_t frame_length() const { return m_frame_length; }
    const AudioBufferList& buffer_list() const { return *m_list; }

private:
    PcmBuffer(const AudioBufferList* list, std::uint32_t frame_length) : m_list(list), m_frame_length(frame_length) {}
    const AudioBufferList* m_list;
    std::uint32_t m_frame_length;
};

}  // namespace ostrelle::tap
