// The program's start-up: plugins, the command table, the context thread, the event loop and the
// setup step. main() passes the asset table the pages come from; a test build passes another.
#pragma once

#include "config/context.h"

namespace ostrelle {

// Never returns: the process ends when the event loop ends, or with status 101 on a fatal error.
[[noreturn]] void run_program(AssetServer assets);

}  // namespace ostrelle
