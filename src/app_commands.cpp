#include "app_commands.h"

#include "microphone_audio.h"
#include "shared_states.h"
#include "system_audio_processing.h"
#include "task_runtime.h"
#include "transcriptions.h"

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
    auto pipeline_handle = app.handle();
    auto service = TranscriptionsService::create(std::string(configured_service_key()));
    if (!service) return service.error();
    // The pipeline's tasks live until the program ends; it is started here and nowhere else.
    auto pipeline = process_system_audio(std::make_shared<LockedAppHandle>(std::move(pipeline_handle)));
    auto& states = app.states();
    states.manage(std::make_shared<RecordingStateMutex>(RecordingState{}));
    states.manage(std::make_shared<AudioRecorderMutex>(AudioRecorder(std::move(recorder_handle))));
    states.manage(std::make_shared<TranscribeState>(
        TranscribeState::from(std::move(pipeline), std::move(service).value())));
    return {};
}

shell::TaskSpawner command_task_spawner() {
    // The handle is dropped: the body runs to its end and sends its own reply.
    return [](std::function<void()> body) { (void)runtime::TaskRuntime::shared().spawn(std::move(body)); };
}

}  // namespace ostrelle
