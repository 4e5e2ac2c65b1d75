#include "plugins.h"
#include "process/process.h"

namespace ostrelle::plugins {

shell::Plugin make_process_plugin() {
    shell::Plugin plugin{"process", {}, {}, {}, {}};
    // Only returns when the exec failed; on success this instance is gone.
    plugin.commands.add("restart", {shell::RunsOn::runtime, [](const shell::CommandRequest&) -> Result<shell::Json> {
                                        TRY(restart_program());
                                        return shell::Json(nullptr);
                                    }});
    return plugin;
}

}  // namespace ostrelle::plugins
