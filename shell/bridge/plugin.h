// A shell plugin: a name, a start step and the commands pages reach as "plugin:NAME|COMMAND".
//
// Plugins are registered on the builder and started in registration order when the application is
// built, on the main thread. A failing start fails the build.
#pragma once

#include <functional>
#include <string>

#include "bridge/command.h"
#include "config/context.h"

namespace ostrelle::shell {

struct Plugin {
    std::string name;
    std::function<Result<void>(const AppContext&)> start;  // may be empty
    CommandTable commands;
};

}  // namespace ostrelle::shell
