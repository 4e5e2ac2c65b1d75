#include "app_commands.h"

#include <thread>

namespace ostrelle {

shell::CommandTable app_command_table() {
    shell::CommandTable table;
    return table;
}

Result<void> setup_shared_states(shell::App&) { return {}; }

shell::TaskSpawner command_task_spawner() {
    return [](std::function<void()> body) { std::thread(std::move(body)).detach(); };
}

}  // namespace ostrelle
