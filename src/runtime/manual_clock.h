// A clock that moves only when told to, for tests.
//
// sleep_for() returns at once, records the duration and moves both clocks on by it.
// wait_for() waits for the task for real, unless that wait (counted from 0) was marked
// with expire_wait(): then it moves the clocks on by the limit and reports a time-out
// without waiting, leaving the task running.
//
// Thread contract: any thread; guarded by m_mutex.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <vector>

#include "clock.h"

namespace ostrelle::runtime {

class ManualClock final : public Clock {
public:
    // A real wait that outlives this has hung; the test fails instead of stalling.
    static constexpr std::chrono::seconds kRealWaitCap{60};

    std::chrono::steady_clock::time_point monotonic_now() override {
        std::lock_guard lock(m_mutex);
        return m_monotonic;
    }
    std::chrono::system_clock::time_point wall_now() override {
        std::lock_guard lock(m_mutex);
        return m_wall;
    }
    void sleep_for(std::chrono::nanoseconds duration) override {
        std::lock_guard lock(m_mutex);
        m_sleeps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
        advance_locked(duration);
    }
    bool wait_for(const TaskState& task, std::chrono::nanoseconds limit) override {
        {
            std::lock_guard lock(m_mutex);
            const std::size_t number = m_wait_limits.size();
            m_wait_limits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
            if (m_expiring_waits.erase(number) > 0) {
                advance_locked(limit);
                return false;
            }
        }
        return task.wait_for(kRealWaitCap);
    }

    void advance(std::chrono::nanoseconds duration) {
        std::lock_guard lock(m_mutex);
        advance_locked(duration);
    }
    void set_wall(std::chrono::system_clock::time_point wall) {
        std::lock_guard lock(m_mutex);
        m_wall = wall;
    }
    void expire_wait(std::size_t number) {
        std::lock_guard lock(m_mutex);
        m_expiring_waits.insert(number);
    }
    std::vector<std::chrono::milliseconds> sleeps() const {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }
    std::vector<std::chrono::milliseconds> wait_limits() const {
        std::lock_guard lock(m_mutex);
        return m_wait_limits;
    }

private:
    void advance_locked(std::chrono::nanoseconds duration) {
        m_monotonic += std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration);
        m_wall += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
    }

    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_monotonic{std::chrono::hours(1)};
    std::chrono::system_clock::time_point m_wall{std::chrono::milliseconds(1'700'000'000'000)};
    std::vector<std::chrono::milliseconds> m_sleeps;
    std::vector<std::chrono::milliseconds> m_wait_limits;
    std::set<std::size_t> m_expiring_waits;
};

}  // namespace ostrelle::runtime
