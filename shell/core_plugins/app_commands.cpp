/*
 * Fills command tables whose answers are fixed while the table is being built: the program's name
 * and versions, or one refusal for each command that the permission table lists under an absent
 * plugin; each body owns a copy of its text, so running it on the runtime needs no shared state.
 */
#include "core_plugins/core_plugins.h"

namespace ostrelle::shell {

CommandTable app_commands(std::string_view name, std::string_view version) {
    CommandTable table;
    auto constant = [](const std::string& value) {
        return Command{RunsOn::runtime, [value](const CommandRequest&) -> Result<Json> { return Json(value); }};
    };
    table.add("name", constant(std::string(name)));
    table.add("version", constant(std::string(version)));
    // The shell is versioned with the program.
    table.add("shell_version", constant(std::string(version)));
    return table;
}

CommandTable unavailable_commands(const PermissionTable& permissions, std::string_view plugin) {
    CommandTable table;
    // The closing "|" ends the plugin name, so prefix "plugin:fs|" matches "plugin:fs|read", which
    // is registered as "read", but not "plugin:fsx|read".
    std::string prefix = "plugin:" + std::string(plugin) + "|";
    for (const auto& [key, entries] : permissions.commands) {
        if (!key.starts_with(prefix)) continue;
        std::string command = key.substr(prefix.size());
        std::string message = "The " + std::string(plugin) + " plugin is not available in this shell (" +
                              std::string(plugin) + "." + command + " does nothing here)";
        table.add(command,
                  {RunsOn::runtime, [message](const CommandRequest&) -> Result<Json> { return make_error(message); }});
    }
    return table;
}

}  // namespace ostrelle::shell
