// The platform's tool that opens an address with the system's handler ("xdg-open" here).
//
// Threads: any thread; run_open_tool() blocks until the tool ends.
// Errors: only a tool that cannot be started is an error, with the system's message; what
// the tool prints and how it ends are not looked at.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrelle {

inline constexpr const char* kDefaultOpenTool = "xdg-open";

// Runs `tool` with the single argument `address`, waits for it and discards its output.
Result<void> run_open_tool(std::string_view address, const std::string& tool = kDefaultOpenTool);

}  // namespace ostrelle
