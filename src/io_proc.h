// The IO proc of the system-audio aggregate device and the context it reads.
//
// Threads: proc runs on the device's IO thread. It takes no lock, never waits and does no
// logging on its normal path: one bounded copy, one clock read and a non-blocking offer.
#pragma once

#include "pipeline_types.h"
#include "tap/audio_format.h"
#include "tap/audio_system.h"

namespace ostrelle {

// What proc reads through its client data. Made once per start and never changed, so the
// IO thread reads it without a lock; the recording context keeps it alive until the device
// has stopped.
struct Ctx {
    runtime::Sender<AudioChunk> sender;  // the pipeline's input
    tap::AudioFormat format;             // the tap's format
};

// System audio always travels as 48 kHz stereo, whatever the tap reports.
inline constexpr std::uint64_t kSystemAudioSampleRate = 48000;
inline constexpr std::uint16_t kSystemAudioChannels = 2;
inline constexpr const char* kNullAudioDataMessage = "Null pointer encountered in audio data";

// One IO cycle: copies the first input buffer into an AudioChunk and offers it to the
// pipeline. Always returns 0; a cycle without data is skipped.
tap::OsStatus proc(tap::ObjectId device, const tap::TimeStamp* now, const tap::AudioBufferList* input,
                   const tap::TimeStamp* input_time, tap::AudioBufferList* output, const tap::TimeStamp* output_time,
                   void* client_data);

}  // namespace ostrelle
