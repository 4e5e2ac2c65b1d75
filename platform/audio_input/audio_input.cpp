/*
 * Turns sample formats and stream configurations into log text, and derives a stream's sample
 * format from the kind of callback it was given.
 */
#include "audio_input/audio_input.h"

#include <spdlog/fmt/fmt.h>

namespace ostrelle::audio_input {

std::string_view to_string(SampleFormat format) {
    switch (format) {
        case SampleFormat::I8: return "I8";
        case SampleFormat::U8: return "U8";
        case SampleFormat::I16: return "I16";
        case SampleFormat::U16: return "U16";
        case SampleFormat::I24: return "I24";
        case SampleFormat::I32: return "I32";
        case SampleFormat::F32: return "F32";
        case SampleFormat::F64: return "F64";
    }
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    return "unknown";
}

std::string debug_string(const SupportedStreamConfig& config) {
    std::string buffer_size = "Unknown";
    if (config.buffer_size) {
        buffer_size =
            fmt::format("Range {{ min: {}, max: {} }}", config.buffer_size->min_frames, config.buffer_size->max_frames);
    }
    // A fixed rate prints as "48000", a range as "8000..48000".
    std::string rate = config.min_sample_rate == config.max_sample_rate
                           ? fmt::format("{}", config.min_sample_rate)
                           : fmt::format("{}..{}", config.min_sample_rate, config.max_sample_rate);
    return fmt::format("StreamConfig {{ channels: {}, sample_rate: {}, buffer_size: {}, sample_format: {} }}",
                       config.channels, rate, buffer_size, to_string(config.sample_format));
}

SampleFormat format_of(const DataCallback& callback) {
    // The numbers follow the order of alternatives in DataCallback, so reordering that variant
    // means changing these cases too. The default covers the float callback.
    switch (callback.index()) {
        case 0: return SampleFormat::I16;
        case 1: return SampleFormat::U16;
        default: return SampleFormat::F32;
    }
}

}  // namespace ostrelle::audio_input
