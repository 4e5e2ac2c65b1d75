#include "task_runtime.h"

#include <system_error>

namespace ostrelle::runtime {

bool TaskState::is_finished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void TaskState::wait() const {
    std::unique_lock lock(m_mutex);
    m_finished_cv.wait(lock, [this] { return m_finished; });
}

bool TaskState::wait_for(std::chrono::nanoseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_finished_cv.wait_for(lock, limit, [this] { return m_finished; });
}

void TaskState::mark_finished() {
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_finished_cv.notify_all();
}

TaskRuntime::TaskRuntime(RuntimeOptions options) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < options.initial_threads; ++i) start_thread();
}

TaskRuntime::~TaskRuntime() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work_cv.notify_all();
    // Tasks may still spawn tasks (and threads) while the first ones are joined.
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        if (threads.empty()) break;
        for (auto& thread : threads) thread.join();
        threads.clear();
    }
}

TaskRuntime& TaskRuntime::shared() {
    static TaskRuntime* runtime = new TaskRuntime();
    return *runtime;
}

std::size_t TaskRuntime::thread_count() const {
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void TaskRuntime::submit(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
        if (m_queue.size() > m_idle) start_thread();
    }
    m_work_cv.notify_one();
}

void TaskRuntime::start_thread() {
    // Without a new thread the task still runs once a busy thread is free again; the
    // initial threads guarantee there is at least one.
    try {
        m_threads.emplace_back([this] { run_worker(); });
    } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): the queued task waits, as above
    }
}

void TaskRuntime::run_worker() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_work_cv.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        --m_idle;
        if (m_queue.empty()) return;
        auto job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

}  // namespace ostrelle::runtime
