// A shell plugin: a name, a start step and the commands pages reach as "plugin:NAME|COMMAND".
//
// Plugins are registered on the builder and started in registration order when the application is
// built, on the main thread. A failing start fails the build.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_handle.h"

#include "bridge/command.h"
#include "config/context.h"

namespace ostrelle::shell {

// What a plugin reaches once the application exists. Both may be used from any thread.
struct PluginHost {
    std::shared_ptr<AppHandle> app;
    // Sends one message (JSON text) to the page channel {"__channel__": id}.
    std::function<void(std::int64_t channel_id, std::string json_message)> send_to_channel;
};

struct Plugin {
    std::string name;
    std::function<Result<void>(const AppContext&)> start;  // may be empty
    CommandTable commands;
    std::vector<std::string> page_scripts;          // run at document start in local pages, after the bridge
    std::function<void(const PluginHost&)> attach;  // may be empty; called once the application exists
};

}  // namespace ostrelle::shell
