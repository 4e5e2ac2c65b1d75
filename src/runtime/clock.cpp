/*
 * Forwards the clock interface to the standard steady and system clocks and to waits that really
 * block. One stateless instance, created on first use by thread-safe static initialization, serves
 * all callers of the accessor.
 */
#include "clock.h"

#include <thread>

namespace ostrelle::runtime {
namespace {

class RealClock final : public Clock {
public:
    std::chrono::steady_clock::time_point monotonic_now() override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
    void sleep_for(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }
    bool wait_for(const TaskState& task, std::chrono::nanoseconds limit) override { return task.wait_for(limit); }
};

}  // namespace

Clock& real_clock() {
    static RealClock clock;
    return clock;
}

}  // namespace ostrelle::runtime
