/*
 * Lets the microphone tests observe what the code under test sends out and logs. Emitted events
 * and log records are stored under a lock and handed out as copies, so a test can read them while
 * another thread still adds more. A log capture is attached to the log outputs from its
 * construction to its destruction, and its queries filter a fresh copy of all records.
 */
#include "test_support.h"

#include <cstdio>
#include <cstdlib>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "log/log.h"

namespace ostrelle::testing {

Result<void> RecordingAppHandle::emit(std::string_view event, std::string json_payload) {
    std::lock_guard lock(m_mutex);
    // A refused event is not recorded, and the refusal stays in force for later calls.
    if (m_refusal) return make_error(*m_refusal);
    m_events.push_back({std::string(event), std::move(json_payload)});
    return {};
}

std::vector<EmittedEvent> RecordingAppHandle::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

void RecordingAppHandle::refuse_with(std::string message) {
    std::lock_guard lock(m_mutex);
    m_refusal = std::move(message);
}

ChunkPayload parse_chunk_payload(const std::string& json) {
    auto parsed = nlohmann::json::parse(json);
    // at() and get() throw on a missing key or a wrong type, so a malformed payload fails the test
    // instead of yielding defaults.
    return ChunkPayload{parsed.at("chunk").get<std::vector<std::uint8_t>>(),
                        parsed.at("timestamp").get<std::uint64_t>(), parsed.at("source").get<std::string>()};
}

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogRecord> records() {
        std::lock_guard lock(mutex_);
        return m_records;
    }

protected:
    // The base sink calls this with mutex_ already held, so locking it here would deadlock. The
    // message only views its text, hence the copies.
    void sink_it_(const spdlog::details::log_msg& message) override {
        auto level = spdlog::level::to_string_view(message.level);
        m_records.push_back({std::string(message.logger_name.begin(), message.logger_name.end()),
                             std::string(level.begin(), level.end()),
                             std::string(message.payload.begin(), message.payload.end())});
    }
    void flush_() override {}

private:
    std::vector<LogRecord> m_records;  // guarded by the base sink's mutex_
};

LogCapture::LogCapture() : m_sink(std::make_shared<Sink>()) { log::add_output(m_sink); }
LogCapture::~LogCapture() { log::remove_output(m_sink); }

std::vector<LogRecord> LogCapture::records() const { return m_sink->records(); }

std::vector<std::string> LogCapture::messages(const std::string& target) const {
    std::vector<std::string> out;
    for (const auto& record : records()) {
        if (record.target == target) out.push_back(record.message);
    }
    return out;
}

int LogCapture::count(const std::string& message) const {
    int found = 0;
    for (const auto& record : records()) found += record.message == message ? 1 : 0;
    return found;
}

int run(const std::string& command) { return std::system(command.c_str()); }

std::string run_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // A pipe that cannot be opened gives the same empty string as a command that prints nothing.
    if (!pipe) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

}  // namespace ostrelle::testing
