#include "task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "manual_clock.h"
#include "poisonable_mutex.h"

namespace ostrelle::runtime {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, JoinDeliversValueOrAbnormalEnd) {
    TaskRuntime runtime;
    auto value = runtime.spawn([] { return 42; });
    auto thrown = runtime.spawn([]() -> int { throw std::runtime_error("boom"); });
    auto nothing = runtime.spawn([] {});
    EXPECT_EQ(value.join().value(), 42);
    const auto failure = thrown.join();
    ASSERT_FALSE(failure.ok());
    EXPECT_EQ(failure.error().message, std::string(kTaskEndedAbnormally) + ": boom");
    EXPECT_TRUE(nothing.join().ok());
}

TEST(TaskRuntime, WaitForTimesOutWhileTheTaskRunsOn) {
    TaskRuntime runtime;
    std::latch release(1);
    auto task = runtime.spawn([&release] {
        release.wait();
        return 1;
    });
    EXPECT_FALSE(task.wait_for(20ms));
    EXPECT_FALSE(task.is_finished());
    release.count_down();
    EXPECT_TRUE(task.wait_for(10s));
    EXPECT_EQ(task.join().value(), 1);
}

// Tasks that block for good must not starve others: with more blocked tasks than the
// initial threads, every task still starts.
TEST(TaskRuntime, BlockingTasksNeverStarveNewOnes) {
    constexpr int kTasks = 24;
    TaskRuntime runtime(RuntimeOptions{.initial_threads = 2});
    std::latch all_started(kTasks);
    std::vector<JoinHandle<void>> tasks;
    for (int i = 0; i < kTasks; ++i) tasks.push_back(runtime.spawn([&all_started] { all_started.arrive_and_wait(); }));
    for (auto& task : tasks) ASSERT_TRUE(task.wait_for(30s)) << "a task never started";
    EXPECT_GE(runtime.thread_count(), static_cast<std::size_t>(kTasks));
}

TEST(TaskRuntime, TasksMaySpawnTasksAndDroppedHandlesStillRun) {
    std::atomic<int> ran = 0;
    {
        TaskRuntime runtime;
        auto outer = runtime.spawn([&runtime, &ran] {
            auto inner = runtime.spawn([&ran] { return ++ran; });
            return inner.join().value();
        });
        EXPECT_EQ(outer.join().value(), 1);
        for (int i = 0; i < 10; ++i) runtime.spawn([&ran] { ++ran; });  // handles dropped at once
    }                                                                   // the destructor waits for them
    EXPECT_EQ(ran.load(), 11);
}

TEST(ManualClock, ExpiredWaitAdvancesTimeWithoutWaiting) {
    TaskRuntime runtime;
    ManualClock clock;
    std::latch release(1);
    auto task = runtime.spawn([&release] { release.wait(); });
    clock.expire_wait(0);
    const auto before = clock.monotonic_now();
    EXPECT_FALSE(clock.wait_for(task.state(), 30s));
    EXPECT_EQ(clock.monotonic_now() - before, 30s);
    release.count_down();
    EXPECT_TRUE(clock.wait_for(task.state(), 30s));
    clock.sleep_for(250ms);
    EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{250ms}));
}

TEST(PoisonableMutex, HolderLeavingByExceptionPoisonsAndNextHolderTakesOver) {
    PoisonableMutex<int> value(1);
    {
        auto guard = value.lock();
        *guard = 2;
        EXPECT_FALSE(guard.was_poisoned());
    }
    EXPECT_FALSE(value.is_poisoned());
    try {
        auto guard = value.lock();
        *guard = 3;
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(value.is_poisoned());
    auto guard = value.lock();
    EXPECT_TRUE(guard.was_poisoned());
    EXPECT_EQ(*guard, 3);
}

}  // namespace
}  // namespace ostrelle::runtime
