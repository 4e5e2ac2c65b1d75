// Turns one segment of float samples into one complete in-memory Ogg Vorbis file.
//
// Any thread may call it; calls share nothing but the C runtime's random generator,
// which seeds each stream's serial number from the current second.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace ostrelle {

// Clamps to [-1, 1] (NaN becomes -1), scales by 32767 in single precision and
// rounds halves away from zero, so results lie in [-32767, 32767].
std::int16_t float_to_pcm16(float sample);

// Interleaved samples in; the bytes of one Ogg bitstream carrying one Vorbis stream
// at VBR quality 0.1 out. The only failure is an encoder libvorbisenc refuses:
// "Failed to create Vorbis encoder: " and the library's reason.
Result<std::vector<std::uint8_t>> compress_to_ogg(std::span<const float> samples, std::uint64_t sample_rate,
                                                  std::uint16_t channels);

}  // namespace ostrelle
