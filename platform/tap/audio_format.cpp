/*
 * Validates a stream description once, then measures buffer lists against the resulting format,
 * whose frame size is known to be non-zero when dividing.
 */
#include "tap/audio_format.h"

namespace ostrelle::tap {

std::optional<AudioFormat> AudioFormat::from_stream_description(const StreamDescription& description) {
    if (description.format_id != kFormatLinearPcm) return std::nullopt;
    // The negated comparison rejects a NaN rate as well as zero and negative ones.
    if (!(description.sample_rate > 0) || description.channels_per_frame == 0) return std::nullopt;
    if (description.bytes_per_frame == 0 || description.bits_per_channel == 0) return std::nullopt;
    return AudioFormat(description);
}

std::optional<PcmBuffer> PcmBuffer::over_buffer_list(const AudioFormat& format, const AudioBufferList* list) {
    if (list == nullptr || list->buffers.empty()) return std::nullopt;
    std::size_t expected = format.is_interleaved() ? 1 : format.channel_count();
    if (list->buffers.size() != expected) return std::nullopt;
    // Division drops a partial frame: 4100 bytes at 8 per frame give 512.
    return PcmBuffer(list, list->buffers.front().byte_size / format.bytes_per_frame());
}

}  // namespace ostrelle::tap
