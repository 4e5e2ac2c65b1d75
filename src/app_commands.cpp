#include "app_commands.h"

#include "microphone_audio.h"
#include "recording_commands.h"
#include "shared_states.h"
#include "system_audio_processing.h"
#include "task_runtime.h"

namespace ostrelle {
namespace {

// Needs no shared state and takes no lock; a failure reaches the page as its own message.
Result<shell::Json> list_audio_devices(const shell::CommandRequest&) {
    auto devices = AudioRecorder::list_input_devices();
    if (!devices) return devices.error();
    return shell::Json(device_list_json(devices.value()));
}

Result<shell::Json> request_screen_capture_permission_command(const shell::CommandRequest&) {
    auto granted = request_screen_capture_permission(*tap::system_audio_system());
    if (!granted) return granted.error();
    return shell::Json(granted.value());
}

Result<shell::Json> start_recording_command(const shell::CommandRequest& request) {
    constexpr std::string_view name = "start_recording";
    auto device_id = shell::string_arg(request.args, "deviceId", name);
    if (!device_id) return device_id.error();
    auto state = shell::injected_state<Guarded<RecordingState>>(request, "state");
    if (!state) return state.error();
    auto recorder = shell::injected_state<Guarded<AudioRecorder>>(request, "audioRecorder");
    if (!recorder) return recorder.error();
    auto transcribe = shell::injected_state<TranscribeState>(request, "transcibeState");
    if (!transcribe) return transcribe.error();
    auto started = start_recording(device_id.value(), *state.value(), *recorder.value(), transcribe.value()->input);
    if (!started) return started.error();
    return shell::Json(nullptr);
}

Result<shell::Json> stop_recording_command(const shell::CommandRequest& request) {
    auto state = shell::injected_state<Guarded<RecordingState>>(request, "state");
    if (!state) return state.error();
    auto recorder = shell::injected_state<Guarded<AudioRecorder>>(request, "audioRecorder");
    if (!recorder) return recorder.error();
    auto stopped = stop_recording(*state.value(), *recorder.value());
    if (!stopped) return stopped.error();
    return shell::Json(nullptr);
}

}  // namespace

shell::CommandTable app_command_table() {
    shell::CommandTable table;
    table.add("list_audio_devices", {shell::RunsOn::runtime, list_audio_devices});
    table.add("request_screen_capture_permission", {shell::RunsOn::runtime, request_screen_capture_permission_command});
    table.add("start_recording", {shell::RunsOn::runtime, start_recording_command});
    table.add("stop_recording", {shell::RunsOn::runtime, stop_recording_command});
    return table;
}

Result<void> setup_shared_states(shell::App& app) {
    auto recorder_handle = app.handle();
    auto pipeline_handle = std::make_shared<LockedAppHandle>(app.handle());
    auto service = TranscriptionsService::create(std::string(configured_service_key()));
    if (!service) return service.error();
    PipelineHandles pipeline = process_system_audio(std::move(pipeline_handle));
    app.states().manage(std::make_shared<Guarded<RecordingState>>(RecordingState{}));
    app.states().manage(std::make_shared<Guarded<AudioRecorder>>(AudioRecorder(recorder_handle)));
    app.states().manage(
        std::make_shared<TranscribeState>(TranscribeState::from(std::move(pipeline), std::move(service).value())));
    return {};
}

shell::TaskSpawner command_task_spawner() {
    // The handle is dropped: the body runs to its end and sends its own reply.
    return [](std::function<void()> body) { (void)runtime::TaskRuntime::shared().spawn(std::move(body)); };
}

}  // namespace ostrelle
