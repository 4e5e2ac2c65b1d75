// The recording commands start_recording and stop_recording, and the permission test
// request_screen_capture_permission, as functions over the shared states.
//
// Threads: each runs on a command task. The recording commands take the recorder lock
// first and the state lock second and hold both to the end, so starts and stops are
// strictly serialised; nothing else takes both. The permission test takes no lock.
// Errors: failure texts begin "Failed to", name the action and end with ": " and the cause;
// a system status is written as render_status() does.
#pragma once

#include <memory>
#include <string>

#include "microphone_audio.h"
#include "open_tool/open_tool.h"
#include "pipeline_types.h"
#include "recording_context.h"
#include "tap/audio_system.h"

namespace ostrelle {

using RecorderLock = runtime::PoisonableMutex<AudioRecorder>;
using RecordingStateLock = runtime::PoisonableMutex<RecordingState>;

inline constexpr const char* kTapFailure =
    "Failed to create audio tap. Please grant screen recording permission in System Preferences and restart the "
    "app: ";
inline constexpr const char* kScreenCapturePane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
inline constexpr const char* kMainSubDeviceUid = "BuiltInSpeakerDevice";
inline constexpr const char* kAggregateDeviceName = "Tap";

// Where the commands find the audio system and print their progress lines.
struct RecordingEnv {
    std::shared_ptr<tap::AudioSystem> audio_system = tap::system_audio_system();
    runtime::Console* console = &runtime::standard_console();
};

// Starts the microphone on `device_id`, then the system-audio half feeding `pipeline_input`.
// Replaces a recording in progress. A failure leaves neither half of the new one running.
Result<void> start_recording(const std::string& device_id, RecordingStateLock& state, RecorderLock& recorder,
                             const runtime::Sender<AudioChunk>& pipeline_input, const RecordingEnv& env = {});

// Stops the microphone, then releases the system-audio half. Idle stays idle, silently.
Result<void> stop_recording(RecordingStateLock& state, RecorderLock& recorder, const RecordingEnv& env = {});

// True when a tap can be made (it is destroyed at once). Otherwise opens the privacy pane
// with `open_tool` and returns false; only a tool that cannot start is an error.
Result<bool> request_screen_capture_permission(tap::AudioSystem& system,
                                               const std::string& open_tool = kDefaultOpenTool);

// The eight-key description of the private aggregate device over the tap `tap_uid`.
tap::Dictionary aggregate_description(const std::string& device_uid, const tap::Dictionary& sub_device,
                                      const std::string& tap_uid);

}  // namespace ostrelle
