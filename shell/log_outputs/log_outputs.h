// Log outputs: standard output plus one file, lines "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message"
// in UTC, every level. The file is checked once, when the outputs open: a file larger than the
// limit is deleted and begun anew; later growth is left until the next start.
//
// open/install from the main thread at start; the sinks themselves are thread-safe.
#pragma once

#include <spdlog/spdlog.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/result.h"

namespace ostrelle::shell {

inline constexpr std::uintmax_t kLogSizeLimit = 40'000;

// Deletes `file` when it is larger than `limit` bytes. A missing file is fine.
Result<void> apply_start_size_limit(const std::filesystem::path& file, std::uintmax_t limit);

// The formatter of every output.
std::unique_ptr<spdlog::formatter> make_line_formatter();

struct LogOutputs {
    std::filesystem::path file;
    std::vector<spdlog::sink_ptr> sinks;
};

// Creates the folder, applies the size limit and opens the file for appending, plus standard output.
Result<LogOutputs> open_log_outputs(const std::filesystem::path& directory, std::string_view product_name);

// Routes every logger to the outputs: the ones that exist now and the default logger, named after
// the product, with no level filter.
void install_log_outputs(const LogOutputs& outputs, std::string_view product_name);

// A logger for `target` over the installed outputs; created on first use.
std::shared_ptr<spdlog::logger> logger_for(const std::string& target);

}  // namespace ostrelle::shell
