// Small fixtures shared by the pipeline tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_handle.h"
#include "manual_clock.h"
#include "pipeline_types.h"

namespace ostrelle::testing {

// The count covers the values of both channels together: 1,024 samples at the default two channels
// are 512 frames. Every sample gets the same value.
inline AudioChunk make_chunk(std::size_t sample_count, float value, std::string source = "system_audio",
                             std::uint64_t rate = 48'000, std::uint16_t channels = 2) {
    return AudioChunk{std::vector<float>(sample_count, value), std::move(source), 0, rate, channels};
}

// Keeps every emitted event; fails the emits whose number (from 0) is listed.
class RecordingAppHandle final : public AppHandle {
public:
    struct Emitted {
        std::string event;
        std::string payload;
    };

    // The clock is borrowed and must outlive the handle; with a null clock, emits take no time.
    explicit RecordingAppHandle(std::vector<std::size_t> failing = {}, runtime::ManualClock* clock = nullptr)
        : m_failing(std::move(failing)), m_clock(clock) {}

    Result<void> emit(std::string_view event, std::string json_payload) override {
        std::lock_guard lock(m_mutex);
        // Failed emits use up a number too, so {0} fails the first attempt and lets the second
        // through.
        const std::size_t number = m_attempts++;
        // Time moves on before the failure check, so a failing emit also costs 5 ms.
        if (m_clock != nullptr) m_clock->advance(std::chrono::milliseconds(5));
        for (std::size_t failing : m_failing)
            if (failing == number) return make_error("web view is gone");
        m_emitted.push_back(Emitted{std::string(event), std::move(json_payload)});
        return {};
    }
    // Returns a copy made under the lock, so a test can look at the events while an emitter task
    // is still adding more.
    std::vector<Emitted> emitted() const {
        std::lock_guard lock(m_mutex);
        return m_emitted;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::size_t> m_failing;
    runtime::ManualClock* m_clock;
    std::size_t m_attempts = 0;
    std::vector<Emitted> m_emitted;
};

// Polls `done` until it holds or `limit` passes.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // The limit is real time, not the manual clock's, and is looked at only after the
        // condition has failed, so the condition is tested at least once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Takes what is queued now and stops at the first empty answer without waiting. Call it after the
// sending side has finished, or later items are missed.
template <typename T>
std::vector<T> drain(const runtime::Receiver<T>& receiver) {
    std::vector<T> items;
    for (auto item = receiver.try_recv(); item; item = receiver.try_recv()) items.push_back(std::move(item).value());
    return items;
}

}  // namespace ostrelle::testing
