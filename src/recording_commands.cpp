#include "recording_commands.h"

#include <cstdio>

#include "log/log.h"
#include "os_status.h"

namespace ostrelle {
namespace {

// The failure of one step, as its action and the cause.
Error failure(const std::string& action, const Error& cause) { return make_error(action + cause.message); }

// Diagnostics only: the value read, or the status that kept it from being read.
std::string debug_devices(tap::AudioSystem& system) {
    auto list = devices(system);
    if (!list) return list.error().message;
    std::string out = "[";
    for (std::size_t i = 0; i < list.value().size(); ++i) out += (i ? ", " : "") + std::to_string(list.value()[i]);
    return out + "]";
}

std::string debug_sample_rate(tap::AudioSystem& system, tap::ObjectId device) {
    auto rate = nominal_sample_rate(system, device);
    if (!rate) return rate.error().message;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", rate.value());
    return text;
}

// A recording in progress is stopped and released before a new one is made.
Result<void> replace_existing(AudioRecorder& recorder, RecordingState& state, runtime::Console& console) {
    if (!state.context) return {};
    console.out("Stopping existing recording before starting new one");
    if (auto stopped = recorder.stop_recording(); !stopped) {
        return make_error("Failed to stop existing recording: " + stopped.error().message);
    }
    std::unique_ptr<RecordingContext> old = std::move(state.context);
    console.out("Cleaning up existing recording context");
    old.reset();
    return {};
}

// The private aggregate device that carries the tap, under a fresh UID.
Result<void> create_aggregate(RecordingContext& context, tap::AudioSystem& system, const tap::Dictionary& sub_device,
                              runtime::Console& console) {
    console.out("Creating aggregate device");
    std::string device_uid = tap::new_uuid_text();
    auto uid = tap_uid(system, context.tap());
    if (!uid) return failure("Failed to get tap uid: ", uid.error());
    if (auto made = context.create_aggregate_device(aggregate_description(device_uid, sub_device, uid.value()));
        !made) {
        return failure("Failed to create aggregate device: ", made.error());
    }
    return {};
}

// The tap's format, and the Ctx the IO proc reads through its client data.
Result<void> make_ctx(RecordingContext& context, tap::AudioSystem& system,
                      const runtime::Sender<AudioChunk>& pipeline_input, runtime::Console& console) {
    console.out("Nominal sample rate: " + debug_sample_rate(system, context.device()));
    console.out("Getting asbd");
    auto description = tap_stream_description(system, context.tap());
    if (!description) return failure("Failed to get asbd: ", description.error());
    auto format = tap::AudioFormat::from_stream_description(description.value());
    if (!format) return make_error("Failed to create audio format: the tap's stream description is not usable");
    context.set_ctx(std::make_shared<const Ctx>(Ctx{pipeline_input, *format}));
    return {};
}

// The system-audio half, after the output-device check: tap, aggregate device, Ctx, IO proc, then
// the started device. What was made so far is released, in order, when the result is dropped.
Result<std::unique_ptr<RecordingContext>> start_system_audio(const runtime::Sender<AudioChunk>& pipeline_input,
                                                             const RecordingEnv& env) {
    tap::AudioSystem& system = *env.audio_system;
    runtime::Console& console = *env.console;
    // The device itself is not used further; only a failure to read it counts.
    if (auto output_device = default_output_device(system); !output_device) {
        return failure("Failed to get output device: ", output_device.error());
    }
    console.out("Output device: " + debug_devices(system));
    const tap::Dictionary sub_device{{tap::kSubDeviceUidKey, kMainSubDeviceUid}};
    auto context = std::make_unique<RecordingContext>(env.audio_system);
    // Excluding no process, this program included: everything the computer plays.
    if (auto made = context->create_tap(tap::TapDescription::stereo_global_excluding({})); !made) {
        return failure(kTapFailure, made.error());
    }
    TRY(create_aggregate(*context, system, sub_device, console));
    TRY(make_ctx(*context, system, pipeline_input, console));
    console.out("Creating IO proc");
    if (auto made = context->create_io_proc(); !made) return failure("Failed to create IO proc: ", made.error());
    console.out("Starting device");
    if (auto started = context->start_device(); !started) return failure("Failed to start device: ", started.error());
    return context;
}

}  // namespace

tap::Dictionary aggregate_description(const std::string& device_uid, const tap::Dictionary& sub_device,
                                      const std::string& tap_uid) {
    return tap::Dictionary{
        {tap::kAggregateIsPrivateKey, true},
        {tap::kAggregateIsStackedKey, false},
        {tap::kAggregateTapAutoStartKey, true},
        {tap::kAggregateNameKey, kAggregateDeviceName},
        {tap::kAggregateMainSubDeviceKey, kMainSubDeviceUid},
        {tap::kAggregateUidKey, device_uid},
        {tap::kAggregateSubDeviceListKey, tap::Array{sub_device}},
        {tap::kAggregateTapListKey, tap::Array{tap::Dictionary{{tap::kSubTapUidKey, tap_uid}}}},
    };
}

Result<void> start_recording(const std::string& device_id, RecordingStateLock& state, RecorderLock& recorder,
                             const runtime::Sender<AudioChunk>& pipeline_input, const RecordingEnv& env) {
    runtime::Console& console = *env.console;
    console.out("Starting recording: " + log::escape_control_characters(device_id));
    // A holder that failed left the value as it was; the start goes on with it.
    auto recorder_guard = recorder.lock();
    auto state_guard = state.lock();
    TRY(replace_existing(*recorder_guard, *state_guard, console));
    if (auto started = recorder_guard->start_recording(device_id); !started) {
        return make_error("Failed to start microphone recording: " + started.error().message);
    }
    console.out("Microphone recording started successfully");
    auto system_audio = start_system_audio(pipeline_input, env);
    if (!system_audio) {
        // Neither half may run after a failed start; a failing stop changes nothing here.
        (void)recorder_guard->stop_recording();
        return system_audio.error();
    }
    state_guard->context.reset();
    state_guard->context = std::move(system_audio).value();
    console.out("Done");
    return {};
}

Result<void> stop_recording(RecordingStateLock& state, RecorderLock& recorder, const RecordingEnv& env) {
    auto recorder_guard = recorder.lock();
    if (recorder_guard.was_poisoned()) {
        return make_error("Failed to lock audio recorder: a previous holder failed while holding the lock");
    }
    auto state_guard = state.lock();
    if (auto stopped = recorder_guard->stop_recording(); !stopped) {
        return make_error("Failed to stop recording: " + stopped.error().message);
    }
    std::unique_ptr<RecordingContext> context = std::move(state_guard->context);
    if (context) {
        env.console->out("Stopping device");
        context.reset();
    }
    return {};
}

Result<bool> request_screen_capture_permission(tap::AudioSystem& system, const std::string& open_tool) {
    tap::ObjectId tap = tap::kUnknownObject;
    if (checked(system.create_process_tap(tap::TapDescription::stereo_global_excluding({}), &tap))) {
        (void)system.destroy_process_tap(tap);
        return true;
    }
    if (auto opened = run_open_tool(kScreenCapturePane, open_tool); !opened) {
        return make_error("Failed to open system preferences: " + opened.error().message);
    }
    return false;
}

}  // namespace ostrelle
