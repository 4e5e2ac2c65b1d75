// The program's start-up: plugins, the command table, the context thread, the event loop and the
// setup step. main() passes the asset table the pages come from; a test build passes another.
#pragma once

#include <functional>

#include "config/context.h"

namespace ostrelle::shell {
class App;
}

namespace ostrelle {

// Never returns: the process ends when the event loop ends, or with status 101 on a fatal error.
// `after_setup` runs on the main thread right after the setup step; only test builds pass one.
[[noreturn]] void run_program(AssetServer assets, std::function<void(shell::App&)> after_setup = {});

}  // namespace ostrelle
