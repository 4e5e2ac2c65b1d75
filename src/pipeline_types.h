// What the stages of the system-audio pipeline pass to each other, and what they run on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app_handle.h"
#include "channel.h"
#include "clock.h"
#include "console.h"
#include "poisonable_mutex.h"
#include "task_runtime.h"

namespace ostrelle {

// One piece of captured audio as PCM samples (the page's `AudioChunk` is the encoded Ogg file);
// moved by value through the channels, never shared.
struct AudioChunk {
    std::vector<float> samples;   // interleaved by channel
    std::string source;           // "system_audio" or "microphone"
    std::uint64_t timestamp = 0;  // milliseconds since the Unix epoch when made
    std::uint64_t sample_rate = 0;
    std::uint16_t channels = 0;
};

// One complete Ogg Vorbis file.
using OggFile = std::vector<std::uint8_t>;

// The application handle behind the mutex only the emitter locks. The shell owns the
// handle for the life of the program.
using LockedAppHandle = runtime::PoisonableMutex<std::shared_ptr<AppHandle>>;

// The runtime, the clocks and the console a stage uses; all three outlive the stage.
struct PipelineEnv {
    runtime::TaskRuntime* runtime = &runtime::TaskRuntime::shared();
    runtime::Clock* clock = &runtime::real_clock();
    runtime::Console* console = &runtime::standard_console();
};

inline constexpr const char* kSourceMicrophoneBuffer = "microphone";

}  // namespace ostrelle
