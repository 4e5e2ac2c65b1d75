// Helpers for the microphone tests: an application handle that records what is emitted,
// and a log sink that captures the microphone module's records.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "app_handle.h"

namespace ostrelle::testing {

struct EmittedEvent {
    std::string event;
    std::string payload;
};

// Records every emission; can be told to refuse them. Any thread.
class RecordingAppHandle final : public AppHandle {
public:
    Result<void> emit(std::string_view event, std::string json_payload) override;
    std::vector<EmittedEvent> events() const;
    void refuse_with(std::string message);

private:
    mutable std::mutex m_mutex;  // guards both members
    std::vector<EmittedEvent> m_events;
    std::optional<std::string> m_refusal;
};

// The parts of an "audio_chunk" payload the tests look at.
struct ChunkPayload {
    std::vector<std::uint8_t> chunk;
    std::uint64_t timestamp = 0;
    std::string source;
};
ChunkPayload parse_chunk_payload(const std::string& json);

struct LogRecord {
    std::string target;
    std::string level;  // spdlog's short word: "info", "warning", "error", "debug"
    std::string message;
};

// Captures records of every logger while it lives. Any thread.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // The messages of one target, in order.
    std::vector<std::string> messages(const std::string& target) const;
    int count(const std::string& message) const;

private:
    class Sink;
    std::shared_ptr<Sink> m_sink;
};

// Runs a shell command (the tests drive pactl and paplay) and answers its exit status or its output.
int run(const std::string& command);
std::string run_output(const std::string& command);

}  // namespace ostrelle::testing
