// PulseAudio backend of the audio input layer (PipeWire serves the same protocol).
//
// Devices are the server's sources except the monitors of sinks, which belong to the
// system-audio tap. A device's name is the source's description. Include only from the
// factory; feature code uses audio_input.h.
#pragma once

#include <cstdint>
#include <memory>

#include "audio_input/audio_input.h"

namespace ostrelle::audio_input::pulse {

Result<std::shared_ptr<Host>> make_host();

// Stream sizes chosen for every input stream, in milliseconds of audio. The block is what
// the data callback receives when no buffer size is asked for; the server keeps up to the
// buffer length of unread audio, which is how long one callback may take before samples
// are lost (the block that ends a segment also encodes it).
inline constexpr std::uint32_t kDefaultBlockMillis = 20;
inline constexpr std::uint32_t kBufferMillis = 2000;

}  // namespace ostrelle::audio_input::pulse
