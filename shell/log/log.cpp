/*
 * Keeps one spdlog logger per target name in a process-wide registry and points them all at a
 * single dist sink. Changing the outputs edits the children of that sink, so loggers already
 * handed out need no update. The line layout belongs to each child sink, which therefore gets its
 * formatter before it is attached.
 */
#include "log/log.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace ostrelle::log {
namespace {

// spdlog spells levels "info", "warning"; our lines use "INFO", "WARN".
class UpperLevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& message, const std::tm&, spdlog::memory_buf_t& out) override {
        std::string_view word = level_word(message.level);
        out.append(word.data(), word.data() + word.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevelFlag>(); }

private:
    static std::string_view level_word(spdlog::level::level_enum level) {
        switch (level) {
            case spdlog::level::trace: return "TRACE";
            case spdlog::level::debug: return "DEBUG";
            case spdlog::level::info: return "INFO";
            case spdlog::level::warn: return "WARN";
            // Our facility has five levels; critical records are errors too.
            default: return "ERROR";
        }
    }
};

std::unique_ptr<spdlog::formatter> make_line_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    // The flag must be registered before set_pattern, which looks up custom flags while compiling
    // the pattern. A warn record "x" for target "webview" ends in "[webview][WARN] x".
    formatter->add_flag<UpperLevelFlag>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %v");
    return formatter;
}

// The mutex covers only the map: the outputs pointer is set at construction and then only read,
// and the dist sink does its own locking.
struct Registry {
    std::mutex mutex;  // guards loggers
    std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs = make_outputs();

    static std::shared_ptr<spdlog::sinks::dist_sink_mt> make_outputs() {
        // Until the shell sets its outputs, records go to standard output.
        auto stdout_sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
        apply_line_format(*stdout_sink);
        auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
        dist->add_sink(stdout_sink);
        return dist;
    }
};

Registry& registry() {
    // Never destroyed: loggers may still log from other threads while the program exits.
    static Registry* instance = new Registry();
    return *instance;
}

}  // namespace

void apply_line_format(spdlog::sinks::sink& sink) { sink.set_formatter(make_line_formatter()); }

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    Registry& reg = registry();
    // Held across lookup and insertion, so two threads asking for a new target at once get the
    // same logger.
    std::lock_guard lock(reg.mutex);
    auto found = reg.loggers.find(std::string(target));
    if (found != reg.loggers.end()) return found->second;
    auto created = std::make_shared<spdlog::logger>(std::string(target), reg.outputs);
    // A new spdlog logger starts at info, which would drop trace and debug records.
    created->set_level(spdlog::level::trace);
    // Flushes after each record, so a crash does not lose buffered lines.
    created->flush_on(spdlog::level::trace);
    reg.loggers.emplace(std::string(target), created);
    return created;
}

// The pointers must not be null. An empty list leaves every logger without an output.
void set_outputs(std::vector<spdlog::sink_ptr> sinks) {
    for (auto& sink : sinks) apply_line_format(*sink);
    registry().outputs->set_sinks(std::move(sinks));
}

void add_output(spdlog::sink_ptr sink) {
    apply_line_format(*sink);
    registry().outputs->add_sink(std::move(sink));
}

void remove_output(const spdlog::sink_ptr& sink) { registry().outputs->remove_sink(sink); }

// The backslash is doubled to keep the result unambiguous: a line break becomes \n, while a typed
// backslash and n become \\n. Bytes from 0x80 up pass unchanged, so UTF-8 text survives.
std::string escape_control_characters(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            // Byte 0x1b splits into 1 and 11, giving \x1b.
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace ostrelle::log
