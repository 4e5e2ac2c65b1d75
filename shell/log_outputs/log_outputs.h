// Log outputs: standard output plus one file, lines "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message"
// in UTC, every level. The file is checked once, when the outputs open: a file larger than the
// limit is deleted and begun anew; later growth is left until the next start.
//
// open/install from the main thread at start; the sinks themselves are thread-safe.
#pragma once

#include <spdlog/spdlog.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/result.h"

namespace ostrelle::shell {

inline constexpr std::uintmax_t kLogSizeLimit = 40'000;

// Deletes `file` when it is larger than `limit` bytes. A missing file is fine.
Result<void> apply_start_size_limit(const std::filesystem::path& file, std::uintmax_t limit);

struct LogOutputs {
    std::filesystem::path file;
    std::vector<spdlog::sink_ptr> sinks;
};

// Creates the folder, applies the size limit and opens the file for appending, plus standard output.
Result<LogOutputs> open_log_outputs(const std::filesystem::path& directory, std::string_view product_name);

// Makes these the outputs of every logger (the logging module gives them the line format) and the
// product-named logger the default for the shell's own records.
void install_log_outputs(const LogOutputs& outputs, std::string_view product_name);

}  // namespace ostrelle::shell
