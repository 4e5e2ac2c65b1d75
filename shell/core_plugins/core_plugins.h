// Command tables of the shell's core plugins. Window commands touch the toolkit and run on the
// main thread; the rest run on the runtime.
#pragma once

#include <functional>
#include <string_view>

#include <gtk/gtk.h>

#include "bridge/command.h"
#include "permissions/permission_table.h"

namespace ostrelle::shell {

// Finds the window with a label, or null. Main thread only.
using WindowLookup = std::function<GtkWindow*(std::string_view label)>;

// Flags the toolkit cannot report itself, taken from the window's configuration.
struct WindowTraits {
    bool maximizable = true;
    bool minimizable = true;
};

CommandTable window_commands(const WindowLookup& lookup, WindowTraits traits);
CommandTable app_commands(std::string_view name, std::string_view version);
CommandTable path_commands();
// Every command the table allows for `plugin`, each answering that this shell has no such plugin.
CommandTable unavailable_commands(const PermissionTable& permissions, std::string_view plugin);

}  // namespace ostrelle::shell
