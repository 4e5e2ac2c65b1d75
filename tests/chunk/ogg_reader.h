// Test helpers that read an in-memory Ogg Vorbis file back with real decoders.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostrelle::testing {

struct DecodedAudio {
    int channels = 0;
    long sample_rate = 0;
    std::vector<float> samples;  // interleaved
    std::string error;           // empty when the file decoded
};

// Decodes with libvorbisfile.
DecodedAudio decode_ogg(std::span<const std::uint8_t> bytes);

struct OggPageInfo {
    bool bos = false;
    bool eos = false;
    int serial = 0;
    int packets_completed = 0;
    std::vector<std::uint8_t> body;
};

// Splits the file into pages with libogg's sync layer.
std::vector<OggPageInfo> read_pages(std::span<const std::uint8_t> bytes);

}  // namespace ostrelle::testing
