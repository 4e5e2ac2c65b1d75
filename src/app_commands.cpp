#include "app_commands.h"

#include <atomic>
#include <thread>

#include "microphone_audio.h"
#include "recording_commands.h"
#include "shared_states.h"
#include "system_audio_processing.h"

namespace ostrelle {
namespace {

// The table is built before the application exists; the setup step points this at its state
// registry, and commands are answered only after the setup step has returned.
std::atomic<shell::StateRegistry*> g_states{nullptr};

template <typename T>
Result<std::shared_ptr<T>> injected(std::string_view parameter, std::string_view command) {
    shell::StateRegistry* states = g_states.load(std::memory_order_acquire);
    if (states == nullptr) return make_error("the shared states are not registered yet");
    return states->get<T>(parameter, command);
}

// Needs no shared state and takes no lock; a failure reaches the page as its own message.
Result<shell::Json> list_audio_devices(const shell::CommandRequest&) {
    auto devices = AudioRecorder::list_input_devices();
    if (!devices) return devices.error();
    return shell::Json::parse(to_json(devices.value()));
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
    auto state = injected<Guarded<RecordingState>>("state", name);
    if (!state) return state.error();
    auto recorder = injected<Guarded<AudioRecorder>>("audioRecorder", name);
    if (!recorder) return recorder.error();
    auto transcribe = injected<TranscribeState>("transcibeState", name);
    if (!transcribe) return transcribe.error();
    auto started = start_recording(device_id.value(), *state.value(), *recorder.value(), transcribe.value()->input);
    if (!started) return started.error();
    return shell::Json(nullptr);
}

Result<shell::Json> stop_recording_command(const shell::CommandRequest&) {
    constexpr std::string_view name = "stop_recording";
    auto state = injected<Guarded<RecordingState>>("state", name);
    if (!state) return state.error();
    auto recorder = injected<Guarded<AudioRecorder>>("audioRecorder", name);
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
    g_states.store(&app.states(), std::memory_order_release);
    return {};
}

shell::TaskSpawner command_task_spawner() {
    return [](std::function<void()> body) { std::thread(std::move(body)).detach(); };
}

}  // namespace ostrelle
