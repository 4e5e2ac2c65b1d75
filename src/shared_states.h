// The shared states the setup step registers, as commands receive them.
//
// `Guarded<T>` pairs a state with the mutex that guards it; the recording commands hold it for
// their whole run. The recording context itself comes with the recording commands.
#pragma once

#include <memory>
#include <mutex>

namespace ostrelle {

template <typename T>
struct Guarded {
    template <typename... Args>
    explicit Guarded(Args&&... args) : value(std::forward<Args>(args)...) {}
    std::mutex mutex;  // guards value
    T value;
};

class RecordingContext;

// The system-audio capture in progress, if any.
struct RecordingState {
    std::shared_ptr<RecordingContext> context;
};

}  // namespace ostrelle
