/*
 * Connects the page's commands to the recording code and prepares the states they share.
 * setup_shared_states registers those states, and the recording handlers listed by
 * app_command_table fetch them through injected_state, so setup has to come before those commands
 * run. The handlers stay thin: they unpack the request, delegate, and turn the outcome into JSON,
 * with TRY passing a failure straight back.
 */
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
    auto devices = TRY(AudioRecorder::list_input_devices());
    return shell::Json(device_list_json(devices));
}

Result<shell::Json> request_screen_capture_permission_command(const shell::CommandRequest&) {
    // Only a request that fails becomes an error; the answer itself, whichever it is, goes back as
    // the command's value.
    auto granted = TRY(request_screen_capture_permission(*tap::system_audio_system()));
    return shell::Json(granted);
}

Result<shell::Json> start_recording_command(const shell::CommandRequest& request) {
    constexpr std::string_view name = "start_recording";
    // The lookups all come before the call that acts, so a missing argument or state returns an
    // error with no recording begun.
    auto device_id = TRY(shell::string_arg(request.args, "deviceId", name));
    auto state = TRY(shell::injected_state<Guarded<RecordingState>>(request, "state"));
    auto recorder = TRY(shell::injected_state<Guarded<AudioRecorder>>(request, "audioRecorder"));
    auto transcribe = TRY(shell::injected_state<TranscribeState>(request, "transcibeState"));
    TRY(start_recording(device_id, *state, *recorder, transcribe->input));
    return shell::Json(nullptr);
}

Result<shell::Json> stop_recording_command(const shell::CommandRequest& request) {
    auto state = TRY(shell::injected_state<Guarded<RecordingState>>(request, "state"));
    auto recorder = TRY(shell::injected_state<Guarded<AudioRecorder>>(request, "audioRecorder"));
    TRY(stop_recording(*state, *recorder));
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
    // This step can fail, so it comes before process_system_audio: an error returns with no
    // pipeline started and no state registered.
    auto service = TRY(TranscriptionsService::create(std::string(configured_service_key())));
    PipelineHandles pipeline = process_system_audio(std::move(pipeline_handle));
    app.states().manage(std::make_shared<Guarded<RecordingState>>(RecordingState{}));
    app.states().manage(std::make_shared<Guarded<AudioRecorder>>(AudioRecorder(recorder_handle)));
    app.states().manage(
        std::make_shared<TranscribeState>(TranscribeState::from(std::move(pipeline), std::move(service))));
    return {};
}

// TaskRuntime::shared() is reached when a body is spawned, not when the spawner is made.
shell::TaskSpawner command_task_spawner() {
    // The handle is dropped: the body runs to its end and sends its own reply.
    return [](std::function<void()> body) { (void)runtime::TaskRuntime::shared().spawn(std::move(body)); };
}

}  // namespace ostrelle
