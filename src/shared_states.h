// The shared states the setup step registers, as commands receive them.
//
// `RecordingState` and `AudioRecorder` are registered, and injected, as their poisonable mutexes:
// a recording command that ends by an exception leaves the lock poisoned, and the next command
// takes it over and sees that it was. The recording commands take the `AudioRecorder` lock first
// and the `RecordingState` lock second. `TranscribeState` needs no lock: it is only read.
#pragma once

#include <memory>

#include "poisonable_mutex.h"

namespace ostrelle {

class AudioRecorder;
class RecordingContext;

// The system-audio capture in progress, if any. The recording context comes with the recording commands.
struct RecordingState {
    std::shared_ptr<RecordingContext> context;
};

using RecordingStateMutex = runtime::PoisonableMutex<RecordingState>;
using AudioRecorderMutex = runtime::PoisonableMutex<AudioRecorder>;

}  // namespace ostrelle
