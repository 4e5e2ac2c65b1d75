#include "log_outputs/log_outputs.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>
#include <system_error>

namespace ostrelle::shell {
namespace {

// The level words of our lines; spdlog's own are lower case and say "warning".
class LevelWord final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& message, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string_view word = level_word(message.level);
        dest.append(word.data(), word.data() + word.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelWord>(); }

private:
    static std::string_view level_word(spdlog::level::level_enum level) {
        switch (level) {
            case spdlog::level::trace: return "TRACE";
            case spdlog::level::debug: return "DEBUG";
            case spdlog::level::info: return "INFO";
            case spdlog::level::warn: return "WARN";
            case spdlog::level::err:
            case spdlog::level::critical: return "ERROR";
            default: return "";
        }
    }
};

std::mutex g_outputs_mutex;                  // guards g_sinks
std::vector<spdlog::sink_ptr> g_sinks;       // the installed outputs

}  // namespace

Result<void> apply_start_size_limit(const std::filesystem::path& file, std::uintmax_t limit) {
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error) return {};  // no file yet: nothing to limit
    if (size <= limit) return {};
    if (!std::filesystem::remove(file, error) || error) {
        return make_error("Failed to delete log file " + file.string() + ": " + error.message());
    }
    return {};
}

std::unique_ptr<spdlog::formatter> make_line_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    formatter->add_flag<LevelWord>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %v");
    return formatter;
}

Result<LogOutputs> open_log_outputs(const std::filesystem::path& directory, std::string_view product_name) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return make_error("Failed to create log folder " + directory.string() + ": " + error.message());
    LogOutputs outputs;
    outputs.file = directory / (std::string(product_name) + ".log");
    if (auto limited = apply_start_size_limit(outputs.file, kLogSizeLimit); !limited) return limited.error();
    try {
        // spdlog reports open failures by exception; it stops here.
        outputs.sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
        outputs.sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(outputs.file.string(), false));
    } catch (const spdlog::spdlog_ex& failure) {
        return make_error("Failed to open log file " + outputs.file.string() + ": " + failure.what());
    }
    for (auto& sink : outputs.sinks) {
        sink->set_formatter(make_line_formatter());
        sink->set_level(spdlog::level::trace);
    }
    return outputs;
}

void install_log_outputs(const LogOutputs& outputs, std::string_view product_name) {
    {
        std::lock_guard lock(g_outputs_mutex);
        g_sinks = outputs.sinks;
    }
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& logger) {
        logger->sinks() = outputs.sinks;
        logger->set_level(spdlog::level::trace);
    });
    auto fallback = std::make_shared<spdlog::logger>(std::string(product_name), outputs.sinks.begin(),
                                                     outputs.sinks.end());
    fallback->set_level(spdlog::level::trace);
    fallback->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(fallback);
    spdlog::set_level(spdlog::level::trace);
    spdlog::flush_on(spdlog::level::trace);
}

std::shared_ptr<spdlog::logger> logger_for(const std::string& target) {
    std::lock_guard lock(g_outputs_mutex);
    if (auto existing = spdlog::get(target)) return existing;
    auto logger = std::make_shared<spdlog::logger>(target, g_sinks.begin(), g_sinks.end());
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    try {
        spdlog::register_logger(logger);
    } catch (const spdlog::spdlog_ex&) {
        // Someone else registered the name meanwhile; theirs is the one to share.
        if (auto existing = spdlog::get(target)) return existing;
    }
    return logger;
}

}  // namespace ostrelle::shell
