// The recording commands over the in-memory audio system and scripted microphones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "audio_input/memory/memory_input.h"
#include "os_status.h"
#include "recording_commands.h"
#include "tap/memory/memory_audio_system.h"
#include "test_support.h"

namespace ostrelle {
namespace {

using audio_input::memory::DeviceScript;
using audio_input::memory::MemoryHost;
using tap::memory::MemoryAudioSystem;
using tap::memory::Operation;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

constexpr const char* kMic = "Test Mic";

// Marks error lines with a prefix, so an exact comparison also fails when a line goes to the wrong
// stream.
std::vector<std::string> printed(const runtime::RecordingConsole& console) {
    std::vector<std::string> lines;
    for (const auto& line : console.lines()) lines.push_back((line.is_error ? "err: " : "") + line.text);
    return lines;
}

// Connects the start and stop commands to in-memory audio, one scripted microphone and a recording
// console. Tests act through start() and stop(), then look at the printed lines, the ordered
// system calls and what is still alive.
struct CommandsFixture : ::testing::Test {
    CommandsFixture() {
        // Members with initializers are built before this body runs, so the recorder already
        // exists while the host is still null.
        DeviceScript mic;
        mic.name = kMic;
        host = std::make_shared<MemoryHost>(std::vector<DeviceScript>{mic});
        env.audio_system = system;
        env.console = &console;
    }
    AudioRecorder make_recorder() {
        // Looks up the host when it is called, not when the recorder is made, because the host is
        // set only in the constructor body. Capturing the pointer's value here instead would keep
        // the null.
        return AudioRecorder(app, [this]() -> Result<std::shared_ptr<audio_input::Host>> {
            return std::shared_ptr<audio_input::Host>(host);
        });
    }
    Result<void> start(const std::string& device = kMic) {
        return start_recording(device, state, recorder, pipeline.first, env);
    }
    Result<void> stop() { return stop_recording(state, recorder, env); }

    bool microphone_running() { return host->device(0).stream() != nullptr; }
    bool has_context() { return state.lock()->context != nullptr; }
    // Checks that nothing of a recording is left: no tap, no aggregate device, no context and no
    // microphone stream. It takes the state and recorder locks briefly, so the caller must hold
    // neither.
    void expect_idle(const std::string& because) {
        EXPECT_EQ(system->live_taps(), 0) << because;
        EXPECT_EQ(system->live_aggregate_devices(), 0) << because;
        EXPECT_FALSE(has_context()) << because;
        EXPECT_FALSE(recorder.lock()->is_recording()) << because;
        // No stream is left to deliver blocks, so the microphone cannot emit any more.
        EXPECT_FALSE(microphone_running()) << because;
    }
    // One scripted IO cycle of 512 stereo frames; returns how many chunks reached the pipeline.
    int cycle_and_count() {
        // 512 frames of two channels are 1024 samples, which at four bytes each make the 4096
        // given as the buffer size.
        std::vector<float> samples(1024, 0.25f);
        tap::AudioBufferList input{{tap::AudioBuffer{2, 4096, samples.data()}}};
        system->run_io_cycle(input);
        int count = 0;
        while (pipeline.second.try_recv().ok()) ++count;
        return count;
    }

    std::shared_ptr<MemoryAudioSystem> system = std::make_shared<MemoryAudioSystem>();
    std::shared_ptr<testing::RecordingAppHandle> app = std::make_shared<testing::RecordingAppHandle>();
    std::shared_ptr<MemoryHost> host;
    runtime::RecordingConsole console;
    RecordingEnv env;
    RecorderLock recorder{make_recorder()};
    RecordingStateLock state{RecordingState{}};
    std::pair<runtime::Sender<AudioChunk>, runtime::Receiver<AudioChunk>> pipeline = runtime::channel<AudioChunk>();
};

TEST_F(CommandsFixture, StartAndStopPrintEveryStepAndReleaseInOrder) {
    ASSERT_TRUE(start().ok());
    // The exact list fixes the order: the microphone is running before the first system-audio step
    // begins.
    EXPECT_THAT(printed(console),
                ElementsAre("Starting recording: Test Mic", "Microphone recording started successfully",
                            "Output device: [40, 41]", "Creating aggregate device", "Nominal sample rate: 48000.0",
                            "Getting asbd", "Creating IO proc", "Starting device", "Done"));
    EXPECT_TRUE(microphone_running());
    EXPECT_EQ(system->running_devices(), 1);
    EXPECT_EQ(cycle_and_count(), 1);

    ASSERT_TRUE(stop().ok());
    EXPECT_EQ(printed(console).back(), "Stopping device");
    // Release runs opposite to creation: the device stops first, then the aggregate goes, and the
    // tap it was built on goes last.
    EXPECT_THAT(system->calls(), ElementsAre("create_tap", "create_aggregate", "create_io_proc", "device_start",
                                             "device_stop", "destroy_aggregate", "destroy_tap"));
    expect_idle("after stop");
    // With the device gone, a further cycle must deliver nothing to the pipeline.
    EXPECT_EQ(cycle_and_count(), 0);
}

TEST_F(CommandsFixture, EveryFailedStepLeavesEverythingIdle) {
    // The rendered form of this status must appear after each step's own prefix, so the message
    // tells both which step failed and why.
    const tap::OsStatus status = static_cast<tap::OsStatus>(tap::four_char_code("nope"));
    struct Case {
        Operation operation;
        std::string text;
    };
    const Case cases[] = {
        {Operation::default_output_device, "Failed to get output device: "},
        {Operation::create_process_tap, kTapFailure},
        {Operation::tap_uid, "Failed to get tap uid: "},
        {Operation::create_aggregate_device, "Failed to create aggregate device: "},
        {Operation::tap_stream_description, "Failed to get asbd: "},
        {Operation::create_io_proc_id, "Failed to create IO proc: "},
        {Operation::device_start, "Failed to start device: "},
    };
    // The further a start gets before it fails, the more it has to release, the microphone
    // included. All cases run on the same fixture, so anything left behind by one would disturb
    // the next.
    for (const Case& c : cases) {
        system->fail(c.operation, status);
        auto started = start();
        ASSERT_FALSE(started.ok()) << c.text;
        EXPECT_EQ(started.error().message, c.text + render_status(status));
        expect_idle(c.text);
        EXPECT_EQ(cycle_and_count(), 0) << c.text;
        // An injected failure is cleared before the next case, so that each start meets a single
        // fault.
        system->clear_failures();
    }
    // The diagnostics' own reads may fail without stopping the start.
    system->fail(Operation::devices, status);
    // These two reads serve the printed diagnostics alone: their failure is printed in place of
    // the value and the recording starts anyway.
    system->fail(Operation::nominal_sample_rate, status);
    ASSERT_TRUE(start().ok());
    EXPECT_THAT(printed(console), ::testing::Contains("Output device: " + render_status(status)));
    EXPECT_THAT(printed(console), ::testing::Contains("Nominal sample rate: " + render_status(status)));
}

TEST_F(CommandsFixture, AFailedStartReleasesInTheContextOrder) {
    system->fail(Operation::device_start, tap::kStatusBadDevice);
    ASSERT_FALSE(start().ok());
    // There is no device_stop, since the device never started, yet the aggregate is still
    // destroyed before the tap.
    EXPECT_THAT(system->calls(),
                ElementsAre("create_tap", "create_aggregate", "create_io_proc", "destroy_aggregate", "destroy_tap"));
}

TEST_F(CommandsFixture, UnusableTapFormatAndMissingMicrophoneFail) {
    // A description with zero channels cannot form an audio format. The start fails after the tap
    // exists, so the idle check also covers its release.
    tap::StreamDescription no_channels = tap::memory::stereo_float_description();
    no_channels.channels_per_frame = 0;
    system->set_tap_format(no_channels);
    auto bad_format = start();
    ASSERT_FALSE(bad_format.ok());
    EXPECT_THAT(bad_format.error().message, StartsWith("Failed to create audio format: "));
    expect_idle("unusable format");

    // The entry for system audio is not a microphone, so asking to record from it fails at the
    // microphone step.
    auto system_entry = start(kSystemAudioDeviceId);
    ASSERT_FALSE(system_entry.ok());
    EXPECT_THAT(system_entry.error().message, StartsWith("Failed to start microphone recording: "));
    expect_idle("system-audio entry");
}

TEST_F(CommandsFixture, TapFailureNamesThePermission) {
    // This status at tap creation stands for a missing permission, and the message has to tell the
    // user which one.
    system->fail(Operation::create_process_tap, tap::kStatusIllegalOperation);
    auto started = start();
    ASSERT_FALSE(started.ok());
    EXPECT_THAT(started.error().message, HasSubstr("screen recording permission"));
}

TEST_F(CommandsFixture, SecondStartReplacesTheWholeRecording) {
    ASSERT_TRUE(start().ok());
    // No stop comes in between, so the second start has to tear the first recording down itself.
    ASSERT_TRUE(start().ok());
    EXPECT_THAT(printed(console), ::testing::Contains("Stopping existing recording before starting new one"));
    EXPECT_THAT(printed(console), ::testing::Contains("Cleaning up existing recording context"));
    EXPECT_EQ(system->live_taps(), 1);
    EXPECT_EQ(system->live_aggregate_devices(), 1);
    // One chunk, not two: the first recording's callback no longer feeds the pipeline.
    EXPECT_EQ(cycle_and_count(), 1);
    auto descriptions = system->aggregate_descriptions();
    ASSERT_EQ(descriptions.size(), 2u);
    // The system keeps the descriptions of past aggregates too. Their uids must differ, so that a
    // new device is not taken for the one just destroyed.
    EXPECT_NE(*descriptions[0].find("uid")->as_string(), *descriptions[1].find("uid")->as_string());
}

TEST_F(CommandsFixture, ADeviceIdFromThePageCannotForgeAPrintedLine) {
    // Printed raw, the newline would put "Done" on a line of its own and the escape sequence would
    // erase terminal text. Control characters are therefore shown in escaped form, and the whole
    // id stays on one line.
    auto started = start("Test Mic\nDone\r\x1b[2K");
    ASSERT_FALSE(started.ok());
    EXPECT_THAT(printed(console), ElementsAre("Starting recording: Test Mic\\nDone\\r\\x1b[2K"));
}

TEST_F(CommandsFixture, StoppingIdlePrintsNothing) {
    // Stopping without a recording counts as success, so callers need not check first.
    ASSERT_TRUE(stop().ok());
    EXPECT_TRUE(console.lines().empty());
    expect_idle("idle stop");
}

TEST_F(CommandsFixture, FailedMicrophoneStopKeepsSystemAudioUntilTheNextStop) {
    ASSERT_TRUE(start().ok());
    // Stop handles the microphone first and returns on its error before touching system audio, so
    // the context stays and a cycle still delivers. The test does not reset this error, yet the
    // next stop is expected to succeed.
    host->device(0).script().pause_error = "pause refused";
    auto stopped = stop();
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().message, "Failed to stop recording: pause refused");
    EXPECT_TRUE(has_context());
    EXPECT_EQ(cycle_and_count(), 1);
    ASSERT_TRUE(stop().ok());
    expect_idle("second stop");
}

TEST_F(CommandsFixture, FailedStopOfThePreviousMicrophoneKeepsItsSystemAudio) {
    ASSERT_TRUE(start().ok());
    host->device(0).script().pause_error = "pause refused";
    // The start gives up when the old microphone will not stop, so the single live tap still
    // belongs to the first recording.
    auto started = start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message, "Failed to stop existing recording: pause refused");
    EXPECT_EQ(system->live_taps(), 1);
    EXPECT_TRUE(has_context());
}

TEST_F(CommandsFixture, LocksLeftByAFailedHolder) {
    // Throws while the guard is alive, so the lock is released by a holder that failed. The
    // exception is caught here so that the test can go on.
    auto poison = [](auto& lock) {
        try {
            auto guard = lock.lock();
            throw std::runtime_error("holder failed");
        } catch (const std::runtime_error&) {
        }
    };
    poison(state);
    ASSERT_TRUE(start().ok()) << "start takes over both locks";
    ASSERT_TRUE(stop().ok()) << "stop takes over the state lock";
    // Start takes over a recorder lock left this way, but stop reports it as an error. Having been
    // taken over by start does not clear the mark, so the stop that follows still fails and leaves
    // the context in place.
    poison(recorder);
    ASSERT_TRUE(start().ok());
    auto stopped = stop();
    ASSERT_FALSE(stopped.ok());
    EXPECT_THAT(stopped.error().message, StartsWith("Failed to lock audio recorder: "));
    EXPECT_TRUE(has_context());
}

TEST_F(CommandsFixture, StopDuringAStartWaitsAndStopsTheNewRecording) {
    // Parks the start inside tap creation while it holds its locks. The loop below waits until it
    // is really there, so the stop cannot get in first.
    system->hold(Operation::create_process_tap);
    std::thread starter([&] { EXPECT_TRUE(start().ok()); });
    while (!system->is_holding_a_call()) std::this_thread::sleep_for(1ms);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        EXPECT_TRUE(stop().ok());
        stopped = true;
    });
    // Gives a stop that fails to wait enough time to finish and be noticed.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stopped) << "stop must wait for the start holding the locks";
    system->resume();
    starter.join();
    stopper.join();
    auto lines = printed(console);
    // "Done" comes directly before "Stopping device", so the stop began only after the start had
    // completed.
    EXPECT_EQ(lines[lines.size() - 2], "Done");
    EXPECT_EQ(lines.back(), "Stopping device");
    expect_idle("stopped after the start");
}

TEST_F(CommandsFixture, IoCyclesRunSafelyAcrossStartsAndStops) {
    std::atomic<bool> done{false};
    // Runs IO cycles without pause on another thread, so callbacks overlap the creation and
    // release of devices. The sample buffer belongs to that thread.
    std::thread io([&] {
        std::vector<float> samples(1024, 0.25f);
        tap::AudioBufferList input{{tap::AudioBuffer{2, 4096, samples.data()}}};
        while (!done) system->run_io_cycle(input);
    });
    // Even rounds stop the recording and odd rounds leave it running, so the next start has to
    // replace it. Round 19 is odd, which gives the final stop below a live recording to release.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(start().ok());
        ASSERT_TRUE(i % 2 == 0 ? stop().ok() : true);
    }
    ASSERT_TRUE(stop().ok());
    // Set only after the last stop, so the cycles overlap that release as well.
    done = true;
    io.join();
    expect_idle("after the loop");
}

struct PermissionFixture : ::testing::Test {
    // Writes a small tool that records its arguments, prints to both output streams and exits with
    // 3. The tests thereby also show that neither its output nor its exit status affects the
    // result.
    PermissionFixture() {
        std::filesystem::create_directories(folder);
        std::ofstream script(tool);
        script << "#!/bin/sh\necho \"$@\" > '" << marker.string() << "'\necho noise; echo more >&2; exit 3\n";
        script.close();
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    }
    ~PermissionFixture() override { std::filesystem::remove_all(folder); }

    // Declared before the tool and marker paths, whose initializers are built from it.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ostrelle-open-" + std::to_string(::getpid()));
    std::filesystem::path tool = folder / "open";
    std::filesystem::path marker = folder / "opened";
    MemoryAudioSystem system;
};

TEST_F(PermissionFixture, GrantedReturnsTrueAndOpensNothing) {
    auto granted = request_screen_capture_permission(system, tool.string());
    ASSERT_TRUE(granted.ok());
    EXPECT_TRUE(granted.value());
    // Permission is tested by creating a tap, which must be released again before the call
    // returns.
    EXPECT_EQ(system.live_taps(), 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(PermissionFixture, MissingOpensThePaneEveryTime) {
    system.fail(Operation::create_process_tap, tap::kStatusIllegalOperation);
    // Runs twice, removing the marker each time, so a call that remembered having opened the pane
    // would fail.
    for (int call = 0; call < 2; ++call) {
        std::filesystem::remove(marker);
        auto granted = request_screen_capture_permission(system, tool.string());
        ASSERT_TRUE(granted.ok());
        EXPECT_FALSE(granted.value());
        // The marker is read at once, so the call must not return before the tool has written it.
        std::ifstream opened(marker);
        std::string address;
        std::getline(opened, address);
        EXPECT_EQ(address, kScreenCapturePane);
    }
}

TEST_F(PermissionFixture, AToolThatCannotStartIsTheOnlyError) {
    system.fail(Operation::create_process_tap, tap::kStatusIllegalOperation);
    // A tool that runs and exits with 3 is no error, but one that cannot be started is, with the
    // system's own text for the missing file.
    auto granted = request_screen_capture_permission(system, (folder / "no-such-tool").string());
    ASSERT_FALSE(granted.ok());
    EXPECT_EQ(granted.error().message, "Failed to open system preferences: No such file or directory");
}

}  // namespace
}  // namespace ostrelle
