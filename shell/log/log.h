// The program's logging facility: one logger per target, all writing to one set of outputs.
//
// Every record of every logger passes through a single distributing sink, so the shell can
// set the final outputs (standard output and the log file) once, at start-up, and loggers
// created before that follow the change. Records are never filtered by level or target.
//
// Threads: every function here may be called from any thread; loggers are thread-safe.
// Logging takes spdlog's sink lock, so real-time paths log only off their normal path.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace ostrelle::log {

// The logger for a target such as "Ostrelle::microphone_audio"; the same object on every call.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// Replaces the outputs of every logger. Each sink gets the program's line format:
// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message", time in UTC.
void set_outputs(std::vector<spdlog::sink_ptr> sinks);

// Adds or removes one output, keeping the others (tests capture records this way).
void add_output(spdlog::sink_ptr sink);
void remove_output(const spdlog::sink_ptr& sink);

// Applies the line format to a sink, for outputs made elsewhere.
void apply_line_format(spdlog::sinks::sink& sink);

}  // namespace ostrelle::log
