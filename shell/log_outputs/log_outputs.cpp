/*
 * Prepares the log folder and file, builds the standard output and file sinks, and then makes them
 * the program's outputs. Opening and installing are separate steps, so a failed open returns an
 * error and leaves the current outputs in place.
 */
#include "log_outputs/log_outputs.h"

#include "log/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <system_error>

namespace ostrelle::shell {

Result<void> apply_start_size_limit(const std::filesystem::path& file, std::uintmax_t limit) {
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error) return {};  // no file yet: nothing to limit
    // A file of exactly the limit stays: with 40000, a size of 40000 is kept and 40001 is deleted.
    if (size <= limit) return {};
    if (!std::filesystem::remove(file, error) || error) {
        return make_error("Failed to delete log file " + file.string() + ": " + error.message());
    }
    return {};
}

Result<LogOutputs> open_log_outputs(const std::filesystem::path& directory, std::string_view product_name) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return make_error("Failed to create log folder " + directory.string() + ": " + error.message());
    LogOutputs outputs;
    outputs.file = directory / (std::string(product_name) + ".log");
    // Must come before the file sink opens the file; deleting it afterwards would leave the sink
    // writing to an unlinked file.
    TRY(apply_start_size_limit(outputs.file, kLogSizeLimit));
    try {
        // spdlog reports open failures by exception; it stops here.
        outputs.sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
        // The false argument means no truncation, so earlier runs' lines stay.
        outputs.sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(outputs.file.string(), false));
    } catch (const spdlog::spdlog_ex& failure) {
        return make_error("Failed to open log file " + outputs.file.string() + ": " + failure.what());
    }
    return outputs;
}

void install_log_outputs(const LogOutputs& outputs, std::string_view product_name) {
    // Every logger of the program, the shell's own included, writes through these outputs.
    log::set_outputs(outputs.sinks);
    spdlog::set_default_logger(log::logger(product_name));
}

}  // namespace ostrelle::shell
