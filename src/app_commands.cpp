#include "app_commands.h"

#include <thread>

#include "microphone_audio.h"
#include "shared_states.h"

namespace ostrelle {
namespace {

// Needs no shared state and takes no lock; a failure reaches the page as its own message.
Result<shell::Json> list_audio_devices(const shell::CommandRequest&) {
    auto devices = AudioRecorder::list_input_devices();
    if (!devices) return devices.error();
    return shell::Json::parse(to_json(devices.value()));
}

}  // namespace

shell::CommandTable app_command_table() {
    shell::CommandTable table;
    table.add("list_audio_devices", {shell::RunsOn::runtime, list_audio_devices});
    return table;
}

Result<void> setup_shared_states(shell::App& app) {
    auto recorder_handle = app.handle();
    app.states().manage(std::make_shared<Guarded<RecordingState>>());
    app.states().manage(std::make_shared<Guarded<AudioRecorder>>(recorder_handle));
    return {};
}

shell::TaskSpawner command_task_spawner() {
    return [](std::function<void()> body) { std::thread(std::move(body)).detach(); };
}

}  // namespace ostrelle
