// The multi-threaded task runtime: every command body, the pipeline's long-lived tasks and
// the short encoding tasks run here, each on a thread of its own while it runs.
//
// Tasks may block (a channel receive, a wait for another task), so the pool never lets a
// queued task wait behind busy threads: spawn() starts another thread whenever no idle
// thread is left to take the task. Threads stay for reuse and are never retired; the pool
// is as large as the peak number of tasks running at once.
//
// Thread contract: spawn() may be called from any thread, including from inside a task.
// A JoinHandle may be waited on from any thread; join() takes the outcome once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/result.h"

namespace ostrelle::runtime {

inline constexpr const char* kTaskEndedAbnormally = "task ended abnormally";

// What a waiter sees of a task: whether it has finished. Any thread.
class TaskState {
public:
    virtual ~TaskState() = default;

    bool is_finished() const;
    void wait() const;
    // True when the task finished within `limit`.
    bool wait_for(std::chrono::nanoseconds limit) const;

protected:
    void mark_finished();
    mutable std::mutex m_mutex;

private:
    mutable std::condition_variable m_finished_cv;
    bool m_finished = false;  // Guarded by m_mutex.
};

template <typename T>
class TaskOutcome final : public TaskState {
public:
    void finish(Result<T> outcome) {
        {
            std::lock_guard lock(m_mutex);
            m_outcome.emplace(std::move(outcome));
        }
        mark_finished();
    }
    Result<T> take() {
        wait();
        std::lock_guard lock(m_mutex);
        if (!m_outcome) return make_error("task outcome already taken");
        Result<T> outcome = std::move(*m_outcome);
        m_outcome.reset();
        return outcome;
    }

private:
    std::optional<Result<T>> m_outcome;  // Guarded by m_mutex.
};

// Dropping a handle detaches the task: it runs to its end and its outcome is discarded.
template <typename T>
class JoinHandle {
public:
    explicit JoinHandle(std::shared_ptr<TaskOutcome<T>> outcome) : m_outcome(std::move(outcome)) {}

    bool is_finished() const { return m_outcome->is_finished(); }
    bool wait_for(std::chrono::nanoseconds limit) const { return m_outcome->wait_for(limit); }
    const TaskState& state() const { return *m_outcome; }

    // Waits for the task. A task that threw fails with kTaskEndedAbnormally and the reason.
    Result<T> join() { return m_outcome->take(); }

private:
    std::shared_ptr<TaskOutcome<T>> m_outcome;
};

struct RuntimeOptions {
    // Threads started up front, so spawning rarely has to create one.
    std::size_t initial_threads = 4;
};

class TaskRuntime {
public:
    explicit TaskRuntime(RuntimeOptions options = {});
    // Runs every queued task and waits for every running one: close the channels that
    // long-lived tasks wait on before destroying a runtime.
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // The program's runtime. Never destroyed: its long-lived tasks run until the process ends.
    static TaskRuntime& shared();

    template <typename F>
    auto spawn(F body) -> JoinHandle<std::invoke_result_t<F&>> {
        using T = std::invoke_result_t<F&>;
        auto outcome = std::make_shared<TaskOutcome<T>>();
        submit([outcome, body = std::move(body)]() mutable { run_body<T>(*outcome, body); });
        return JoinHandle<T>(outcome);
    }

    std::size_t thread_count() const;

private:
    template <typename T, typename F>
    static void run_body(TaskOutcome<T>& outcome, F& body) {
        try {
            if constexpr (std::is_void_v<T>) {
                body();
                outcome.finish(Result<void>());
            } else {
                outcome.finish(Result<T>(body()));
            }
        } catch (const std::exception& failure) {
            outcome.finish(make_error(std::string(kTaskEndedAbnormally) + ": " + failure.what()));
        } catch (...) {
            outcome.finish(make_error(kTaskEndedAbnormally));
        }
    }

    void submit(std::function<void()> job);
    void start_thread();  // Caller holds m_mutex.
    void run_worker();

    mutable std::mutex m_mutex;
    std::condition_variable m_work_cv;
    std::deque<std::function<void()>> m_queue;  // Guarded by m_mutex.
    std::vector<std::thread> m_threads;         // Guarded by m_mutex.
    std::size_t m_idle = 0;                     // Guarded by m_mutex.
    bool m_stopping = false;                    // Guarded by m_mutex.
};

}  // namespace ostrelle::runtime
