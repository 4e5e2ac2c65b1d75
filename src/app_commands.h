// The application's own commands and the shared states they work on.
#pragma once

#include "application/application.h"

namespace ostrelle {

// The command table: exact names, arguments by camelCase key. Recording commands are added here too.
shell::CommandTable app_command_table();

// The setup step: creates the service, starts the pipeline once and registers the shared states in
// the app's registry, from which the shell hands them to each command.
Result<void> setup_shared_states(shell::App& app);

// Runs each command body as one task on the program's runtime.
shell::TaskSpawner command_task_spawner();

}  // namespace ostrelle
