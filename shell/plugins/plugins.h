// The shell plugins of this program, each as the shell registers it. Start order is registration
// order: process, updater, opener, deep link, file system (then the logging plugin).
#pragma once

#include <optional>

#include "bridge/plugin.h"

namespace ostrelle::plugins {

shell::Plugin make_process_plugin();
shell::Plugin make_updater_plugin();
shell::Plugin make_opener_plugin();
// Nothing when this launch handed its links to the running instance and should end now.
Result<std::optional<shell::Plugin>> make_deep_link_plugin();
shell::Plugin make_fs_plugin();

}  // namespace ostrelle::plugins
