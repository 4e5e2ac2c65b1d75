// The time sources of the pipeline, injectable so tests can step through seconds and
// back-offs without waiting. Production uses real_clock().
//
// Thread contract: every Clock may be used from any thread at once.
#pragma once

#include <chrono>

#include "task_runtime.h"

namespace ostrelle::runtime {

class Clock {
public:
    virtual ~Clock() = default;

    virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
    virtual std::chrono::system_clock::time_point wall_now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
    // Waits for `task` at most `limit`; true when the task finished first.
    virtual bool wait_for(const TaskState& task, std::chrono::nanoseconds limit) = 0;
};

// The system's clocks; sleeping and waiting block the calling thread for real.
Clock& real_clock();

}  // namespace ostrelle::runtime
