// The logging plugin: opens the outputs when it starts, and lets pages log through "plugin:log|log".
#pragma once

#include "bridge/plugin.h"

namespace ostrelle::shell {

// Logs into `directory` (the application's log folder in the program).
Plugin make_log_plugin(std::filesystem::path directory);

}  // namespace ostrelle::shell
